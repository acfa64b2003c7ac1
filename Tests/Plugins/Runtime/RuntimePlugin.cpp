// The runtime tests' plug-in, built several times with different behaviour switches:
//   RT_NAME          the name it reports under
//   RT_WINDOW        CreatePluginWindow creates a child window that handles the destroy message
//   RT_WINDOW_RESULT what CreatePluginWindow returns
//   RT_FORCE_ANSWER  what OnForceLoad returns
//   RT_STOP_SENDS    its thread's main window is the host's main window, so OnStart/OnStop send
//                    to a window of the host's thread
//   RT_NEVER_STOPS   OnStop leaves the status STARTED
//   RT_NO_FACTORY    the library exports no CreatePlugin
// Every event goes to the recorder library, which outlives the plug-in's library.

#include "PluginSDK.h"
#include "ThreadJob.h"

#include "MessageLibrary.h"
#include "Recorder.h"
#include "TestSupport/DestroyOnRequestWindow.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Resources.h"
#include "Platform/Window.h"

#ifndef RT_WINDOW_RESULT
#define RT_WINDOW_RESULT 0
#endif
#ifndef RT_FORCE_ANSWER
#define RT_FORCE_ANSWER 0
#endif

namespace {

// A static object's constructor and destructor run as the library is loaded and unloaded. It
// stands outside RT_NO_FACTORY, so the variant without a factory reports both events too.
struct LibraryTrace {
  LibraryTrace() { RecorderAdd(RT_NAME, "library-loaded", 0, 0); }
  ~LibraryTrace() { RecorderAdd(RT_NAME, "library-unloaded", 0, 0); }
} gLibraryTrace;

#ifndef RT_NO_FACTORY

// The worker job of CMD_JOB (JobMode in Recorder.h).
class RuntimeJob : public CThreadJob {
public:
  int mnMode = JOB_COMPLETES;  // set before Begin

protected:
  int Execute() override {
    // With the pause of 1 ms after each step, 200000 steps take at least some 200 s, so the job
    // ends by itself if nobody asks it to stop.
    const int steps = mnMode == JOB_UNTIL_ABORT ? 200000 : RUNTIME_JOB_STEPS;
    for (int step = 1; step <= steps; ++step) {
      // Asked before the step's work, so step - 1 steps are done: an abort seen at step 4 reports
      // 3.
      if (IsAbortRequested()) {
        RecorderAdd(RT_NAME, "job-aborted", step - 1, 0);
        return ErrorLibrary::SUCCESSFUL;
      }
      if (mnMode == JOB_FAILS && step == 3) {
        RecorderAdd(RT_NAME, "job-failed", step, 0);
        return RUNTIME_JOB_FAILURE;
      }
      // The total stays at RUNTIME_JOB_STEPS in each mode, so under JOB_UNTIL_ABORT the step runs
      // past it (step 6 of 5).
      OnProgress(static_cast<UINT>(step), RUNTIME_JOB_STEPS);
      if (mnMode == JOB_UNTIL_ABORT)
        Sleep(1);
    }
    RecorderAdd(RT_NAME, "job-done", 0, 0);
    return ErrorLibrary::SUCCESSFUL;
  }
};

class RuntimePlugin : public AbstractPlugin {
public:
  RuntimePlugin() {
    AddMessage(RUNTIME_COMMAND_MSG);
    RecorderAdd(RT_NAME, "created", 0, 0);
  }
  ~RuntimePlugin() override {
    // The job is shut down first, while the rest of the object still exists; "destroyed" is
    // recorded once job and icon are dealt with.
    mJob.Shutdown();
    if (mhIcon != nullptr)
      DestroyIcon(mhIcon);
    RecorderAdd(RT_NAME, "destroyed", 0, 0);
  }

  BOOL InitInstance() override {
#ifdef RT_STOP_SENDS
    CWinApp* app = AfxGetApp();
    m_pMainWnd = app != nullptr ? app->GetMainWnd() : nullptr;
#endif
    RecorderAdd(RT_NAME, "thread-started", GetCurrentThreadId(), 0);
    return AbstractPlugin::InitInstance();
  }

  int ExitInstance() override {
    // Recorded before the base class runs, so the event holds the status with which the thread
    // left its loop.
    RecorderAdd(RT_NAME, "exit-instance", GetStatus(), 0);
    return AbstractPlugin::ExitInstance();
  }

