#include "AbstractPlugin.h"

#include "ErrorState.h"
#include "ManagerLink.h"
#include "MessageLibrary.h"
#include "PluginMetadata.h"
#include "PluginCalls.h"
#include "PluginSDK.h"

#include "Platform/Files.h"
#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/ModuleState.h"
#include "Platform/Window.h"

// Defined here as well, so that the library holds and exports them: a user that binds one to a
// reference (GoogleTest's EXPECT_EQ does) links to the library's copy where it imports it.
constexpr int AbstractPlugin::LOADED;
constexpr int AbstractPlugin::STARTED;
constexpr int AbstractPlugin::STOPPED;
constexpr int AbstractPlugin::NOTRESPONSIVE;
constexpr int AbstractPlugin::LOADEDNOTRESPONSIVE;

CWinThread* AbstractPlugin::mpMgrUIThread = nullptr;
DWORD AbstractPlugin::mnMgrUIThreadID = 0;

IMPLEMENT_DYNAMIC(AbstractPlugin, CWinThread)

BEGIN_MESSAGE_MAP(AbstractPlugin, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG, OnGetStatus)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_MGRTOPLG_START_MSG, OnStartCommand)
  ON_REGISTERED_THREAD_MESSAGE(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, OnStopCommand)
END_MESSAGE_MAP()

AbstractPlugin::AbstractPlugin()
    : mhResHandle(nullptr),
      mhPluginWnd(nullptr),
      mpMetadata(nullptr),
      mnStatus(0),
      mpManager(nullptr) {
  SetStatus(LOADED);
  // Relies on the factory having switched the module state before construction; otherwise this
  // would record the caller's module, and strings loaded through the handle would come from there.
  mhResHandle = AfxGetModuleState()->m_hCurrentResourceHandle;
}

AbstractPlugin::~AbstractPlugin() {
  // The metadata record and the manager are only borrowed, so the pointers are dropped and nothing
  // is deleted.
  mpMetadata = nullptr;
  mMessages.clear();
  mpManager = nullptr;
}

BOOL AbstractPlugin::InitInstance() { return TRUE; }

int AbstractPlugin::ExitInstance() {
  const int status = GetStatus();
  if (status == STARTED) {
    OnStop(0, 0);
  } else if (status == LOADEDNOTRESPONSIVE) {
    // Off before the request goes out: the manager may delete the object as soon as it has it.
    m_bAutoDelete = FALSE;
    RequestUnload(false);
  }
  return CWinThread::ExitInstance();
}

int AbstractPlugin::CreatePluginWindow(CWnd*) { return ErrorLibrary::SUCCESSFUL; }

void AbstractPlugin::OnStart(WPARAM, LPARAM) {
  // The status is set first here and last in OnStop, so a window handling either message still
  // reads STARTED from GetStatus. An override that skips this base version leaves the status
  // unchanged.
  SetStatus(STARTED);
  SendToThreadMainWindow(MessageLibrary::UWM_PLGWNDTOAPP_DISABLECLOSE_MSG);
}

void AbstractPlugin::OnStop(WPARAM, LPARAM) {
  // The status leaves STARTED only once the window has handled the message.
  SendToThreadMainWindow(MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG);
  SetStatus(STOPPED);
}

void AbstractPlugin::OnStartCommand(WPARAM wParam, LPARAM lParam) {
  if (TakePluginCommandOfManager(m_nThreadID))
    OnStart(wParam, lParam);
}

void AbstractPlugin::OnStopCommand(WPARAM wParam, LPARAM lParam) {
  if (TakePluginCommandOfManager(m_nThreadID))
    OnStop(wParam, lParam);
}

int AbstractPlugin::OnForceLoad() { return ErrorLibrary::SUCCESSFUL; }

void AbstractPlugin::OnGetStatus(WPARAM, LPARAM) {
  // The reply carries the status in lParam, where requests carry the sender. With no manager
  // thread set, the query goes unanswered.
  if (mpMgrUIThread != nullptr)
    PostToManager(MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG, 0, GetStatus());
}

int AbstractPlugin::GetStatus() {
  CSingleLock lock(&mStatusLock, TRUE);
  return mnStatus;
}

void AbstractPlugin::SetStatus(const int& status) {
  CSingleLock lock(&mStatusLock, TRUE);
  mnStatus = status;
}

CString AbstractPlugin::GetID() const { return msID; }

const PluginMetadata* AbstractPlugin::GetMetadata() const { return mpMetadata; }

HWND AbstractPlugin::GetWindowHandle() const { return mhPluginWnd; }

std::set<UINT> AbstractPlugin::GetMessages() { return mMessages; }

void AbstractPlugin::AddMessage(UINT msg) { mMessages.insert(msg); }

// The manager's last error (PluginManager::GetLastPluginFramworkError), once the plug-in is bound.
CString AbstractPlugin::GetLastPluginError() {
  return mpManager != nullptr ? ErrorState::msLastError.Get() : CString();
}

