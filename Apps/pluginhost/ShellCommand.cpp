// pluginhost shell: the plug-ins driven by typed commands.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"

#include "ErrorLibrary.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <deque>
#include <sstream>
#include <vector>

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
    L"  wait [running|stopped|unloaded|output] [N]\n"
    L"              wait until the loaded plug-in runs, has stopped, is gone, or shows new output\n"
    L"              (default: output), at most N seconds (10)\n"
    L"  quit, q     leave (also: end of input, Ctrl-D on an empty line, Ctrl-C)\n"
    L"What the plug-in does arrives as it happens: start, stop and unload return before it has\n"
    L"done what it was asked, so a command typed or piped right after them may see the state\n"
    L"before; wait lets the next command see the state after.";

// Splits at any white space and knows no quoting, so an argument cannot hold a space. A blank line
// gives an empty vector.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

// Turns one typed line at a time into calls on the app and the plug-in manager. It holds both by
// reference, so the Session that owns them must outlive it. Between lines it remembers just
// whether to quit and which plug-in's departure is still to be announced.
class Shell {
public:
  Shell(CHostApp& app, PluginManager& manager) : mApp(app), mManager(manager) {}

  // Main thread, for each line typed, outside the dispatch of a message (a command may handle
  // what is queued, the next lines included).
  void Execute(const CString& typed) {
    const std::vector<std::string> words = Words(typed.ToUtf8());
    // Run reads words[0] unchecked, so a line without words must stop here.
    if (!words.empty())
      Run(words);
  }
  bool Quit() const { return mbQuit; }

  // Between messages: says so once when the plug-in the shell loaded has gone by itself.
  void Watch() {
    // A load by the shell sets msWatched and its own unload command clears it, so what is left to
    // notice here is a plug-in that went without being told to. A closed application is passed
    // over, as ShellCommand prints its own message for that.
    if (!msWatched.IsEmpty() && !mApp.IsClosed() && mApp.LoadedPluginGone()) {
      Console::Print(L"  [" + msWatched + L"] has been unloaded.");
      msWatched.Empty();
    }
  }

private:
  // Needs at least one word. Branches leave early by returning the void result of a print, or a
  // result cast to void. Words beyond those a command reads are ignored, except by wait, which
  // rejects them.
  void Run(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const CString argument = words.size() > 1 ? Wide(words[1]) : CString();
    if (verb == "quit" || verb == "q" || verb == "exit") {
      mbQuit = true;
    } else if (verb == "help") {
      Console::PrintOwn(kShellHelp);
    } else if (verb == "load") {
      if (argument.IsEmpty())
        return Console::Print(L"load needs a plug-in id.");
      // Checked before Load, so a mistyped id leaves the plug-in now in the view untouched.
      if (mManager.GetPluginMetadata(argument) == nullptr)
        return (void)UnknownPlugin(mManager, argument);
      const int result = mApp.Load(argument);
      // A failed load leaves msWatched as it was. If the earlier plug-in is gone by then, the next
      // Watch says so.
      if (result != ErrorLibrary::SUCCESSFUL)
        return (void)ExplainLoadFailure(mManager, argument, result);
      msWatched = argument;
      Console::Print(L"Loaded " + mApp.Describe(argument) + L". Type start to start it.");
    } else if (verb == "unload") {
      if (mApp.LoadedPluginGone())
        return Console::Print(L"Nothing is loaded.");
      // Taken before Unload, because the message afterwards still has to name the plug-in.
      const CString id = mApp.LoadedID();
      // Cleared first, so that Watch does not report this departure a second time.
      msWatched.Empty();
      mApp.Unload();
      Console::Print(L"Unloaded " + mApp.Describe(id) + L".");
    } else if (verb == "start" || verb == "stop") {
      if (mApp.LoadedPluginGone())
        return Console::Print(L"Nothing is loaded; load a plug-in first.");
      if (verb == "stop")
        return mApp.Stop();
      char* end = nullptr;
      const unsigned long wParam = words.size() > 1 ? std::strtoul(words[1].c_str(), &end, 10) : 0;
      // The whole word must be digits to its end: "12x" stops at the x and is refused. Without a
      // second word end stays null, and the size test keeps it from being read.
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
      // The set yields the ids in ascending order, each once.
      const std::set<UINT> messages = mManager.GetLoadedPluginMessages();
      if (messages.empty())
        return Console::Print(L"The loaded plug-in declares no messages.");
      for (UINT message : messages) {
        CString text;
        // Pads to at least four hexadecimal digits: 1025 is shown as 0x0401.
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
    } else if (verb == "wait") {
      Wait(words);
    } else {
      Console::Print(L"Unknown command \"" + Wide(verb) + L"\"; type help for the commands.");
    }
  }

  // wait [running|stopped|unloaded|output] [N]: serves the plug-in's messages until the state is
  // reached or N seconds pass.
  void Wait(const std::vector<std::string>& words) {
    std::string what = "output";
    std::size_t next = 1;
    // Both arguments are optional, and a leading digit tells them apart. "wait 5" keeps the state
    // output and reads 5 as the time; "wait stopped 5" takes the state first and moves next on to
    // the number.
    if (words.size() > next && !words[next].empty() && !std::isdigit(static_cast<unsigned char>(words[next][0])))
      what = words[next++];
    unsigned long seconds = 10;
    if (words.size() > next) {
      char* end = nullptr;
      seconds = std::strtoul(words[next].c_str(), &end, 10);
      // The upper limit also catches a number too large for strtoul, which returns the largest
      // value. It keeps the milliseconds, at most 86400000, within a DWORD.
      if (*end != '\0' || seconds == 0 || seconds > 86400)
        return Console::Print(L"wait takes a whole number of seconds from 1 to 86400, not \"" + Wide(words[next]) +
                              L"\".");
      ++next;
    }
    if (words.size() > next)
      return Console::Print(L"wait takes a state and a number of seconds; type help for the commands.");
    std::function<bool()> reached;
    const wchar_t* done = nullptr;
    // The count before the wait: output shown earlier does not satisfy it. With 3 so far, the wait
    // ends at the fourth.
    const int outputs = mApp.Outputs();
    if (what == "running") {
      reached = [&] { return !mApp.LoadedPluginGone() && mManager.IsAPluginRunning(); };
      done = L"The plug-in runs.";
    } else if (what == "stopped") {
      // A plug-in that is gone counts as stopped, so this wait also ends when it unloads itself.
      reached = [&] { return mApp.LoadedPluginGone() || !mManager.IsAPluginRunning(); };
      done = L"The plug-in is not running.";
    } else if (what == "unloaded") {
      reached = [&] { return mApp.LoadedPluginGone(); };
      done = L"Nothing is loaded.";
    } else if (what == "output") {
      reached = [&] { return mApp.Outputs() > outputs; };
      done = nullptr;  // the output itself has been shown
    } else {
      return Console::Print(L"wait for running, stopped, unloaded or output, not \"" + Wide(what) + L"\".");
    }
    // With nothing loaded, unloaded and stopped are already true and succeed at once, while
    // running and output would just use up the time.
    if (what != "unloaded" && what != "stopped" && mApp.LoadedPluginGone())
      return Console::Print(L"Nothing is loaded; load a plug-in first.");
    // The conditions capture locals by reference, which holds because they are used only during
    // this call.
    if (mApp.PumpUntil(reached, static_cast<DWORD>(seconds * 1000))) {
      if (done != nullptr)
        Console::Print(done);
      return;
    }
    // The pump can also end early because the application closed or the user interrupted; neither
    // is a wait in vain.
    if (!mApp.IsClosed() && !mApp.IsInterrupted()) {
      CString text;
      text.Format(seconds == 1 ? L"Waited %lu second in vain for %s." : L"Waited %lu seconds in vain for %s.", seconds,
                  Wide(what).GetString());
      Console::Print(text);
    }
  }

  CHostApp& mApp;
  PluginManager& mManager;
  bool mbQuit = false;
  // The id from the last successful load until its departure is announced or unload is typed;
  // empty when there is nothing to announce.
  CString msWatched;
};

}  // namespace

