// Counter: counts to 40 on a worker job (CThreadJob) and reports each step as progress to the
// host's view. A stop aborts the count; a count that completes asks the manager to stop the
// plug-in. Started with wParam 1, the job fails halfway, and the framework shows its warning.

#include "SamplePlugin.h"

#include "ErrorLibrary.h"
#include "PluginSDK.h"
#include "ThreadJob.h"

#include "Platform/MessageMap.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"

namespace {

const int kSteps = 40;
const DWORD kStepMilliseconds = 50;
const int kFailAt = kSteps / 2;
const int kFailureCode = -5;

// Declared with AddMessage, so a host knows it as this plug-in's progress report.
const UINT UWM_COUNTER_PROGRESS = RegisterWindowMessageW(L"PluginSamples.Counter.Progress");
// From the job to the plug-in's thread: the count is complete.
const UINT UWM_COUNTER_DONE = RegisterWindowMessageW(L"PluginSamples.Counter.Done");

}  // namespace

class CounterPlugin;

class CountJob : public CThreadJob {
public:
  // The plug-in's thread, before Begin.
  void Prepare(HWND window, DWORD pluginThread, bool fail) {
    mhWindow = window;
    mnPluginThread = pluginThread;
    mbFail = fail;
  }

protected:
  // Worker thread.
  int Execute() override {
    CString text;
    for (int step = 1; step <= kSteps; ++step) {
      if (IsAbortRequested()) {
        text.Format(L"Aborted at %d of %d.", step - 1, kSteps);
        CSampleWindow::ShowOutput(mhWindow, text);
        return ErrorLibrary::SUCCESSFUL;
      }
      if (mbFail && step == kFailAt) {
        text.Format(L"Failed at %d of %d.", step - 1, kSteps);
        CSampleWindow::ShowOutput(mhWindow, text);
        return kFailureCode;
      }
      // The work of one step.
      Sleep(kStepMilliseconds);
      OnProgress(static_cast<UINT>(step), kSteps);
      CSampleWindow::ShowProgress(mhWindow, step, kSteps);
      // The line above the bar says the bar's number at every step; the host, which has every
      // step as progress, is told of the line every ten.
      text.Format(L"Counting: %d of %d", step, kSteps);
      if (step % 10 == 0 && step != kSteps)
        CSampleWindow::ShowOutput(mhWindow, text);
      else if (step != kSteps)
        CSampleWindow::ShowOutputQuietly(mhWindow, text);
    }
    text.Format(L"Counted to %d.", kSteps);
    CSampleWindow::ShowOutput(mhWindow, text);
    PostThreadMessageW(mnPluginThread, UWM_COUNTER_DONE, 0, 0);
    return ErrorLibrary::SUCCESSFUL;
  }

private:
  HWND mhWindow = nullptr;
  DWORD mnPluginThread = 0;
  bool mbFail = false;
};

class CounterPlugin : public CSamplePlugin {
public:
  CounterPlugin() : CSamplePlugin(L"Ready to count.", 0) {
    AddMessage(UWM_COUNTER_PROGRESS);
    mLook = SampleLook::PROGRESS;
  }
  // A job still running when the object goes is stopped first; it must not outlive the object.
  ~CounterPlugin() override { mJob.Shutdown(); }

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    CSamplePlugin::OnStart(wParam, lParam);
    // A second start counts anew.
    mJob.Shutdown();
    CSampleWindow::ShowProgress(mhPluginWnd, 0, kSteps);
    ShowOutput(wParam == 1 ? L"Counting, and failing halfway." : L"Counting.");
    mJob.Prepare(mhPluginWnd, m_nThreadID, wParam == 1);
    if (!mJob.Begin(mhParentWnd, UWM_COUNTER_PROGRESS))
      ShowOutput(L"The worker job did not start.");
  }

  void OnStop(WPARAM wParam, LPARAM lParam) override {
    mJob.Shutdown();
    CSamplePlugin::OnStop(wParam, lParam);
  }

  void OnCounted(WPARAM, LPARAM) { RequestStop(); }

private:
  CountJob mJob;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CounterPlugin, CSamplePlugin)
  ON_REGISTERED_THREAD_MESSAGE(UWM_COUNTER_DONE, OnCounted)
END_MESSAGE_MAP()

PLUGIN_IMPLEMENT_FACTORY(CounterPlugin)
