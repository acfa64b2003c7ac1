// pluginhost run: one plug-in started until it goes, the user ends it or the time is up.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"

#include "ErrorLibrary.h"

int RunCommand(const CommandLine& line) {
  Session session;
  if (!session.Start())
    return 1;
  CHostApp& app = session.app;
  PluginManager& manager = *session.manager;
  const CString id = Wide(line.positional[0]);
  if (manager.GetPluginMetadata(id) == nullptr)
    return UnknownPlugin(manager, id);

  Console::Print(L"Loading " + app.Describe(id) + L" into the view.");
  const int result = app.Load(id);
  if (result != ErrorLibrary::SUCCESSFUL)
    return ExplainLoadFailure(manager, id, result);
  CString how = L"Started. It runs until it unloads or the application is asked to close";
  if (line.seconds > 0)
    how.AppendFormat(line.seconds == 1 ? L", for at most %ld second" : L", for at most %ld seconds", line.seconds);
  how += L"; press q or Ctrl-C to end it.";
  app.StartInput(CInputReader::KEYS);
  Console::Print(how);
  app.Start();

  const DWORD limit = line.seconds > 0 ? static_cast<DWORD>(line.seconds) * 1000u : INFINITE;
  const bool gone = app.PumpUntil([&app] { return app.LoadedPluginGone(); }, limit);
  app.StopInput();
  Console::EndProgress();
  // Closing the main window takes the plug-in's window with it, so closing is asked first.
  if (app.IsClosed())
    Console::Print(L"The application has closed at the plug-in's request.");
  else if (gone)
    Console::Print(L"The plug-in has unloaded itself.");
  else if (app.IsInterrupted())
    Console::Print(L"Ended by the user.");
  else
    Console::Print(L"The time is up.");
  app.StopFramework();
  return 0;
}
