// pluginhost list: the registered plug-ins, as text or JSON.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"
#include "Json.h"

// Returns 1 when the session does not start and 0 otherwise, even if descriptors were left
// unregistered: both output forms report that count without failing on it.
int ListCommand(const CommandLine& line) {
  Session session;
  if (!session.Start())
    return 1;
  PluginManager& manager = *session.manager;
  // A force-loaded plug-in's output is not part of the list.
  session.app.SetEcho(false);
  if (line.json) {
    JsonWriter json;
    json.BeginObject();
    WriteFramework(json);
    json.Key("plugins").BeginArray();
    // An id whose record is null is left out, so the array can be shorter than the configured
    // order.
    for (const CString& id : manager.GetPluginOrder())
      if (const PluginMetadata* record = manager.GetPluginMetadata(id))
        WritePlugin(json, *record, IsLoaded(manager, id));
    json.EndArray();
    json.Key("notRegistered").Value(NotRegistered(manager));
    WriteUnknownPrerequisites(json, manager.GetDiscoveryReport().GetUnknownPrerequisites());
    json.EndObject();
    Console::Prompt(Wide(json.Text()));
  } else {
    Console::Print(L"Plug-ins, in the configured order:");
    PrintList(manager);
    PrintUnknownPrerequisites(manager, CString());
    const int skipped = NotRegistered(manager);
    // Zero prints nothing here, while the JSON form writes notRegistered even when it is 0.
    if (skipped > 0) {
      CString text;
      text.Format(skipped == 1 ? L"%d candidate descriptor was not registered; \"pluginhost check\" says why."
                               : L"%d candidate descriptors were not registered; \"pluginhost check\" says why.",
                  skipped);
      Console::Print(text);
    }
  }
  return 0;
}
