#include "UIThread.h"

#include "AbstractPlugin.h"
#include "LoadLocks.h"
#include "MessageLibrary.h"
#include "PluginManagerPrivate.h"

#include "Platform/Messages.h"

namespace {
const UINT UWM_NEWPLUGIN_MARK = RegisterWindowMessageW(L"PluginFramework.ManagerUIThread.NewPluginMark");
}

IMPLEMENT_DYNCREATE(CUIThread, CWinThread)

BEGIN_MESSAGE_MAP(CUIThread, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG, OnSendStatus)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_REQUESTSTART_MSG, OnRequestStart)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_REQUESTSTOP_MSG, OnRequestStop)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, OnRequestUnload)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_REQUESTRESTART_MSG, OnRequestRestart)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_REQUESTEXITAPP_MSG, OnRequestExitApp)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG, OnRequestShutdown)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_CHANGEICON_MSG, OnChangeIcon)
  ON_REGISTERED_THREAD_MESSAGE(UWM_NEWPLUGIN_MARK, OnNewPluginMark)
END_MESSAGE_MAP()

CUIThread::CUIThread() : mpManager(nullptr) {}

CUIThread::CUIThread(PluginManagerPrivate* manager) : mpManager(manager) {}

CUIThread::~CUIThread() {}

BOOL CUIThread::InitInstance() { return TRUE; }

int CUIThread::ExitInstance() { return CWinThread::ExitInstance(); }

bool CUIThread::IsRequestFromLoadedPlugin(LPARAM sender) {
  if (mpManager == nullptr || !mpManager->IsAPluginLoaded())
    return false;
  // Posted messages arrive in order, so a request handled while a mark is outstanding came before
  // that mark. With two marks posted and one seen it is refused, even if a new plug-in now
  // occupies the address of the one that sent it.
  if (sender == 0 || mnMarksSeen != mnMarksPosted)
    return false;
  // Only the loaded object itself is read: any other sender may be a deleted object.
  auto* plugin = reinterpret_cast<AbstractPlugin*>(sender);
  if (plugin != mpManager->mpLoadedPlugin)
    return false;
  const PluginMetadata* record = mpManager->GetLoadedPluginMetadata();
  return record != nullptr && plugin->GetID().Compare(record->GetID()) == 0;
}

// Each request is checked and carried out under the load/unload lock, so the loaded plug-in
// cannot be replaced or deleted by the host's thread in between.

void CUIThread::OnSendStatus(WPARAM, LPARAM) {}

// Start hands both parameters on to the plug-in, sender included, whereas stop replaces them with
// zeros.
void CUIThread::OnRequestStart(WPARAM wParam, LPARAM lParam) {
  LoadUnloadLock lock;
  if (IsRequestFromLoadedPlugin(lParam))
    mpManager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_START_MSG, wParam, lParam);
}

void CUIThread::OnRequestStop(WPARAM, LPARAM lParam) {
  LoadUnloadLock lock;
  if (IsRequestFromLoadedPlugin(lParam))
    mpManager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, 0, 0);
}

void CUIThread::OnRequestUnload(WPARAM wParam, LPARAM lParam) {
  LoadUnloadLock lock;
  if (IsRequestFromLoadedPlugin(lParam))
    mpManager->UnloadLoadedPlugin(wParam != 0);
}

void CUIThread::OnRequestRestart(WPARAM, LPARAM lParam) {
  LoadUnloadLock lock;
  if (IsRequestFromLoadedPlugin(lParam))
    mpManager->RestartSystem();
}

void CUIThread::OnRequestExitApp(WPARAM, LPARAM lParam) {
  LoadUnloadLock lock;
  if (IsRequestFromLoadedPlugin(lParam))
    mpManager->ExitApplication();
}

void CUIThread::OnRequestShutdown(WPARAM, LPARAM lParam) {
  LoadUnloadLock lock;
  if (IsRequestFromLoadedPlugin(lParam))
    mpManager->Shutdown();
}

// Once the lock is released the plug-in may be unloaded, so from there on only the icon handle is
// used, not the sender.
void CUIThread::OnChangeIcon(WPARAM wParam, LPARAM lParam) {
  bool accepted;
  {
    LoadUnloadLock lock;
    accepted = IsRequestFromLoadedPlugin(lParam);
  }
  // Outside the lock: the wait for a host main window may be long, and loads must go on.
  if (accepted && wParam != 0)
    mpManager->UpdateApplicationIcon(reinterpret_cast<HICON>(wParam));
}

// Counting before posting refuses requests from this moment until the mark is handled; posting
// first would leave a gap in which an older request could pass.
void CUIThread::MarkNewPlugin() {
  ++mnMarksPosted;
  ::PostThreadMessageW(m_nThreadID, UWM_NEWPLUGIN_MARK, 0, 0);
}

void CUIThread::OnNewPluginMark(WPARAM, LPARAM) { ++mnMarksSeen; }
