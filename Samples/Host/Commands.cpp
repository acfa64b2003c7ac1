/*
 * Carries out the host's commands: list, show, run, check, an interactive shell and a guided tour.
 * Session creates the windows, starts the framework and hands over the PluginManager; the check
 * works with CHostApp directly, because it also has to report on a start that failed. Helpers
 * render a PluginMetadata record as text or JSON and put failures into words. Commands that wait
 * do so in CHostApp::PumpUntil, which keeps messages moving while it tests a condition. Each
 * command returns the exit status, 0 or 1.
 */
#include "Commands.h"

#include "Console.h"
#include "HostApp.h"
#include "Json.h"

#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/Files.h"
#include "Platform/Resources.h"

#include <functional>
#include <memory>
#include <sstream>

namespace {

CString Wide(const std::string& text) { return CString::FromUtf8(text); }

CString Join(const std::list<CString>& items, const wchar_t* none = L"-") {
  if (items.empty())
    return none;
  CString text;
  for (const CString& item : items) {
    // No separator is set while the text is empty: clock and counter give "clock, counter".
    if (!text.IsEmpty())
      text += L", ";
    text += item;
  }
  return text;
}

CString IconSize(HICON icon) {
  int cx = 0, cy = 0;
  if (icon == nullptr || !GetIconSize(icon, &cx, &cy))
    return L"none";
  CString text;
  text.Format(L"%dx%d", cx, cy);
  return text;
}

std::list<CString> Flags(const PluginMetadata& record) {
  std::list<CString> flags;
  if (record.IsForceLoad())
    flags.push_back(L"forceload");
  if (record.IsStayLoaded())
    flags.push_back(L"stayloaded");
  if (record.IsShowCaptionTextOnlyFirstPage())
    flags.push_back(L"caption-only-on-first-page");
  return flags;
}

std::list<CString> Permissions(const PluginMetadata& record) {
  std::list<CString> permissions;
  if (record.CanRestart())
    permissions.push_back(L"restart");
  if (record.CanExitApp())
    permissions.push_back(L"exit-application");
  if (record.CanShutdown())
    permissions.push_back(L"shutdown");
  return permissions;
}

bool IsLoaded(PluginManager& manager, const CString& id) {
  const PluginMetadata* loaded = manager.GetLoadedPluginMetadata();
  return loaded != nullptr && loaded->GetID() == id;
}

// extra writes further members into the plug-in's object.
void WritePlugin(JsonWriter& json, const PluginMetadata& record, bool loaded,
                 const std::function<void(JsonWriter&)>& extra = nullptr) {
  json.BeginObject();
  json.Key("id").Value(record.GetID());
  json.Key("name").Value(record.GetName());
  json.Key("description").Value(record.GetDescription());
  json.Key("caption").Value(record.GetCaptionText());
  json.Key("icon");
  int cx = 0, cy = 0;
  // Both conditions must hold before width and height are written; otherwise icon is null, and the
  // key is never missing.
  if (record.GetIcon() != nullptr && GetIconSize(record.GetIcon(), &cx, &cy))
    json.BeginObject().Key("width").Value(cx).Key("height").Value(cy).EndObject();
  else
    json.Null();
  json.Key("flags").BeginObject();
  json.Key("forceLoad").Value(record.IsForceLoad());
  json.Key("stayLoaded").Value(record.IsStayLoaded());
  json.Key("captionOnlyOnFirstPage").Value(record.IsShowCaptionTextOnlyFirstPage());
  json.EndObject();
  json.Key("permissions").BeginObject();
  json.Key("restart").Value(record.CanRestart());
  json.Key("exitApplication").Value(record.CanExitApp());
  json.Key("shutdown").Value(record.CanShutdown());
  json.EndObject();
  json.Key("required").Strings(record.GetRequiredPlugins());
  json.Key("recommended").Strings(record.GetRecommendedPlugins());
  json.Key("libraries").Strings(record.GetDLLNames());
  json.Key("loaded").Value(loaded);
  // Called while the object is still open, so that the extra members belong to it; ShowCommand
  // adds its view this way. An empty function is not called.
  if (extra)
    extra(json);
  json.EndObject();
}

void PrintPlugin(PluginManager& manager, const PluginMetadata& record, bool libraries) {
  CString head = L"  " + record.GetID() + L": " + record.GetName();
  if (IsLoaded(manager, record.GetID()))
    head += L"   [loaded]";
  Console::Print(head);
  Console::Print(L"      " + record.GetDescription());
  Console::Print(L"      caption: " + (record.GetCaptionText().IsEmpty() ? CString(L"-") : record.GetCaptionText()) +
                 L"   icon: " + IconSize(record.GetIcon()));
  Console::Print(L"      flags: " + Join(Flags(record)) + L"   permissions: " + Join(Permissions(record), L"none"));
  Console::Print(L"      requires: " + Join(record.GetRequiredPlugins()) +
                 L"   recommends: " + Join(record.GetRecommendedPlugins()));
  if (libraries) {
    const std::set<CString> names = record.GetDLLNames();
    Console::Print(L"      libraries: " + Join(std::list<CString>(names.begin(), names.end())));
  }
}

void PrintList(PluginManager& manager) {
  for (const CString& id : manager.GetPluginOrder())
    if (const PluginMetadata* record = manager.GetPluginMetadata(id))
      PrintPlugin(manager, *record, false);
}

// Why discovery did not register a candidate, in a person's words; the framework's own text
// follows where it has one.
CString Explain(const DiscoveryReport::Entry& entry) {
  // The callers give entry.msText along with these sentences, so REJECTED names no reason itself.
  switch (entry.mnOutcome) {
    case DiscoveryReport::REGISTERED:
      return L"registered";
    case DiscoveryReport::UNREADABLE:
      return L"not read: the file is not well-formed XML or cannot be read";
    case DiscoveryReport::NOID:
      return L"skipped: no \"plugin\" element with a non-empty \"id\"";
    case DiscoveryReport::DUPLICATEID:
      return L"skipped: an earlier file already registered the id \"" + entry.msID + L"\"";
    case DiscoveryReport::INACTIVEDESCRIPTOR:
      return L"skipped: the descriptor does not say active=\"yes\"";
    case DiscoveryReport::INACTIVECONFIGURATION:
      return L"skipped: plugins.xml does not mark the id \"" + entry.msID + L"\" active";
    case DiscoveryReport::NOLIBRARY:
      return L"rejected: the descriptor names no library (no \"dll\" element with a \"name\")";
    case DiscoveryReport::REJECTED:
      return L"rejected";
    default:
      return L"not registered";
  }
}

const DiscoveryReport::Entry* FindCandidate(PluginManager& manager, const CString& id,
                                            std::list<DiscoveryReport::Entry>& entries) {
  // Copied into the caller's list, so that the returned pointer stays valid after this function
  // ends; it is good for as long as that list is.
  entries = manager.GetDiscoveryReport().GetEntries();
  for (const DiscoveryReport::Entry& entry : entries)
    if (entry.msID == id && entry.mnOutcome != DiscoveryReport::REGISTERED)
      return &entry;
  return nullptr;
}

int UnknownPlugin(PluginManager& manager, const CString& id) {
  Console::PrintError(L"pluginhost: there is no registered plug-in with the id \"" + id + L"\".");
  std::list<DiscoveryReport::Entry> entries;
  if (const DiscoveryReport::Entry* entry = FindCandidate(manager, id, entries)) {
    CString text = L"  Its descriptor " + entry->msFile + L" was " + Explain(*entry);
    if (!entry->msText.IsEmpty())
      text += L": " + entry->msText;
    Console::PrintError(text);
  }
  Console::PrintError(L"  Registered plug-ins: " + Join(manager.GetPluginOrder(), L"none"));
  return 1;
}

int ExplainLoadFailure(PluginManager& manager, const CString& id, int code) {
  CString why;
  // An unlisted code is shown as a number and put down to the window, so a new error code needs a
  // branch here to get its own words.
  if (code == ErrorLibrary::DLLMISSING)
    why = L"one of its libraries did not load";
  else if (code == ErrorLibrary::NOTSUCCESSFUL)
    why = L"its libraries gave no plug-in object, or its thread did not start";
  else
    why.Format(L"its window could not be created (code %d)", code);
  Console::PrintError(L"pluginhost: the plug-in \"" + id + L"\" could not be loaded: " + why + L".");
  const CString text = manager.GetLastPluginFramworkError();
  if (!text.IsEmpty())
    Console::PrintError(L"  The framework's last error: " + text);
  return 1;
}

// The common start of the commands that load plug-ins.
struct Session {
  CHostApp app;
  // Borrowed from app and null until Start succeeds; it must not be used once the Session is gone.
  PluginManager* manager = nullptr;