CString AbstractPlugin::GetStringResourceFromOtherDLL(UINT nID, const int& index) {
  CString result;
  if (mpMetadata == nullptr)
    return result;
  const std::set<CString> names = mpMetadata->GetDLLNames();
  if (names.empty())
    return result;
  auto chosen = names.begin();
  // An index past the last name is clamped to the last one rather than read beyond the set.
  for (int i = 0; i < index && std::next(chosen) != names.end(); ++i)
    ++chosen;
  if (chosen->IsEmpty())
    return result;

  HMODULE library = LoadLibraryW(*chosen);
  if (library == nullptr)
    return result;
  bool refused = false;
  if (AbstractPlugin* probe = CreatePluginObject(library, *chosen, refused)) {
    if (probe->mhResHandle != nullptr)
      result.LoadString(probe->mhResHandle, nID);
    delete probe;
  }
  FreeLibrary(library);
  return result;
}

CString AbstractPlugin::GetIDFFilePath(const wchar_t* folder) {
  CString result;
  CFileFind finder;
  CString pattern(folder);
  pattern += Platform::kPathSeparator;
  pattern += Platform::kEveryEntryPattern;
  BOOL more = finder.FindFile(pattern);
  if (!more)
    return result;
  bool done = false;
  while (!done) {
    // FindNextFile steps to an entry and returns FALSE when that entry is the last, so the result
    // is kept and the loop ends only after the entry has been examined.
    const bool last = !finder.FindNextFile();
    if (!finder.IsDots()) {
      if (finder.IsDirectory())
        result = GetIDFFilePath(finder.GetFilePath());
      if (!result.IsEmpty())
        break;
      const CString name = finder.GetFileName();
      // The match may be anywhere in the name but only in these two spellings: a.xml.bak is taken,
      // a.Xml is passed over.
      if (name.Find(L".xml") >= 0 || name.Find(L".XML") >= 0) {
        result = finder.GetFilePath();
        break;
      }
    }
    done = last;
  }
  finder.Close();
  return result;
}

CWinThread* AbstractPlugin::GetManagerUIThread() { return mpMgrUIThread; }

void AbstractPlugin::SetManagerUIThread(CWinThread* thread) {
  // Every load sets it; writing only a change keeps repeated loads from racing with the reads
  // of plug-in threads that are still running.
  const DWORD id = thread != nullptr ? thread->m_nThreadID : 0;
  // The id is compared too, because a new thread object can reuse the old one's address; the
  // pointer alone would then keep the ended thread's id.
  if (thread != mpMgrUIThread || id != mnMgrUIThreadID) {
    mpMgrUIThread = thread;
    mnMgrUIThreadID = id;
  }
}

void AbstractPlugin::SetID(const CString& id) { msID = id; }

void AbstractPlugin::SetMetadata(PluginMetadata* record) { mpMetadata = record; }

void AbstractPlugin::PostToManager(UINT msg, WPARAM wParam, LPARAM lParam) {
  ::PostThreadMessageW(mnMgrUIThreadID, msg, wParam, lParam);
}

void AbstractPlugin::SendToThreadMainWindow(UINT msg) {
  CWinThread* thread = AfxGetThread();
  CWnd* window = thread != nullptr ? thread->GetMainWnd() : nullptr;
  HWND target = window != nullptr ? window->GetSafeHwnd() : nullptr;
  // A thread that names no main window tells the host's: a host without a CWinApp, a C host
  // among them, names it at start-up.
  if (target == nullptr && thread != nullptr)
    target = HostMainWindowOfManager();
  if (target != nullptr)
    SendMessageW(target, msg, 0, 0);
}

int AbstractPlugin::RequestManager(UINT msg, WPARAM wParam, LPARAM lParam) {
  // lParam goes out as given. The named requests below put this object there, which the UI thread
  // checks as the sender, so a direct caller must do the same.
  PostToManager(msg, wParam, lParam);
  return ErrorLibrary::SUCCESSFUL;
}

int AbstractPlugin::RequestStart(WPARAM wParam, LPARAM) {
  return RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTSTART_MSG, wParam, reinterpret_cast<LPARAM>(this));
}

int AbstractPlugin::RequestStop() {
  return RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTSTOP_MSG, 0, reinterpret_cast<LPARAM>(this));
}

int AbstractPlugin::RequestUnload(bool exitApp) {
  // The one place that decides it: unloading a stay-loaded plug-in ends the application too. The
  // request carries the decision (wParam 1), so the manager UI thread only carries it out.
  const bool endApp = exitApp || (mpMetadata != nullptr && mpMetadata->IsStayLoaded());
  return RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, endApp ? 1 : 0,
                        reinterpret_cast<LPARAM>(this));
}

int AbstractPlugin::RequestRestart() {
  return RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTRESTART_MSG, 0, reinterpret_cast<LPARAM>(this));
}

int AbstractPlugin::RequestExitApp() {
  return RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTEXITAPP_MSG, 0, reinterpret_cast<LPARAM>(this));
}

int AbstractPlugin::RequestShutdown() {
  return RequestManager(MessageLibrary::UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG, 0, reinterpret_cast<LPARAM>(this));
}

int AbstractPlugin::RequestChangeApplicationIcon(HICON hIcon) {
  // Only the handle travels, and the post returns before it is used, so the icon must outlive this
  // call.
  return RequestManager(MessageLibrary::UWM_PLGWNDTOAPP_CHANGEICON_MSG, reinterpret_cast<WPARAM>(hIcon),
                        reinterpret_cast<LPARAM>(this));
}
