// The fault and soak tests' plug-in, built several times with different behaviour switches:
//   FP_NAME            the name its events carry
//   FP_WINDOW          CreatePluginWindow creates a child window that handles the destroy message
//   FP_FACTORY_THROWS  its hand-written CreatePlugin throws instead of making an object
//   FP_CTOR_THROWS     its constructor throws
//   FP_FORCELOAD_THROWS, FP_WINDOW_THROWS   OnForceLoad / CreatePluginWindow throw
// Each request it makes is recorded first ("asked-<kind>", a: its thread id, b: whether its
// record permits it), so a test can hold what reached the host against what was asked and
// allowed. A start that reaches it tagged with another object's thread id is recorded as
// "foreign-start". Events about an object carry its thread id.

#include "PluginSDK.h"

#include "FaultCommands.h"
#include "MessageLibrary.h"
#include "PluginMetadata.h"
#include "Recorder.h"
#include "TestSupport/DestroyOnRequestWindow.h"
#include "ThreadJob.h"

#include "Platform/Messages.h"
#include "Platform/Resources.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

#include <stdexcept>

namespace {

struct LibraryTrace {
  LibraryTrace() { RecorderAdd(FP_NAME, "library-loaded", 0, 0); }
  ~LibraryTrace() { RecorderAdd(FP_NAME, "library-unloaded", 0, 0); }
} gLibraryTrace;

#ifndef FP_FACTORY_THROWS

// Counts until it is asked to stop or has posted its last progress message.
class CountingJob : public CThreadJob {
protected:
  int Execute() override {
    for (UINT step = 0; step < 500 && !IsAbortRequested(); ++step) {
      OnProgress(step, 0);
      Sleep(0);
    }
    RecorderAdd(FP_NAME, "job-ended", IsAbortRequested() ? 1 : 0, 0);
    return ErrorLibrary::SUCCESSFUL;
  }
};

class FaultPlugin : public AbstractPlugin {
public:
  FaultPlugin() {
    AddMessage(FAULT_COMMAND_MSG);
#ifdef FP_CTOR_THROWS
    throw std::runtime_error("constructor fails");
#endif
    RecorderAdd(FP_NAME, "created", 0, 0);
  }
  ~FaultPlugin() override {
    // The job runs code of this library: it must end before the library can go.
    mJob.Shutdown();
    if (mhIcon != nullptr)
      DestroyIcon(mhIcon);
    RecorderAdd(FP_NAME, "destroyed", static_cast<long long>(m_nThreadID), 0);
  }

  BOOL InitInstance() override {
    RecorderAdd(FP_NAME, "thread-started", static_cast<long long>(m_nThreadID), 0);
    return AbstractPlugin::InitInstance();
  }

  int ExitInstance() override {
    RecorderAdd(FP_NAME, "exit-instance", GetStatus(), static_cast<long long>(m_nThreadID));
    return AbstractPlugin::ExitInstance();
  }

  int CreatePluginWindow([[maybe_unused]] CWnd* parent) override {
#ifdef FP_WINDOW_THROWS
    throw std::runtime_error("window fails");
#endif
#ifdef FP_WINDOW
    auto* window =
        new TestSupport::DestroyOnRequestWindow([](WPARAM, LPARAM) { RecorderAdd(FP_NAME, "window-destroy", 0, 0); });
    const RECT rect{0, 0, 100, 100};
    if (!window->Create(nullptr, L"fault", WS_CHILD, rect, parent, 1)) {
      delete window;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    mhPluginWnd = window->GetSafeHwnd();
#endif
    RecorderAdd(FP_NAME, "window-created", 0, 0);
    return ErrorLibrary::SUCCESSFUL;
  }

protected:
  int OnForceLoad() override {
    RecorderAdd(FP_NAME, "force-load", 0, 0);
#ifdef FP_FORCELOAD_THROWS
    throw std::runtime_error("force load fails");
#endif
    return ErrorLibrary::SUCCESSFUL;
  }

  void OnStart(WPARAM wParam, LPARAM lParam) override {
    const bool mine = wParam == m_nThreadID && lParam == reinterpret_cast<LPARAM>(this);
    RecorderAdd(FP_NAME, mine ? "start" : "foreign-start", static_cast<long long>(wParam),
                static_cast<long long>(m_nThreadID));
    AbstractPlugin::OnStart(wParam, lParam);
  }

  void OnStop(WPARAM wParam, LPARAM lParam) override {
    RecorderAdd(FP_NAME, "stop", 0, 0);
    AbstractPlugin::OnStop(wParam, lParam);
  }

  void Asked(const char* kind, bool permitted) {
    RecorderAdd(FP_NAME, kind, static_cast<long long>(m_nThreadID), permitted ? 1 : 0);
  }

  void OnCommand(WPARAM command, LPARAM argument) {
    const PluginMetadata* record = GetMetadata();
    switch (command) {
      case FC_START: RequestStart(m_nThreadID, 0); break;
      case FC_STOP: RequestStop(); break;
      case FC_UNLOAD:
        // An unload that ends the application asks for the exit permission.
        Asked("asked-unload", (argument != 0 || record->IsStayLoaded()) && record->CanExitApp());
        RequestUnload(argument != 0);
        break;
      case FC_RESTART: Asked("asked-restart", record->CanRestart()); RequestRestart(); break;
      case FC_EXIT: Asked("asked-exit", record->CanExitApp()); RequestExitApp(); break;
      case FC_SHUTDOWN: Asked("asked-shutdown", record->CanShutdown()); RequestShutdown(); break;
      case FC_ICON:
        if (mhIcon == nullptr)
          mhIcon = static_cast<HICON>(LoadImageW(mhResHandle, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0));
        Asked("asked-icon", true);
        RequestChangeApplicationIcon(mhIcon);
        break;
      case FC_SELF_UNLOAD:
        SetStatus(LOADEDNOTRESPONSIVE);
        PostQuitMessage(0);
        break;
      case FC_QUIT: PostQuitMessage(0); break;
      case FC_SET_STATUS: SetStatus(static_cast<int>(argument)); break;
      case FC_JOB_BEGIN:
        if (mJob.GetThread() == nullptr)
          mJob.Begin(mhPluginWnd, MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG);
        break;
      case FC_JOB_SHUTDOWN: mJob.Shutdown(); break;
      case FC_OTHER_STRING:
        RecorderAdd(FP_NAME, "other-string",
                    GetStringResourceFromOtherDLL(1001, static_cast<int>(argument)).GetLength(), 0);
        break;
      default: break;
    }
    RecorderAdd(FP_NAME, "command", static_cast<long long>(command), static_cast<long long>(argument));
  }

  DECLARE_MESSAGE_MAP()

private:
  HICON mhIcon = nullptr;
  CountingJob mJob;
};

BEGIN_MESSAGE_MAP(FaultPlugin, AbstractPlugin)
  ON_THREAD_MESSAGE(FAULT_COMMAND_MSG, OnCommand)
END_MESSAGE_MAP()

#endif

}  // namespace

#ifdef FP_FACTORY_THROWS
// Written by hand, as a plug-in author may: nothing catches what the constructor would throw.
PLUGIN_IMPLEMENT_BUILD_INFO
PLUGIN_FACTORY_EXPORT AbstractPlugin* CreatePlugin() { throw std::runtime_error("no object today"); }
#else
PLUGIN_IMPLEMENT_FACTORY(FaultPlugin)
#endif