  // The order matters: the presenter is in place before any plug-in can show a box, and the
  // windows exist before the framework starts.
  bool Start(bool quiet = false) {
    InstallMessageBoxPresenter();
    if (!app.CreateWindows())
      return false;
    manager = app.StartFramework(CString(), quiet);
    return manager != nullptr;
  }
};

}  // namespace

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

namespace {

// What a plug-in shows in the view right after its load, before anyone starts it.
struct ViewShot {
  // The defaults after code describe a plug-in that has shown nothing, and they stay when the load
  // fails.
  int code = ErrorLibrary::SUCCESSFUL;
  bool window = false;
  CString caption;
  CString output;
};

ViewShot LoadIntoView(CHostApp& app, const CString& id) {
  ViewShot shot;
  // With the echo off, what the plug-in shows does not mix with the command's own text or JSON; it
  // is collected through LastCaption and LastOutput.
  app.SetEcho(false);
  shot.code = app.Load(id);
  if (shot.code == ErrorLibrary::SUCCESSFUL) {
    shot.window = app.HasLoadedWindow();
    // A window that follows the samples' convention announces its texts at once.
    if (shot.window)
      app.PumpUntil([&app] { return !app.LastOutput().IsEmpty() && !app.LastCaption().IsEmpty(); }, 1000);
    // The wait ends as soon as both texts are there, or after one second. Its result is not
    // needed: a window that sets just a caption costs the full second, and the caption is still
    // taken. Both are copied before Unload.
    shot.caption = app.LastCaption();
    shot.output = app.LastOutput();
    app.Unload();
  }
  app.SetEcho(true);
  return shot;
}

}  // namespace

