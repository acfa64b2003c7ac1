#include "HostCore.h"

#include "CommandCommon.h"
#include "Console.h"
#include "SampleProtocol.h"
#include "StartupGuard.h"

#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

namespace {

CString WindowText(HWND window) {
  CString text;
  const int length = GetWindowTextLengthW(window);
  if (length > 0) {
    GetWindowTextW(window, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
  }
  return text;
}

// The probe ChooseProbe chose, for every start of this process.
bool gInProcessProbe = false;
long gProbeSeconds = 0;

}  // namespace

// ---- view ----

namespace {
const UINT UWM_VIEW_NOTEDUE = RegisterWindowMessageW(L"pluginhost.View.NoteDue");
}

BEGIN_MESSAGE_MAP(CPluginView, CView)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG, OnShow)
  ON_REGISTERED_MESSAGE(UWM_VIEW_NOTEDUE, OnNoteDue)
END_MESSAGE_MAP()

// The progress messages are known only once a plug-in is loaded, so no map entry can name them.
LRESULT CPluginView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (mProgressMessages.count(message) != 0) {
    OnPluginProgress(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
  }
  return CView::WindowProc(message, wParam, lParam);
}

void CPluginView::OnPluginOutput(const CString&) {}
void CPluginView::OnPluginCaption(const CString&) {}
void CPluginView::OnPluginProgress(int, int) {}

// A note's text is read as it arrives, the plug-in waiting for it, and handed on from the loop
// in the order of the view's posted messages (the progress reports among them): a note may come
// in the middle of a load, before the host knows whose it is.
LRESULT CPluginView::OnShow(WPARAM what, LPARAM lParam) {
  HWND source = reinterpret_cast<HWND>(lParam);
  if ((what != SAMPLE_SHOW_OUTPUT && what != SAMPLE_SHOW_CAPTION) || !IsWindow(source))
    return 0;
  mNotes.emplace_back(what, WindowText(source));
  if (!PostMessage(UWM_VIEW_NOTEDUE))
    mNotes.pop_back();
  return 0;
}

LRESULT CPluginView::OnNoteDue(WPARAM, LPARAM) {
  if (mNotes.empty())
    return 0;
  const std::pair<WPARAM, CString> note = std::move(mNotes.front());
  mNotes.pop_front();
  if (note.first == SAMPLE_SHOW_CAPTION)
    OnPluginCaption(note.second);
  else
    OnPluginOutput(note.second);
  return 0;
}

// ---- main window ----

BEGIN_MESSAGE_MAP(CHostMainWindow, CWnd)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG, OnReboot)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG, OnShutdown)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_DISABLECLOSE_MSG, OnDisableClose)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG, OnEnableClose)
  ON_MESSAGE(WM_SETICON, OnSetIcon)
END_MESSAGE_MAP()

void CHostMainWindow::OnGrantedRequest(Request) {}
void CHostMainWindow::OnPluginRunning(bool) {}
void CHostMainWindow::OnIconChanged(HICON) {}

LRESULT CHostMainWindow::OnReboot(WPARAM, LPARAM) {
  OnGrantedRequest(RESTART);
  return 0;
}

LRESULT CHostMainWindow::OnShutdown(WPARAM, LPARAM) {
  OnGrantedRequest(SHUTDOWN);
  return 0;
}

LRESULT CHostMainWindow::OnDisableClose(WPARAM, LPARAM) {
  OnPluginRunning(true);
  return 0;
}

LRESULT CHostMainWindow::OnEnableClose(WPARAM, LPARAM) {
  OnPluginRunning(false);
  return 0;
}

LRESULT CHostMainWindow::OnSetIcon(WPARAM wParam, LPARAM lParam) {
  const LRESULT previous = DefWindowProc(WM_SETICON, wParam, lParam);
  OnIconChanged(reinterpret_cast<HICON>(lParam));
  return previous;
}

// ---- core ----

void CHostCore::ChooseProbe(bool inProcess, long seconds) {
  gInProcessProbe = inProcess;
  gProbeSeconds = seconds;
}

CHostCore::CHostCore(CPluginView& view, std::function<void()> drain) : mView(view), mDrain(std::move(drain)) {}

CHostCore::~CHostCore() { delete mpManager; }

