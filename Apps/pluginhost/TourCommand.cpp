// pluginhost tour: the samples shown one after the other, with what each step does.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"

#include "ErrorLibrary.h"

#include <functional>

namespace {

// Carries what the steps share: the application they drive and the count of things that failed to
// happen, from which TourCommand makes its exit status. A step that fails does not end the tour;
// only an interrupt or a closed application does.
class Tour {
public:
  explicit Tour(CHostApp& app) : mApp(app) {}

  // The tour's own words only.
  void Say(const CString& text) { Console::PrintOwn(L"\n" + text); }

  // Runs the loop until done or the limit; a missed condition is reported and counted.
  bool Await(const std::function<bool()>& done, DWORD milliseconds, const CString& what) {
    // False covers two cases, a condition that was missed and a tour that ended during the wait.
    // Callers that need to tell them apart ask Ended.
    if (mApp.PumpUntil(done, milliseconds))
      return true;
    // A user who interrupts or closes cuts the wait short, which is no failure of the plug-in, so
    // it is neither reported nor counted.
    if (!mApp.IsInterrupted() && !mApp.IsClosed()) {
      Console::PrintError(L"pluginhost tour: " + what + L" did not happen in time.");
      ++mnMissed;
    }
    return false;
  }
  // With no condition to meet, nothing can be missed here, so the result is dropped.
  void Linger(DWORD milliseconds) { mApp.PumpUntil(nullptr, milliseconds); }

  // A failed load is explained and counted here, so a caller only has to skip the rest of its
  // step.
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
    // A plug-in that is already gone is not unloaded a second time, and no line claims that it
    // was.
    if (!mApp.LoadedPluginGone()) {
      mApp.Unload();
      Console::Print(L"   Unloaded.");
    }
  }
  // Position 0 makes it a true prefix test: "Aborted at 12" matches "Aborted", while "Job Aborted"
  // gives 4 and does not.
  bool OutputStarts(const wchar_t* prefix) const { return mApp.LastOutput().Find(prefix) == 0; }
  bool Ended() const { return mApp.IsInterrupted() || mApp.IsClosed(); }
  int Missed() const { return mnMissed; }

private:
  CHostApp& mApp;
  int mnMissed = 0;
};

}  // namespace

// Every plug-in step first checks Ended, so after an interrupt or a close the remaining steps fall
// through to the common teardown. Farewell has to come last, since its success closes the
// application and would skip whatever followed.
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

  if (!tour.Ended()) {
    tour.Say(L"3. The clock. Loading it unloads the resident plug-in first (one plug-in at a time). Started, it\n"
             L"   shows the time every second, its caption, and gives the application its icon.");
    if (tour.Load(L"clock")) {
      // Taken after the load and before the start, so output from loading does not count as a
      // tick. With 2 outputs so far, the wait ends at 5.
      const int before = app.Outputs();
      app.Start();
      tour.Await([&] { return app.Outputs() >= before + 3; }, 8000, L"three ticks of the clock");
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
      // Stopping at 12 of 40 leaves the job unfinished, so there is still something to abort.
      tour.Await([&] { return app.ProgressDone() >= 12; }, 5000, L"progress to 12 of 40");
      app.Stop();
      tour.Await([&] { return tour.OutputStarts(L"Aborted"); }, 5000, L"the aborted count");
      // Boxes shown earlier must not satisfy the wait, so only a count above this one does.
      const int boxes = app.MessageBoxes();
      app.Start(1);
      tour.Await([&] { return app.MessageBoxes() > boxes; }, 5000, L"the failure warning");
      // The third run goes without the 1 that makes the job fail. No Stop follows, because the
      // complete count asks for it itself.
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
      // Either wording counts as the answer, so the wait ends on whichever comes first.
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
      tour.Await([&] { return app.IsClosed(); }, 8000, L"the close request");
    }
  }

  // Read before the teardown, so an interrupt that arrives while the framework stops does not turn
  // a finished tour into an early end.
  const bool interrupted = app.IsInterrupted();
  app.StopFramework();
  // An interrupt outranks earlier misses: the status is 0 even if some were counted. A close alone
  // does not come here, so after it the misses still decide.
  if (interrupted) {
    Console::PrintOwn(L"\nThe tour was ended early.");
    return 0;
  }
  if (tour.Missed() > 0) {
    Console::PrintError(L"");
    Console::PrintError(L"pluginhost tour: some steps did not show what they should (see above).");
    return 1;
  }
  Console::PrintOwn(L"\nThat was the tour. Try \"pluginhost shell\" to drive the plug-ins yourself.");
  return 0;
}