int ShowCommand(const CommandLine& line) {
  Session session;
  if (!session.Start())
    return 1;
  PluginManager& manager = *session.manager;
  // positional[0] is read without a test, so the command line must have been checked for an id
  // before.
  const CString id = Wide(line.positional[0]);
  const PluginMetadata* record = manager.GetPluginMetadata(id);
  if (record == nullptr)
    return UnknownPlugin(manager, id);
  // Asked before the load, which unloads a plug-in that force loading kept.
  const bool loaded = IsLoaded(manager, id);
  // Printed before LoadIntoView, so the [loaded] mark shows the state after start-up and not the
  // effect of this command's own load.
  if (!line.json)
    PrintPlugin(manager, *record, true);

  const ViewShot shot = LoadIntoView(session.app, id);
  if (line.json) {
    JsonWriter json;
    // shot can be captured by reference, because WritePlugin calls this before it returns.
    WritePlugin(json, *record, loaded, [&shot](JsonWriter& out) {
      out.Key("view").BeginObject();
      // In JSON mode a failed load is told by this code and the exit status 1, not by
      // ExplainLoadFailure.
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
    how.AppendFormat(L", for at most %ld seconds", line.seconds);
  how += L"; press q or Ctrl-C to end it.";
  // Keys are read before the plug-in starts, so that q works from its first moment.
  app.StartInput(CInputReader::KEYS);
  Console::Print(how);
  app.Start();

  // Milliseconds: 5 seconds become 5000. Without a limit the loop waits until one of the other
  // endings comes.
  const DWORD limit = line.seconds > 0 ? static_cast<DWORD>(line.seconds) * 1000u : INFINITE;
  // False covers several endings, the time limit, a closed window and the user's key, which the
  // flags asked below tell apart. The time limit has no flag and is what remains.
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

int CheckCommand(const CommandLine& line) {
  CString folder;
  if (!line.positional.empty()) {
    CFileStatus status;
    const CString given = Wide(line.positional[0]);
    // Made absolute now: the framework moves the current directory during start-up.
    if (!CFile::GetStatus(given, status) || (status.m_attribute & CFile::directory) == 0) {
      Console::PrintError(L"pluginhost: the folder \"" + given + L"\" does not exist or is not a folder.");
      return 1;
    }
    folder = status.m_szFullName;
  }

  CHostApp app;
  if (!app.CreateWindows())
    return 1;
  // A null result does not end the check: a framework that failed to start may still have a
  // manager, and its report tells why.
  const bool started = app.StartFramework(folder, true) != nullptr;
  PluginManager* manager = app.Manager();
  if (manager == nullptr)
    return 1;
  // A reference into the manager, so it has to be used before StopFramework below.
  const DiscoveryReport& report = manager->GetDiscoveryReport();
  const std::list<DiscoveryReport::Entry> entries = report.GetEntries();
  const CString error = manager->GetLastPluginFramworkError();
  // Starts from the start-up itself: a failed start gives 1 even with no candidate, and one
  // unregistered candidate is enough to turn it false for good.
  bool allRegistered = started;
  for (const DiscoveryReport::Entry& entry : entries)
    allRegistered = allRegistered && entry.mnOutcome == DiscoveryReport::REGISTERED;

  if (line.json) {
    JsonWriter json;
    json.BeginObject();
    json.Key("started").Value(started);
    json.Key("discovered").Value(report.HasRun());
    json.Key("folder").Value(report.GetFolder());
    json.Key("folderEntered").Value(report.IsFolderEntered());
    json.Key("lastError").Value(error);
    json.Key("candidates").BeginArray();
    for (const DiscoveryReport::Entry& entry : entries) {
      json.BeginObject();
      json.Key("file").Value(entry.msFile);
      json.Key("id").Value(entry.msID);
      json.Key("outcome").Value(DiscoveryReport::OutcomeName(entry.mnOutcome));
      json.Key("registered").Value(entry.mnOutcome == DiscoveryReport::REGISTERED);
      json.Key("explanation").Value(Explain(entry));
      json.Key("text").Value(entry.msText);
      json.EndObject();
    }
    json.EndArray().EndObject();
    Console::Prompt(Wide(json.Text()));
  } else if (!report.HasRun()) {
    Console::PrintError(L"pluginhost: the framework stopped before it looked for plug-ins: " +
                        (error.IsEmpty() ? CString(L"it gave no reason.") : error));
  } else {
    CString where = report.GetFolder();
    if (report.IsFolderEntered()) {
      // Discovery leaves the current directory at the folder it searched.
      wchar_t current[4096] = {};
      // The directory is added when it differs from the folder's name. GetCurrentDirectoryW
      // returns 0 on failure, and then the name stands alone.
      if (GetCurrentDirectoryW(4096, current) != 0 && where != current)
        where += CString(L" (") + current + L")";
    }
    Console::Print(L"Plug-in folder: " + where);
    if (!report.IsFolderEntered())
      Console::Print(L"  It cannot be entered (missing, or not a folder): the application's own folder was searched.");
    if (entries.empty())
      Console::Print(L"  No candidate descriptor (*.xml) was found.");
    for (const DiscoveryReport::Entry& entry : entries) {
      CString text = L"  " + entry.msFile + (entry.msID.IsEmpty() ? CString() : L" (" + entry.msID + L")") + L": " +
                     Explain(entry);
      if (!entry.msText.IsEmpty())
        text += L": " + entry.msText;
      Console::Print(text);
    }
    if (!started)
      Console::Print(L"The framework did not start: no plug-in could be registered.");
  }
  app.StopFramework();
  return allRegistered ? 0 : 1;
}

// ---- shell ----

namespace {

const wchar_t kShellHelp[] =
    L"Commands:\n"
    L"  load ID     load a plug-in into the view (the loaded one is unloaded first)\n"
    L"  unload      unload the loaded plug-in\n"
    L"  start [N]   start the loaded plug-in (N: the start message's wParam, for example 1 makes\n"
    L"              the counter's job fail)\n"
    L"  stop        stop the loaded plug-in\n"
    L"  status      what is loaded and whether it runs\n"
    L"  messages    the message ids that the loaded plug-in declares\n"
    L"  error       the framework's last error text\n"
    L"  list        the registered plug-ins\n"
    L"  show ID     one plug-in in detail\n"
    L"  quit        leave (also: end of input, Ctrl-C)";

// Splits at runs of white space, without quoting: "load   clock" gives load and clock, and a blank
// line gives no words.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

// Turns typed lines into calls on the host. ShellCommand's line handler calls Execute, and its
// loop condition calls Watch and Quit; msWatched and mbQuit carry the state between these calls.
// Both references must outlive the Shell.
class Shell {
public:
  Shell(CHostApp& app, PluginManager& manager) : mApp(app), mManager(manager) {}

  // Main thread, for each line typed.
  void Execute(const CString& typed) {
    const std::vector<std::string> words = Words(typed.ToUtf8());
    if (!words.empty())
      Run(words);
    // A blank line gets a new prompt too; after quit there is none, because the loop ends.
    if (!mbQuit)
      Console::Prompt(L"> ");
  }
  bool Quit() const { return mbQuit; }

  // Between messages: says so once when the plug-in the shell loaded has gone by itself.
  void Watch() {
    // A closed application takes the plug-in's window away as well; ShellCommand reports that, so
    // it is not called an unload here.
    if (!msWatched.IsEmpty() && !mApp.IsClosed() && mApp.LoadedPluginGone()) {
      Console::Print(L"  [" + msWatched + L"] has been unloaded.");
      // Emptied so that the notice is not repeated on the next turn of the loop.
      msWatched.Empty();
    }
  }

private:
  void Run(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const CString argument = words.size() > 1 ? Wide(words[1]) : CString();
    if (verb == "quit" || verb == "exit") {
      mbQuit = true;
    } else if (verb == "help") {
      Console::Print(kShellHelp);
    } else if (verb == "load") {
      if (argument.IsEmpty())
        return Console::Print(L"load needs a plug-in id.");
      if (mManager.GetPluginMetadata(argument) == nullptr)
        return (void)UnknownPlugin(mManager, argument);
      // The exit statuses of UnknownPlugin and ExplainLoadFailure are thrown away here: in the
      // shell a failed command ends the line, not the program.
      const int result = mApp.Load(argument);
      if (result != ErrorLibrary::SUCCESSFUL)
        return (void)ExplainLoadFailure(mManager, argument, result);
      // Set after the load has succeeded, so that Watch follows the plug-in now in the view.
      msWatched = argument;
      Console::Print(L"Loaded " + mApp.Describe(argument) + L". Type start to start it.");
    } else if (verb == "unload") {
      if (mApp.LoadedPluginGone())
        return Console::Print(L"Nothing is loaded.");
      // Taken before Unload, for the message that follows it.
      const CString id = mApp.LoadedID();
      // Cleared before Unload, or Watch would report as a surprise what the user has asked for.
      msWatched.Empty();
      mApp.Unload();
      Console::Print(L"Unloaded " + mApp.Describe(id) + L".");
    } else if (verb == "start" || verb == "stop") {
      if (mApp.LoadedPluginGone())
        return Console::Print(L"Nothing is loaded; load a plug-in first.");
      if (verb == "stop")
        return mApp.Stop();
      char* end = nullptr;
      // Without a second word the value is 0 and end stays null. The test below looks at the count
      // of words first, so end is read just when strtoul has set it. "7" leaves end at the closing
      // zero and passes; "7x" leaves it at x and is refused.
      const unsigned long wParam = words.size() > 1 ? std::strtoul(words[1].c_str(), &end, 10) : 0;
      if (words.size() > 1 && *end != '\0')
        return Console::Print(L"start takes a whole number, not \"" + argument + L"\".");
      mApp.Start(wParam);
    } else if (verb == "status") {
      if (mApp.LoadedPluginGone())
        return Console::Print(L"Nothing is loaded.");
      Console::Print(L"Loaded: " + mApp.Describe(mApp.LoadedID()) +
                     (mManager.IsAPluginRunning() ? L", running." : L", not running."));
      if (!mApp.LastOutput().IsEmpty())
        Console::Print(L"Its window shows: " + mApp.LastOutput());
    } else if (verb == "messages") {
      if (mApp.LoadedPluginGone())
        return Console::Print(L"Nothing is loaded.");
      const std::set<UINT> messages = mManager.GetLoadedPluginMessages();
      if (messages.empty())
        return Console::Print(L"The loaded plug-in declares no messages.");
      for (UINT message : messages) {
        CString text;
        // At least four hexadecimal digits: message 1025 prints as 0x0401.
        text.Format(L"  0x%04x (progress reports to the view)", message);
        Console::Print(text);
      }
    } else if (verb == "error") {
      const CString text = mManager.GetLastPluginFramworkError();
      Console::Print(text.IsEmpty() ? CString(L"The framework's last error text is empty.") : text);
    } else if (verb == "list") {
      PrintList(mManager);
    } else if (verb == "show") {
      const PluginMetadata* record = mManager.GetPluginMetadata(argument);
      if (record == nullptr)
        return (void)UnknownPlugin(mManager, argument);
      PrintPlugin(mManager, *record, true);
    } else {
      Console::Print(L"Unknown command \"" + Wide(verb) + L"\"; type help for the commands.");
    }
  }

  CHostApp& mApp;
  PluginManager& mManager;
  bool mbQuit = false;
  // The id that load put into the view and unload has not taken out; empty when there is nothing
  // to watch. A plug-in kept by force loading is not watched.
  CString msWatched;
};

}  // namespace

int ShellCommand(const CommandLine&) {
  Session session;
  if (!session.Start())
    return 1;
  // Declared after session and so destroyed before it, which its references need.
  Shell shell(session.app, *session.manager);
  Console::Print(L"pluginhost shell. Plug-ins: " + Join(session.manager->GetPluginOrder(), L"none") +
                 L". Type help for the commands.");
  // Set before StartInput, so that no typed line finds the handler missing. It holds shell by
  // reference; StopInput comes before shell goes.
  session.app.SetLineHandler([&shell](const CString& typed) { shell.Execute(typed); });
  session.app.StartInput(CInputReader::LINES);
  Console::Prompt(L"> ");
  session.app.PumpUntil(
      [&] {
        // The condition doubles as the place for regular work: PumpUntil asks it between messages,
        // and Watch uses that turn.
        shell.Watch();
        return shell.Quit() || session.app.IsInputEnded();
      },
      INFINITE);
  session.app.StopInput();
  // When input ends without quit, the last prompt is still open on its line; the empty print
  // closes it.
  if (session.app.IsClosed())
    Console::Print(L"The application has closed at the plug-in's request.");
  else if (!shell.Quit())
    Console::Print(L"");
  session.app.StopFramework();
  return 0;
}

// ---- tour ----

namespace {

// Keeps count of what the tour promised and did not show, while Await and Linger keep the message
// loop running between steps.
class Tour {
public:
  explicit Tour(CHostApp& app) : mApp(app) {}

  void Say(const CString& text) { Console::Print(L"\n" + text); }

  // Runs the loop until done or the limit; a missed condition is reported and counted.
  bool Await(const std::function<bool()>& done, DWORD milliseconds, const CString& what) {
    if (mApp.PumpUntil(done, milliseconds))
      return true;
    // Ending the tour early, by key or by a closing window, is not a miss; what was awaited could
    // no longer happen.
    if (!mApp.IsInterrupted() && !mApp.IsClosed()) {
      Console::PrintError(L"pluginhost tour: " + what + L" did not happen in time.");
      ++mnMissed;
    }
    return false;
  }
  // A plain sleep would hold up the plug-in's messages and timers; the loop with no condition lets
  // them go on.
  void Linger(DWORD milliseconds) { mApp.PumpUntil(nullptr, milliseconds); }

  // Needs a manager, so it must not be called before Session::Start has succeeded. A failure
  // counts as a miss, and the caller leaves the step out.
  bool Load(const CString& id) {
    const int result = mApp.Load(id);
    if (result == ErrorLibrary::SUCCESSFUL)
      return true;
    ExplainLoadFailure(*mApp.Manager(), id, result);
    ++mnMissed;
    return false;
  }
  // Ends a step: the plug-in is unloaded here, so what its unload shows belongs to this step.
  void Unload() {
    if (!mApp.LoadedPluginGone()) {
      mApp.Unload();
      Console::Print(L"   Unloaded.");
    }
  }
  // Find gives 0 for a match at the very start and -1 for none, so a prefix further inside the
  // text does not count.
  bool OutputStarts(const wchar_t* prefix) const { return mApp.LastOutput().Find(prefix) == 0; }
  bool Ended() const { return mApp.IsInterrupted() || mApp.IsClosed(); }
  int Missed() const { return mnMissed; }

private:
  CHostApp& mApp;
  // Failed loads and missed conditions together; above 0, the tour returns 1 unless it was
  // interrupted.
  int mnMissed = 0;
};

}  // namespace

int TourCommand(const CommandLine&) {
  Session session;
  CHostApp& app = session.app;
  Tour tour(app);
  tour.Say(L"1. Start-up. The host creates its main window and view, then calls PluginManager::Initialize:\n"
           L"   it reads plugins.xml beside the program, discovers the descriptors in the plug-in folder,\n"
           L"   probes each plug-in's library for its texts and icon, and force-loads the plug-ins so marked.");
  if (!session.Start())
    return 1;
  PluginManager& manager = *session.manager;
  app.StartInput(CInputReader::KEYS);
  Console::Print(L"   Registered " + Join(manager.GetPluginOrder(), L"nothing") + L".");
  if (!app.LoadedID().IsEmpty())
    Console::Print(L"   Force loading kept " + app.Describe(app.LoadedID()) +
                   L" loaded with its window; its output follows.");
  tour.Linger(400);

  tour.Say(L"2. The plug-ins in the configured order, as \"pluginhost list\" shows them:");
  PrintList(manager);

  // Asked again before each of the steps from here on: the user or a closing window may have ended
  // the tour in the one before.
  if (!tour.Ended()) {
    tour.Say(L"3. The clock. Loading it unloads the resident plug-in first (one plug-in at a time). Started, it\n"
             L"   shows the time every second, its caption, and gives the application its icon.");
    if (tour.Load(L"clock")) {
      app.Start();
      // Time for two of the clock's updates, one each second, with 300 ms to spare.
      tour.Linger(2300);
      app.Stop();
      tour.Linger(200);
      tour.Unload();
    }
  }

  if (!tour.Ended()) {
    tour.Say(L"4. The counter runs a worker job (CThreadJob) that reports its progress to the view. Stopping\n"
             L"   the plug-in aborts the job; started with wParam 1 the job fails and the framework shows a\n"
             L"   warning box; a complete count asks the manager to stop the plug-in.");
    if (tour.Load(L"counter")) {
      app.Start();
      // Stops the job in the middle, so that there is something to abort. The test is >= because
      // the progress may pass 12 between two looks.
      tour.Await([&] { return app.ProgressDone() >= 12; }, 5000, L"progress to 12 of 40");
      app.Stop();
      // The abort has to be complete before the next start, which would otherwise meet a job that
      // still runs.
      tour.Await([&] { return tour.OutputStarts(L"Aborted"); }, 5000, L"the aborted count");
      // Taken before the start, so that a box from an earlier step is not counted: with 2 boxes so
      // far, the wait is for a third.
      const int boxes = app.MessageBoxes();
      app.Start(1);
      tour.Await([&] { return app.MessageBoxes() > boxes; }, 5000, L"the failure warning");
      app.Start();
      tour.Await([&] { return tour.OutputStarts(L"Counted"); }, 8000, L"the complete count");
      tour.Linger(300);
      tour.Unload();
    }
  }

  if (!tour.Ended()) {
    tour.Say(L"5. The restart request: plugins.xml does not allow this plug-in to restart the computer, so the\n"
             L"   manager refuses and leaves its text, which the plug-in reads and shows.");
    if (tour.Load(L"restart")) {
      app.Start();
      // Either of two openings will do; the step waits for an answer, not for a refusal alone.
      tour.Await([&] { return tour.OutputStarts(L"Refused") || tour.OutputStarts(L"The manager"); }, 5000,
                 L"the answer to the restart request");
      tour.Unload();
    }
  }

  if (!tour.Ended()) {
    tour.Say(L"6. Self-unload: the plug-in counts down and asks the manager to unload it; the manager takes its\n"
             L"   window down, ends its thread and frees its library.");
    if (tour.Load(L"selfunload")) {
      app.Start();
      if (tour.Await([&] { return app.LoadedPluginGone(); }, 8000, L"the self-unload")) {
        // The manager's unload goes on after the window; this waits until it is complete.
        app.Unload();
        Console::Print(L"   The plug-in is gone.");
      }
    }
  }

  if (!tour.Ended()) {
    tour.Say(L"7. Farewell: plugins.xml allows this plug-in to end the application. The manager stops it and\n"
             L"   asks the main window to close, which ends the tour.");
    if (tour.Load(L"farewell")) {
      app.Start();
      // There is no unload in this step: the closing window takes the plug-in along, and
      // StopFramework does the rest.
      tour.Await([&] { return app.IsClosed(); }, 8000, L"the close request");
    }
  }

  // Read before StopFramework, so that the teardown cannot change the answer.
  const bool interrupted = app.IsInterrupted();
  app.StopFramework();
  // Comes before the misses: a tour that the user broke off returns 0, whatever was missed before.
  if (interrupted) {
    Console::Print(L"\nThe tour was ended early.");
    return 0;
  }
  if (tour.Missed() > 0) {
    Console::PrintError(L"\npluginhost tour: some steps did not show what they should (see above).");
    return 1;
  }
  Console::Print(L"\nThat was the tour. Try \"pluginhost shell\" to drive the plug-ins yourself.");
  return 0;
}
