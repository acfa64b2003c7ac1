// pluginhost show: one plug-in in detail, and what it shows in the view once loaded.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"
#include "Json.h"

#include "ErrorLibrary.h"

namespace {

// What a plug-in shows in the view right after its load, before anyone starts it.
struct ViewShot {
  int code = ErrorLibrary::SUCCESSFUL;
  bool window = false;
  CString caption;
  CString output;
};

ViewShot LoadIntoView(CHostApp& app, const CString& id) {
  ViewShot shot;
  shot.code = app.Load(id);
  if (shot.code == ErrorLibrary::SUCCESSFUL) {
    shot.window = app.HasLoadedWindow();
    // A window that follows the samples' convention announces its texts at once.
    if (shot.window)
      app.PumpUntil([&app] { return !app.LastOutput().IsEmpty() && !app.LastCaption().IsEmpty(); }, 1000);
    shot.caption = app.LastCaption();
    shot.output = app.LastOutput();
    app.Unload();
  }
  return shot;
}

}  // namespace

int ShowCommand(const CommandLine& line) {
  Session session;
  if (!session.Start())
    return 1;
  PluginManager& manager = *session.manager;
  // What the plug-in shows is gathered, not printed as it comes.
  session.app.SetEcho(false);
  const CString id = Wide(line.positional[0]);
  const PluginMetadata* record = manager.GetPluginMetadata(id);
  if (record == nullptr)
    return UnknownPlugin(manager, id);
  // Asked before the load, which unloads a plug-in that force loading kept.
  const bool loaded = IsLoaded(manager, id);
  if (!line.json) {
    PrintPlugin(manager, *record, true);
    PrintUnknownPrerequisites(manager, id);
  }

  const ViewShot shot = LoadIntoView(session.app, id);
  if (line.json) {
    JsonWriter json;
    WritePlugin(json, *record, loaded, [&shot](JsonWriter& out) {
      out.Key("view").BeginObject();
      out.Key("loadResult").Value(shot.code);
      out.Key("window").Value(shot.window);
      out.Key("caption").Value(shot.caption);
      out.Key("output").Value(shot.output);
      out.EndObject();
    });
    Console::Prompt(Wide(json.Text()));
  } else if (shot.code != ErrorLibrary::SUCCESSFUL) {
    Console::Print(L"      in the view: it does not load.");
    return ExplainLoadFailure(manager, id, shot.code);
  } else if (!shot.window) {
    Console::Print(L"      in the view: it creates no window.");
  } else {
    Console::Print(L"      in the view: caption \"" + shot.caption + L"\", output \"" + shot.output + L"\"");
  }
  return shot.code == ErrorLibrary::SUCCESSFUL ? 0 : 1;
}