PluginManager* CHostCore::StartFramework(const CString& folder, bool quiet, DiscoveryReport::Observer* observer,
                                         bool probe) {
  mpManager = PluginManager::Instance();
  if (mpManager == nullptr) {
    Console::PrintError(L"pluginhost: the framework's manager could not be created.");
    return nullptr;
  }
  if (!folder.IsEmpty())
    mpManager->SetPluginFolder(folder);
  mpManager->SetInProcessProbe(probe || gInProcessProbe);
  // check judges every library afresh.
  if (probe)
    mpManager->SetVerdictCache(false);
  mpManager->SetProbeTimeLimit(static_cast<DWORD>(gProbeSeconds) * 1000u);
  int started;
  {
    // Plug-in libraries run during Initialize; one that takes the process down is named.
    CStartupGuard guard(!probe, observer);
    mpManager->GetDiscoveryReport().SetObserver(&guard);
    started = mpManager->Initialize(&mView);
    mpManager->GetDiscoveryReport().SetObserver(nullptr);
  }
  if (started != ErrorLibrary::SUCCESSFUL) {
    if (!quiet)
      ExplainStartFailure();
    return nullptr;
  }
  if (const PluginMetadata* loaded = mpManager->GetLoadedPluginMetadata())
    Remember(loaded->GetID());
  return mpManager;
}

void CHostCore::ExplainStartFailure() const {
  const CString text = mpManager->GetLastPluginFramworkError();
  const DiscoveryReport& report = mpManager->GetDiscoveryReport();
  CString why;
  CString configuration;
  DiscoveryReport::XmlProblem problem;
  if (report.GetConfigurationProblem(configuration, problem)) {
    why = L"the configuration " + configuration + L" cannot be read: " + DescribeXmlProblem(problem) +
          (text.IsEmpty() ? CString() : L" (" + text + L")");
  } else if (!report.HasRun()) {
    why = text.IsEmpty() ? CString(L"the framework gave no reason.") : text;
  } else if (!report.IsFolderEntered()) {
    const CString folderText = report.GetFolderText();
    why = !folderText.IsEmpty() ? folderText + L" No plug-in was registered."
                                : L"the plug-in folder \"" + report.GetFolder() +
                                      L"\" cannot be entered (it is missing or not a folder), so no plug-in was registered.";
  } else if (report.GetEntries().empty()) {
    why = L"the plug-in folder \"" + report.GetFolder() + L"\" holds no descriptor (*.xml).";
  } else {
    why = L"no plug-in in \"" + report.GetFolder() + L"\" could be registered";
    why += text.IsEmpty() ? CString(L".") : L"; the last reason: " + text;
    why += L" Run \"pluginhost check\" for every descriptor's reason.";
  }
  ReportStartupFailure(L"pluginhost: the framework did not start: " + why);
}

void CHostCore::StopFramework() {
  if (mpManager != nullptr) {
    delete mpManager;
    mpManager = nullptr;
  }
  // What the plug-ins said before they went is shown under their id.
  if (mDrain)
    mDrain();
  ForgetLoaded();
}

int CHostCore::Load(const CString& id) {
  ForgetLoaded();
  if (mpManager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  const int result = mpManager->LoadPlugin(id, &mView);
  if (result == ErrorLibrary::SUCCESSFUL)
    Remember(id);
  return result;
}

void CHostCore::Unload() {
  if (mpManager != nullptr)
    mpManager->UnloadLoadedPlugin(false);
  // The plug-in's thread has ended: all it said is queued.
  if (mDrain)
    mDrain();
  ForgetLoaded();
}

void CHostCore::Remember(const CString& id) {
  msLoadedID = id;
  mhLoadedWindow = mpManager->GetLoadedPluginWindow();
  mView.SetProgressMessages(mpManager->GetLoadedPluginMessages());
}

void CHostCore::ForgetLoaded() {
  msLoadedID.Empty();
  mhLoadedWindow = nullptr;
  mView.SetProgressMessages({});
}

void CHostCore::Start(WPARAM wParam) {
  if (mpManager != nullptr)
    mpManager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_START_MSG, wParam, 0);
}

void CHostCore::Stop() {
  if (mpManager != nullptr)
    mpManager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, 0, 0);
}

bool CHostCore::LoadedPluginGone() const {
  if (msLoadedID.IsEmpty() || mpManager == nullptr)
    return true;
  // A plug-in with a window is gone once the manager has taken the window down; its thread and
  // libraries follow on the manager's side.
  if (mhLoadedWindow != nullptr)
    return !IsWindow(mhLoadedWindow);
  return !mpManager->IsAPluginLoaded();
}
