// Prerequisite lists: clean-up of the configured lists and their transitive closures. Host's
// thread, during Initialize only.

#include "PluginManager.h"

#include <algorithm>
#include <unordered_set>

void PluginManager::DropDuplicates(std::list<CString>& plugins) {
  if (plugins.size() < 2)
    return;
  // Keeps each id's first position; a set of the ids seen makes this linear in the list.
  std::unordered_set<CString> seen;
  for (auto it = plugins.begin(); it != plugins.end();) {
    if (seen.insert(*it).second)
      ++it;
    else
      it = plugins.erase(it);
  }
}

void PluginManager::DropSelfReferences(std::list<CString>& plugins, const CString& id) {
  plugins.remove_if([&id](const CString& entry) { return entry.Compare(id) == 0; });
}

void PluginManager::ValidPrerequisitePluginList(const CString& id, std::list<CString>& plugins) {
  plugins.remove_if([this, &id](const CString& entry) {
    return entry.Compare(id) == 0 || mPluginRegistry.find(entry) == mPluginRegistry.end();
  });
  DropDuplicates(plugins);
}

namespace {

// Depth first over one kind of list; each id is listed when the walk first reaches it. The
// lists read are the records' lists as they are at this moment.
template <typename ListOf>
void Walk(const std::map<CString, PluginMetadata*>& registry, const CString& id, std::list<CString>& visited,
          ListOf listOf) {
  visited.push_back(id);
  auto record = registry.find(id);
  if (record == registry.end())
    return;  // validated lists name registered plug-ins only; never add an entry here
  const std::list<CString> direct = listOf(*record->second);
  for (const CString& next : direct) {
    if (std::find(visited.begin(), visited.end(), next) == visited.end())
      Walk(registry, next, visited, listOf);
  }
}

}  // namespace

std::list<CString> PluginManager::GetAllRequiredPlugins(const CString& id, std::list<CString>& visited) {
  Walk(mPluginRegistry, id, visited, [](const PluginMetadata& record) { return record.GetRequiredPlugins(); });
  return visited;
}

std::list<CString> PluginManager::GetAllRecommendedPlugins(const CString& id, std::list<CString>& visited) {
  Walk(mPluginRegistry, id, visited, [](const PluginMetadata& record) { return record.GetRecommendedPlugins(); });
  return visited;
}