int ShellCommand(const CommandLine&) {
  Session session;
  if (!session.Start())
    return 1;
  Shell shell(session.app, *session.manager);
  Console::Print(L"pluginhost shell. Plug-ins: " + Join(session.manager->GetPluginOrder(), L"none") +
                 L". Type help for the commands.");
  // Lines wait here and run one after the other; none runs after quit.
  std::deque<CString> typed;
  // Only queues the line. A command such as wait pumps messages itself, so running lines from here
  // could start one command inside another.
  session.app.SetLineHandler([&typed](const CString& line) { typed.push_back(line); });
  session.app.StartInput(CInputReader::LINES, L"> ");
  // At a terminal the reader keeps the prompt below the output; otherwise it is printed here.
  const bool editing = session.app.IsInputEditing();
  if (!editing)
    Console::Prompt(L"> ");
  // The condition does the shell's work: each time the pump evaluates it, it runs the queued
  // lines, then looks for a plug-in that has gone.
  session.app.PumpUntil(
      [&] {
        while (!shell.Quit() && !typed.empty()) {
          // A copy, since pop_front destroys the element before Execute uses it.
          const CString line = typed.front();
          typed.pop_front();
          shell.Execute(line);
          if (!editing && !shell.Quit())
            Console::Prompt(L"> ");
        }
        shell.Watch();
        // End of input alone is not enough: piped lines still queued are run first.
        return shell.Quit() || (typed.empty() && session.app.IsInputEnded());
      },
      INFINITE);
  session.app.StopInput();
  if (session.app.IsClosed())
    Console::Print(L"The application has closed at the plug-in's request.");
  else if (!shell.Quit())
    Console::Print(L"");
  // Comes after the closing messages, once input has stopped and no further command can reach the
  // manager.
  session.app.StopFramework();
  return 0;
}