  int CreatePluginWindow([[maybe_unused]] CWnd* parent) override {
#ifdef RT_WINDOW
    auto* window = new TestSupport::DestroyOnRequestWindow([](WPARAM wParam, LPARAM lParam) {
      RecorderAdd(RT_NAME, "window-destroy", static_cast<long long>(wParam), static_cast<long long>(lParam));
    });
    const RECT rect{0, 0, 100, 100};
    // A window that could not be created is deleted here, and the method returns before
    // "window-created" is recorded.
    if (!window->Create(nullptr, L"runtime", WS_CHILD, rect, parent, 1)) {
      delete window;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    mhPluginWnd = window->GetSafeHwnd();
#endif
    // Recorded whatever RT_WINDOW_RESULT says: a variant that returns a failure has still made its
    // window by then, if RT_WINDOW is set.
    RecorderAdd(RT_NAME, "window-created", GetCurrentThreadId(), 0);
    return RT_WINDOW_RESULT;
  }

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    // One turn of CMD_PING_LOOP, which records no "start". With an argument of 3, OnCommand makes
    // the first request, the turns leave 2 and 1 and each request another, and the third leaves 0
    // and records "pings-done". An argument of 0 or less still makes one turn.
    if (wParam == kPingTag) {
      AbstractPlugin::OnStart(wParam, lParam);
      if (--mnPings > 0)
        RequestStart(kPingTag, 0);
      else
        RecorderAdd(RT_NAME, "pings-done", 0, 0);
      return;
    }
    // The second number is 1 when the sender in lParam is this object, so a test can tell the
    // plug-in's own request from another's.
    RecorderAdd(RT_NAME, "start", static_cast<long long>(wParam), lParam == reinterpret_cast<LPARAM>(this) ? 1 : 0);
    AbstractPlugin::OnStart(wParam, lParam);
  }

  void OnStop(WPARAM wParam, LPARAM lParam) override {
    RecorderAdd(RT_NAME, "stop", static_cast<long long>(wParam), static_cast<long long>(lParam));
#ifndef RT_NEVER_STOPS
    AbstractPlugin::OnStop(wParam, lParam);
#endif
  }

  int OnForceLoad() override {
    RecorderAdd(RT_NAME, "force-load", GetCurrentThreadId(), 0);
    return RT_FORCE_ANSWER;
  }

  // Runs one command that the test posted. The "command" event is recorded after the command's own
  // work, so waiting for it means that the call below has returned. CMD_PING_LOOP leaves early and
  // reports through "pings-done" instead.
  void OnCommand(WPARAM command, LPARAM argument) {
    switch (command) {
      case CMD_START: RequestStart(static_cast<WPARAM>(argument), 99); break;
      case CMD_STOP: RequestStop(); break;
      case CMD_UNLOAD: RequestUnload(argument != 0); break;
      case CMD_RESTART: RequestRestart(); break;
      case CMD_EXIT: RequestExitApp(); break;
      case CMD_SHUTDOWN: RequestShutdown(); break;
      case CMD_ICON:
        // Loaded once and kept for later commands, until the destructor frees it. A failed load
        // leaves null, so the next CMD_ICON tries again.
        if (mhIcon == nullptr)
          mhIcon = static_cast<HICON>(LoadImageW(mhResHandle, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0));
        RequestChangeApplicationIcon(argument != 0 ? nullptr : mhIcon);
        break;
      case CMD_SELF_UNLOAD:
        // The status is set before the loop is told to end, because ExitInstance reads it for its
        // event.
        SetStatus(LOADEDNOTRESPONSIVE);
        PostQuitMessage(0);
        break;
      // Calls RequestManager directly, since the sender has to be 0 here.
      case CMD_NULL_SENDER: RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTSTOP_MSG, 0, 0); break;
      case CMD_SET_STATUS: SetStatus(static_cast<int>(argument)); break;
      case CMD_PING_LOOP:
        mnPings = static_cast<long>(argument);
        RequestStart(kPingTag, 0);
        return;
      case CMD_HOLD:
        RecorderAdd(RT_NAME, "holding", 0, 0);
        // Counts the events already in the list, so a "release" left from before ends the hold at
        // once; RecorderClear removes it.
        RecorderWaitFor("release", 1, 60000);
        break;
      case CMD_JOB: {
        // A job still running from an earlier command must be over before mnMode changes, because
        // Execute reads it while it runs.
        mJob.Shutdown();
        mJob.mnMode = static_cast<int>(argument);
        CWinApp* app = AfxGetApp();
        CWnd* main = app != nullptr ? app->GetMainWnd() : nullptr;
        mJob.Begin(main != nullptr ? main->GetSafeHwnd() : nullptr, RUNTIME_PROGRESS_MSG);
        break;
      }
      case CMD_JOB_ABORT: mJob.SetAbort(true); break;
      case CMD_REPORT_ERROR: {
        const CString text = GetLastPluginError();
        RecorderAdd(RT_NAME, text.IsEmpty() ? "last-error-empty" : "last-error", text.GetLength(), 0);
        break;
      }
      default: break;
    }
    RecorderAdd(RT_NAME, "command", static_cast<long long>(command), static_cast<long long>(argument));
  }

  DECLARE_MESSAGE_MAP()

private:
  // Tells the ping loop's starts from the others in OnStart. A CMD_START with this value as its
  // argument would be taken for a ping.
  static constexpr WPARAM kPingTag = 0x50494E47;
  HICON mhIcon = nullptr;
  long mnPings = 0;  // the plug-in's thread
  RuntimeJob mJob;
};

BEGIN_MESSAGE_MAP(RuntimePlugin, AbstractPlugin)
  ON_THREAD_MESSAGE(RUNTIME_COMMAND_MSG, OnCommand)
END_MESSAGE_MAP()

#endif

}  // namespace

#ifndef RT_NO_FACTORY
PLUGIN_IMPLEMENT_FACTORY(RuntimePlugin)
#endif
