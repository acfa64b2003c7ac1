// pluginhost list: the registered plug-ins, as text or JSON.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"
#include "Json.h"

int ListCommand(const CommandLine& line) {
  Session session;
  if (!session.Start())
    return 1;
  PluginManager& manager = *session.manager;
  if (line.json) {
    JsonWriter json;
    json.BeginObject().Key("plugins").BeginArray();
    for (const CString& id : manager.GetPluginOrder())
      if (const PluginMetadata* record = manager.GetPluginMetadata(id))
        WritePlugin(json, *record, IsLoaded(manager, id));
    json.EndArray().EndObject();
    Console::Prompt(Wide(json.Text()));
  } else {
    Console::Print(L"Plug-ins, in the configured order:");
    PrintList(manager);
  }
  return 0;
}
