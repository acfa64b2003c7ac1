// The rest of "plugins.xml" once discovery has registered the plug-ins: the plug-in order, the
// permissions and the prerequisite lists. Host's thread, during Initialize only.

#include "PluginManagerPrivate.h"
#include "PluginMetadataWriter.h"
#include "Prerequisites.h"
#include "XMLReader.h"

#include <algorithm>

void PluginManagerPrivate::LoadPluginsConfiguration() {
  XMLReader& configuration = *mpXMLReader;

  // 1. The order of the "plugin" entries; unknown ids (exact comparison) and repeats go.
  mPluginOrder = configuration.GetAttributeList(L"plugin", L"id");
  mPluginOrder.remove_if([this](const CString& id) { return mPluginRegistry.find(id) == mPluginRegistry.end(); });
  DropDuplicates(mPluginOrder);
  if (mPluginRegistry.size() > mPluginOrder.size()) {
    // Only when the read above was cut short: the rest follows in registry order.
    for (const auto& entry : mPluginRegistry) {
      if (std::find(mPluginOrder.begin(), mPluginOrder.end(), entry.first) == mPluginOrder.end())
        mPluginOrder.push_back(entry.first);
    }
  }

  // 2. Validation pass: each plug-in's configured lists and permissions.
  using Writer = PluginMetadata::Writer;
  for (const auto& entry : mPluginRegistry) {
    const CString& id = entry.first;
    PluginMetadata& record = *entry.second;
    std::list<CString> recommended = configuration.GetKeyedChildTexts(L"plugin", L"id", id, L"recommended");
    if (!recommended.empty()) {
      ValidPrerequisitePluginList(id, recommended);
      Writer::RecommendedPlugins(record) = recommended;
    }
    std::list<CString> required = configuration.GetKeyedChildTexts(L"plugin", L"id", id, L"required");
    if (!required.empty()) {
      ValidPrerequisitePluginList(id, required);
      Writer::RequiredPlugins(record) = required;
    }
    // Permissions need exactly "yes"; any other spelling grants nothing.
    if (configuration.GetKeyedAttribute(L"plugin", L"id", id, L"canreboot").Compare(L"yes") == 0)
      Writer::SetCanRestart(record, true);
    if (configuration.GetKeyedAttribute(L"plugin", L"id", id, L"canexitapp").Compare(L"yes") == 0)
      Writer::SetCanExitApp(record, true);
    if (configuration.GetKeyedAttribute(L"plugin", L"id", id, L"canshutdown").Compare(L"yes") == 0)
      Writer::SetCanShutdown(record, true);
  }

  // 3. Closure pass. Each result is stored before the next plug-in's walk, which therefore reads
  // the resolved lists of the plug-ins before it. A walk lists neither the plug-in itself nor an
  // id twice.
  PrerequisiteWalker recommendedWalks(mPluginRegistry, &PluginMetadata::GetRecommendedPlugins);
  PrerequisiteWalker requiredWalks(mPluginRegistry, &PluginMetadata::GetRequiredPlugins);
  for (const auto& entry : mPluginRegistry) {
    PluginMetadata& record = *entry.second;
    Writer::RecommendedPlugins(record) = recommendedWalks.ResolveNext();
    Writer::RequiredPlugins(record) = requiredWalks.ResolveNext();
  }
}
