// The C plug-in interface's framework side: the adapter object, the handles the table's functions
// take, the table itself, the C worker job and the windows of the table.
//
// Handles are numbers from one counter, never reused, looked up in a table under a lock: a stale
// or made-up handle finds nothing, and nothing is read through it. A call that found its object
// holds it busy; the object leaves the table before its end and waits until no call holds it.

#include "CPluginAdapter.h"

#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "MessageLibrary.h"
#include "PluginC.h"
#include "PluginCalls.h"
#include "PluginMetadata.h"
#include "ThreadJob.h"
#include "ThreadWait.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

static_assert(PLUGINC_SUCCESSFUL == ErrorLibrary::SUCCESSFUL && PLUGINC_NOTSUCCESSFUL == ErrorLibrary::NOTSUCCESSFUL &&
                  PLUGINC_DLLMISSING == ErrorLibrary::DLLMISSING &&
                  PLUGINC_PLUGINNOTCREATED == ErrorLibrary::PLUGINNOTCREATED &&
                  PLUGINC_DONOTLOADPLUGINUI == ErrorLibrary::DONOTLOADPLUGINUI,
              "the C result codes are the framework's");
static_assert(PLUGINC_LOADED == AbstractPlugin::LOADED && PLUGINC_STARTED == AbstractPlugin::STARTED &&
                  PLUGINC_STOPPED == AbstractPlugin::STOPPED && PLUGINC_NOTRESPONSIVE == AbstractPlugin::NOTRESPONSIVE &&
                  PLUGINC_LOADEDNOTRESPONSIVE == AbstractPlugin::LOADEDNOTRESPONSIVE,
              "the C status values are AbstractPlugin's");
static_assert(sizeof(PluginCChar) == 2, "PluginCChar holds UTF-16 units");
static_assert(PLUGINC_PLUGIN_SIZE_V1 == sizeof(PluginCPlugin) && PLUGINC_FRAMEWORK_SIZE_V1 == sizeof(PluginCFramework),
              "version 1 is the whole of both tables");

namespace {

class CPluginAdapter;

// ---- strings ----

CString FromUnits(const PluginCChar* text) {
  std::u16string units;
  for (const PluginCChar* unit = text; unit != nullptr && *unit != 0; ++unit)
    units.push_back(static_cast<char16_t>(*unit));
  return CString::FromUtf16(units);
}

// PluginC.h's buffer convention: as much as fits, never half a surrogate pair, a terminating
// zero; *length the whole length.
int32_t CopyOut(const CString& text, PluginCChar* buffer, uint32_t size, uint32_t* length) {
  if (length == nullptr)
    return PLUGINC_BADARGUMENT;
  const std::u16string units = text.ToUtf16();
  if (buffer != nullptr && size > 0) {
    const std::u16string fits = units.size() < size ? units : text.ToUtf16(size - 1);
    std::copy(fits.begin(), fits.end(), buffer);
    buffer[fits.size()] = 0;
  }
  *length = static_cast<uint32_t>(units.size());
  return PLUGINC_SUCCESSFUL;
}

// ---- the handle table ----

struct HandleSlot {
  CPluginAdapter* object;
  int busy;
};

std::mutex gHandleLock;
std::map<uintptr_t, HandleSlot> gHandles;
// Odd and far from small numbers, so that neither a null nor a small forged value is ever one.
std::atomic<uintptr_t> gNextHandle{0x5CA1AB1Eu};

PluginCHandle RegisterHandle(CPluginAdapter* object) {
  const uintptr_t value = gNextHandle.fetch_add(2);
  std::lock_guard<std::mutex> lock(gHandleLock);
  gHandles[value] = {object, 0};
  return reinterpret_cast<PluginCHandle>(value);
}

// Takes the handle out of the table, then waits until no call holds its object. The object's
// own end; the pause serves sends, as a call that holds it may be waiting for this thread.
void UnregisterHandle(PluginCHandle handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(gHandleLock);
      auto found = gHandles.find(value);
      if (found == gHandles.end())
        return;
      found->second.object = nullptr;
      if (found->second.busy == 0) {
        gHandles.erase(found);
        return;
      }
    }
    WaitServingSends(nullptr, 1);
  }
}

// The object of a live handle, held busy while this lives.
class Held {
public:
  explicit Held(PluginCHandle handle) : mnValue(reinterpret_cast<uintptr_t>(handle)) {
    std::lock_guard<std::mutex> lock(gHandleLock);
    auto found = gHandles.find(mnValue);
    if (found != gHandles.end() && found->second.object != nullptr) {
      mpObject = found->second.object;
      ++found->second.busy;
    }
  }
  ~Held() {
    if (mpObject == nullptr)
      return;
    std::lock_guard<std::mutex> lock(gHandleLock);
    auto found = gHandles.find(mnValue);
    if (found != gHandles.end())
      --found->second.busy;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  CPluginAdapter* operator->() const { return mpObject; }
  explicit operator bool() const { return mpObject != nullptr; }

private:
  uintptr_t mnValue;
  CPluginAdapter* mpObject = nullptr;
};

// ---- the C worker job ----

class CJob : public CThreadJob {
public:
  CJob(PluginCJobBody body, void* context, PluginCJobHandle handle)
      : mBody(body), mpContext(context), mhHandle(handle) {}

  void Progress(UINT wParam, LONG lParam) { OnProgress(wParam, lParam); }
  bool IsAbort() const { return IsAbortRequested() != FALSE; }
  bool OnWorkerThread() const { return mnThread.load() == GetCurrentThreadId(); }
  bool IsRunning() const { return mbRunning.load(); }
  int32_t Result() const { return mnLastResult.load(); }

protected:
  int Execute() override {
    mnThread = GetCurrentThreadId();
    int result = ErrorLibrary::NOTSUCCESSFUL;
    CallPlugin([&] { result = mBody(mpContext, mhHandle); });
    mnLastResult = result;
    mnThread = 0;
    mbRunning = false;
    return result;
  }

public:
  // Begin's flag, set before the thread exists, so a JobIsRunning right after JobBegin says 1.
  void MarkRunning() { mbRunning = true; }
  void MarkNotRunning() { mbRunning = false; }

private:
  PluginCJobBody mBody;
  void* mpContext;
  PluginCJobHandle mhHandle;
  std::atomic<DWORD> mnThread{0};
  std::atomic<bool> mbRunning{false};
  std::atomic<int32_t> mnLastResult{PLUGINC_SUCCESSFUL};
};

// ---- the windows of the table ----

class CTableWindow : public CWnd {
public:
  CTableWindow(PluginCWindowProc proc, void* context) : mProc(proc), mpContext(context) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (mProc != nullptr) {
      int32_t handled = 0;
      intptr_t result = 0;
      CallPlugin([&] { result = mProc(mpContext, m_hWnd, message, wParam, lParam, &handled); });
      // The procedure sees the destroy message and the last one first; the window's end is the
      // framework's to carry out whatever it answers.
      if (handled != 0 && message != WM_NCDESTROY && message != MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG)
        return result;
    }
    if (message == MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG) {
      DestroyWindow();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

protected:
  void PostNcDestroy() override { delete this; }

private:
  PluginCWindowProc mProc;
  void* mpContext;
};

// ---- the adapter ----

// The names of the required callbacks, for the text of one that is missing.
struct RequiredCallback {
  const char* name;
  bool (*present)(const PluginCPlugin&);
};
const RequiredCallback kRequiredCallbacks[] = {
    {"OnStart", [](const PluginCPlugin& t) { return t.OnStart != nullptr; }},
    {"OnStop", [](const PluginCPlugin& t) { return t.OnStop != nullptr; }},
    {"OnEnd", [](const PluginCPlugin& t) { return t.OnEnd != nullptr; }},
};

// The smallest table each version may have.
uint32_t MinimumSize(uint32_t version) { return version <= 1 ? static_cast<uint32_t>(PLUGINC_PLUGIN_SIZE_V1) : 0; }

extern const PluginCFramework kFramework;

class CPluginAdapter : public AbstractPlugin {
public:
  CPluginAdapter(HMODULE library, const CString& name) : msLibrary(name), mhSelf(RegisterHandle(this)) {
    mhResHandle = library;
    mnEntryThread = GetCurrentThreadId();
  }

  // The entry, then the table's checks. False (with the reason reported) when it is refused.
  bool Enter(PluginCEntry entry) {
    PluginCPlugin table;
    std::memset(&table, 0, sizeof table);
    table.size = sizeof table;
    table.version = PLUGINC_VERSION;
    int32_t result = PLUGINC_NOTSUCCESSFUL;
    const bool returned = CallPlugin([&] { result = entry(&kFramework, mhSelf, &table); });
    mbInEntry = false;
    if (!returned || result != PLUGINC_SUCCESSFUL) {
      // A failure the plug-in reported itself (the C++ layer's caught exception) says more.
      if (!mbFailureReported)
        ReportError(TEXT_CENTRYFAILED, msLibrary, static_cast<int>(result));
      return false;
    }
    // Read no more than both sides know.
    const uint32_t known = std::min<uint32_t>(table.size, sizeof table);
    std::memcpy(&mTable, &table, known);
    const bool endKnown = table.size >= offsetof(PluginCPlugin, OnEnd) + sizeof table.OnEnd && table.OnEnd != nullptr;
    if (!Acceptable(table)) {
      // A table that holds its end callback gets it, so the plug-in can free what the entry made.
      if (endKnown)
        CallPlugin([&] { table.OnEnd(table.context); });
      return false;
    }
    mbEntered = true;
    return true;
  }

  ~CPluginAdapter() override {
    // The jobs' bodies and the windows' procedures are the plug-in's code: they end before it does.
    // The jobs stay known while they end, so a body still asks them whether to stop.
    std::vector<std::shared_ptr<CJob>> jobs;
    {
      std::lock_guard<std::mutex> lock(mJobLock);
      for (auto& job : mJobs)
        jobs.push_back(job.second);
    }
    for (auto& job : jobs)
      job->Shutdown();
    {
      std::lock_guard<std::mutex> lock(mJobLock);
      mJobs.clear();
    }
    for (HWND window : TakeWindows()) {
      if (IsWindow(window))
        SendMessageW(window, MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, 0, 0);
    }
    if (mbEntered)
      CallPlugin([&] { mTable.OnEnd(mTable.context); });
    UnregisterHandle(mhSelf);
    for (HICON icon : mIcons)
      DestroyIcon(icon);
  }

  // ---- the manager's calls ----

  BOOL InitInstance() override {
    const BOOL result = AbstractPlugin::InitInstance();
    if (mTable.OnThreadStart != nullptr)
      CallPlugin([&] { mTable.OnThreadStart(mTable.context); });
    return result;
  }

  int ExitInstance() override {
    // Before the base: it may ask for the unload, after which the object may go at once.
    if (mTable.OnThreadEnd != nullptr)
      CallPlugin([&] { mTable.OnThreadEnd(mTable.context); });
    return AbstractPlugin::ExitInstance();
  }

  int CreatePluginWindow(CWnd* parent) override {
    mnHostThread = GetCurrentThreadId();
    if (mTable.CreatePluginWindow == nullptr)
      return ErrorLibrary::SUCCESSFUL;
    PluginCWindow window = nullptr;
    int32_t result = PLUGINC_NOTSUCCESSFUL;
    CallPlugin([&] { result = mTable.CreatePluginWindow(mTable.context, parent->GetSafeHwnd(), &window); });
    mhPluginWnd = window;
    return result;
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->hwnd != nullptr || msg->message == WM_QUIT || IsFrameworkMessage(msg->message) ||
        mTable.OnThreadMessage == nullptr)
      return AbstractPlugin::PreTranslateMessage(msg);
    CallPlugin([&] { mTable.OnThreadMessage(mTable.context, msg->message, msg->wParam, msg->lParam); });
    return TRUE;
  }

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    AbstractPlugin::OnStart(wParam, lParam);
    CallPlugin([&] { mTable.OnStart(mTable.context, wParam); });
  }

  void OnStop(WPARAM wParam, LPARAM lParam) override {
    mbStatusSetByPlugin = false;
    CallPlugin([&] { mTable.OnStop(mTable.context); });
    // A plug-in that set its status in OnStop keeps it, as one that does not call the base.
    if (!mbStatusSetByPlugin)
      AbstractPlugin::OnStop(wParam, lParam);
  }

  int OnForceLoad() override {
    if (mTable.OnForceLoad == nullptr)
      return ErrorLibrary::SUCCESSFUL;
    int32_t result = PLUGINC_NOTSUCCESSFUL;
    CallPlugin([&] { result = mTable.OnForceLoad(mTable.context); });
    return result;
  }

public:
  // ---- the table's functions (see PluginC.h for each one's thread) ----

  int32_t StatusOf(int32_t* status) {
    if (status == nullptr)
      return PLUGINC_BADARGUMENT;
    *status = GetStatus();
    return PLUGINC_SUCCESSFUL;
  }
  int32_t WriteStatus(int32_t status) {
    mbStatusSetByPlugin = true;
    SetStatus(status);
    return PLUGINC_SUCCESSFUL;
  }
  int32_t Declare(uint32_t message) {
    if (GetCurrentThreadId() != mnEntryThread)
      return PLUGINC_WRONGTHREAD;
    if (!mbInEntry)
      return PLUGINC_WRONGTIME;
    AddMessage(message);
    return PLUGINC_SUCCESSFUL;
  }
  int32_t Declared(uint32_t* buffer, uint32_t size, uint32_t* count) {
    if (count == nullptr)
      return PLUGINC_BADARGUMENT;
    const std::set<UINT> messages = GetMessages();
    uint32_t index = 0;
    for (UINT message : messages) {
      if (buffer == nullptr || index >= size)
        break;
      buffer[index++] = message;
    }
    *count = static_cast<uint32_t>(messages.size());
    return PLUGINC_SUCCESSFUL;
  }
  bool IsBound() const { return GetMetadata() != nullptr; }
  int32_t Request(int (AbstractPlugin::*request)()) {
    if (!IsBound())
      return PLUGINC_NOTBOUND;
    return (this->*request)();
  }
  int32_t Start(uintptr_t parameter) { return IsBound() ? RequestStart(parameter, 0) : PLUGINC_NOTBOUND; }
  int32_t Unload(int32_t exitApp) { return IsBound() ? RequestUnload(exitApp != 0) : PLUGINC_NOTBOUND; }
  int32_t ChangeIcon(PluginCIcon icon) {
    return IsBound() ? RequestChangeApplicationIcon(icon) : PLUGINC_NOTBOUND;
  }
  int32_t Icon(uint32_t id, int32_t size, PluginCIcon* icon) {
    if (icon == nullptr || size <= 0)
      return PLUGINC_BADARGUMENT;
    *icon = static_cast<HICON>(
        LoadImageW(mhResHandle, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (*icon == nullptr)
      return PLUGINC_NOTSUCCESSFUL;
    std::lock_guard<std::mutex> lock(mIconLock);
    mIcons.push_back(*icon);
    return PLUGINC_SUCCESSFUL;
  }
  int32_t PostToThread(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (m_hThread == nullptr)
      return PLUGINC_WRONGTIME;
    return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam) ? PLUGINC_SUCCESSFUL : PLUGINC_NOTSUCCESSFUL;
  }
  int32_t EndThread() {
    if (m_hThread == nullptr || GetCurrentThreadId() != m_nThreadID)
      return PLUGINC_WRONGTHREAD;
    ::PostQuitMessage(0);
    return PLUGINC_SUCCESSFUL;
  }
  int32_t NameMainWindow(PluginCWindow window) {
    if (m_hThread == nullptr || GetCurrentThreadId() != m_nThreadID)
      return PLUGINC_WRONGTHREAD;
    CWnd* object = window != nullptr ? CWnd::FromHandle(window) : nullptr;
    if (window != nullptr && object == nullptr)
      return PLUGINC_BADARGUMENT;
    m_pMainWnd = object;
    return PLUGINC_SUCCESSFUL;
  }
  int32_t MakeWindow(PluginCWindow parent, const PluginCChar* text, PluginCWindowProc proc, void* context,
                     PluginCWindow* window) {
    if (window == nullptr)
      return PLUGINC_BADARGUMENT;
    *window = nullptr;
    if (mnHostThread == 0)
      return PLUGINC_WRONGTIME;
    if (GetCurrentThreadId() != mnHostThread)
      return PLUGINC_WRONGTHREAD;
    CWnd* parentObject = CWnd::FromHandle(parent);
    if (parentObject == nullptr)
      return PLUGINC_BADARGUMENT;
    auto* created = new (std::nothrow) CTableWindow(proc, context);
    if (created == nullptr)
      return PLUGINC_NOTSUCCESSFUL;
    const RECT rect = {0, 0, 320, 200};
    if (!created->Create(nullptr, FromUnits(text), WS_CHILD, rect, parentObject, 0)) {
      delete created;
      return PLUGINC_NOTSUCCESSFUL;
    }
    *window = created->GetSafeHwnd();
    std::lock_guard<std::mutex> lock(mWindowLock);
    mWindows.push_back(*window);
    return PLUGINC_SUCCESSFUL;
  }
  int32_t EndWindow(PluginCWindow window) {
    if (!OwnsWindow(window))
      return PLUGINC_BADARGUMENT;
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
      return PLUGINC_WRONGTHREAD;
    return ::DestroyWindow(window) ? PLUGINC_SUCCESSFUL : PLUGINC_NOTSUCCESSFUL;
  }

  // ---- jobs ----
  int32_t NewJob(PluginCJobBody body, void* context, PluginCJobHandle* job) {
    if (body == nullptr || job == nullptr)
      return PLUGINC_BADARGUMENT;
    const uintptr_t value = gNextHandle.fetch_add(2);
    auto made = std::make_shared<CJob>(body, context, reinterpret_cast<PluginCJobHandle>(value));
    std::lock_guard<std::mutex> lock(mJobLock);
    mJobs[value] = made;
    *job = reinterpret_cast<PluginCJobHandle>(value);
    return PLUGINC_SUCCESSFUL;
  }
  std::shared_ptr<CJob> FindJob(PluginCJobHandle job) {
    std::lock_guard<std::mutex> lock(mJobLock);
    auto found = mJobs.find(reinterpret_cast<uintptr_t>(job));
    return found != mJobs.end() ? found->second : nullptr;
  }
  int32_t BeginJob(PluginCJobHandle handle, PluginCWindow window, uint32_t message) {
    // Under the jobs' lock, so that a JobDestroy cannot take the job from under its start.
    std::lock_guard<std::mutex> lock(mJobLock);
    auto found = mJobs.find(reinterpret_cast<uintptr_t>(handle));
    if (found == mJobs.end())
      return PLUGINC_BADHANDLE;
    CJob& job = *found->second;
    if (job.OnWorkerThread())
      return PLUGINC_WRONGTHREAD;
    if (job.IsRunning() || job.GetThread() != nullptr)
      return PLUGINC_WRONGTIME;
    job.MarkRunning();
    if (!job.Begin(window, message)) {
      job.MarkNotRunning();
      return PLUGINC_NOTSUCCESSFUL;
    }
    return PLUGINC_SUCCESSFUL;
  }
  int32_t DestroyJob(PluginCJobHandle handle) {
    std::shared_ptr<CJob> job;
    {
      std::lock_guard<std::mutex> lock(mJobLock);
      auto found = mJobs.find(reinterpret_cast<uintptr_t>(handle));
      if (found == mJobs.end())
        return PLUGINC_BADHANDLE;
      if (found->second->OnWorkerThread())
        return PLUGINC_WRONGTHREAD;
      job = found->second;
      mJobs.erase(found);
    }
    job->Shutdown();
    return PLUGINC_SUCCESSFUL;
  }

  int32_t ReportFailure(const PluginCChar* callback, const PluginCChar* what) {
    mbFailureReported = true;
    ReportError(TEXT_CCALLBACKFAILED, msLibrary, FromUnits(callback), FromUnits(what));
    return PLUGINC_SUCCESSFUL;
  }

  PluginCHandle Handle() const { return mhSelf; }

  // A live window of this object's WindowCreate. Any thread.
  bool OwnsWindow(HWND window) {
    std::lock_guard<std::mutex> lock(mWindowLock);
    return std::find(mWindows.begin(), mWindows.end(), window) != mWindows.end() && IsWindow(window);
  }

private:
  bool Acceptable(const PluginCPlugin& table) {
    if (table.size == 0) {
      ReportError(TEXT_CTABLEEMPTY, msLibrary);
      return false;
    }
    if (table.version > PLUGINC_VERSION || table.version == 0) {
      ReportError(TEXT_CTABLEVERSION, msLibrary, static_cast<int>(table.version), static_cast<int>(PLUGINC_VERSION));
      return false;
    }
    const uint32_t needed = MinimumSize(table.version);
    if (table.size < needed) {
      ReportError(TEXT_CTABLETOOSMALL, msLibrary, static_cast<int>(table.size), static_cast<int>(table.version),
                  static_cast<int>(needed));
      return false;
    }
    for (const RequiredCallback& required : kRequiredCallbacks) {
      if (!required.present(table)) {
        ReportError(TEXT_CCALLBACKMISSING, msLibrary, CString::FromUtf8(required.name));
        return false;
      }
    }
    return true;
  }

  static bool IsFrameworkMessage(UINT message) {
    return message == MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG || message == MessageLibrary::UWM_MGRTOPLG_START_MSG ||
           message == MessageLibrary::UWM_MGRTOPLG_STOP_MSG;
  }

  std::vector<HWND> TakeWindows() {
    std::lock_guard<std::mutex> lock(mWindowLock);
    std::vector<HWND> windows;
    windows.swap(mWindows);
    return windows;
  }

  const CString msLibrary;
  PluginCPlugin mTable{};
  const PluginCHandle mhSelf;
  DWORD mnEntryThread = 0;
  std::atomic<DWORD> mnHostThread{0};
  std::atomic<bool> mbInEntry{true};
  bool mbEntered = false;
  std::atomic<bool> mbStatusSetByPlugin{false};
  std::atomic<bool> mbFailureReported{false};

  std::mutex mJobLock;
  std::map<uintptr_t, std::shared_ptr<CJob>> mJobs;
  std::mutex mIconLock;
  std::vector<HICON> mIcons;
  std::mutex mWindowLock;
  std::vector<HWND> mWindows;
};

// ---- the table: each function finds its object first ----

#define PLUGINC_HELD(self)       \
  Held object(self);             \
  if (!object)                   \
    return PLUGINC_BADHANDLE;

int32_t PLUGINC_CALL CGetStatus(PluginCHandle self, int32_t* status) {
  PLUGINC_HELD(self)
  return object->StatusOf(status);
}
int32_t PLUGINC_CALL CSetStatus(PluginCHandle self, int32_t status) {
  PLUGINC_HELD(self)
  return object->WriteStatus(status);
}
int32_t PLUGINC_CALL CGetId(PluginCHandle self, PluginCChar* buffer, uint32_t size, uint32_t* length) {
  PLUGINC_HELD(self)
  return CopyOut(object->GetID(), buffer, size, length);
}
int32_t PLUGINC_CALL CAddMessage(PluginCHandle self, uint32_t message) {
  PLUGINC_HELD(self)
  return object->Declare(message);
}
int32_t PLUGINC_CALL CGetDeclaredMessages(PluginCHandle self, uint32_t* buffer, uint32_t size, uint32_t* count) {
  PLUGINC_HELD(self)
  return object->Declared(buffer, size, count);
}
int32_t PLUGINC_CALL CGetLastPluginError(PluginCHandle self, PluginCChar* buffer, uint32_t size, uint32_t* length) {
  PLUGINC_HELD(self)
  return CopyOut(object->GetLastPluginError(), buffer, size, length);
}
int32_t PLUGINC_CALL CGetStringResource(PluginCHandle self, int32_t library, uint32_t id, PluginCChar* buffer,
                                        uint32_t size, uint32_t* length) {
  PLUGINC_HELD(self)
  if (library < 0)
    return PLUGINC_BADARGUMENT;
  const int index = library;
  return CopyOut(object->GetStringResourceFromOtherDLL(id, index), buffer, size, length);
}
int32_t PLUGINC_CALL CLoadPluginIcon(PluginCHandle self, uint32_t id, int32_t size, PluginCIcon* icon) {
  PLUGINC_HELD(self)
  return object->Icon(id, size, icon);
}
int32_t PLUGINC_CALL CGetMessageId(PluginCHandle self, uint32_t which, uint32_t* id) {
  PLUGINC_HELD(self)
  // The seventeen in their order (MessageLibrary.h), from 1.
  const UINT* const messages[] = {
      &MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG,      &MessageLibrary::UWM_MGRTOPLG_START_MSG,
      &MessageLibrary::UWM_MGRTOPLG_STOP_MSG,           &MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG,
      &MessageLibrary::UWM_PLGTOMGR_REQUESTSTART_MSG,   &MessageLibrary::UWM_PLGTOMGR_REQUESTSTOP_MSG,
      &MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG,  &MessageLibrary::UWM_PLGTOMGR_REQUESTRESTART_MSG,
      &MessageLibrary::UWM_PLGTOMGR_REQUESTEXITAPP_MSG, &MessageLibrary::UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG,
      &MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG,     &MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG,
      &MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG, &MessageLibrary::UWM_PLGWNDTOAPP_DISABLECLOSE_MSG,
      &MessageLibrary::UWM_PLGWNDTOAPP_CHANGEICON_MSG,  &MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG,
      &MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG,
  };
  if (id == nullptr || which < 1 || which > sizeof messages / sizeof messages[0])
    return PLUGINC_BADARGUMENT;
  *id = *messages[which - 1];
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CRegisterMessage(PluginCHandle self, const PluginCChar* name, uint32_t* id) {
  PLUGINC_HELD(self)
  if (name == nullptr || *name == 0 || id == nullptr)
    return PLUGINC_BADARGUMENT;
  *id = RegisterWindowMessageW(FromUnits(name));
  return *id != 0 ? PLUGINC_SUCCESSFUL : PLUGINC_NOTSUCCESSFUL;
}
int32_t PLUGINC_CALL CRequestStart(PluginCHandle self, uintptr_t parameter) {
  PLUGINC_HELD(self)
  return object->Start(parameter);
}
int32_t PLUGINC_CALL CRequestStop(PluginCHandle self) {
  PLUGINC_HELD(self)
  return object->Request(&AbstractPlugin::RequestStop);
}
int32_t PLUGINC_CALL CRequestUnload(PluginCHandle self, int32_t exitApp) {
  PLUGINC_HELD(self)
  return object->Unload(exitApp);
}
int32_t PLUGINC_CALL CRequestRestart(PluginCHandle self) {
  PLUGINC_HELD(self)
  return object->Request(&AbstractPlugin::RequestRestart);
}
int32_t PLUGINC_CALL CRequestExitApp(PluginCHandle self) {
  PLUGINC_HELD(self)
  return object->Request(&AbstractPlugin::RequestExitApp);
}
int32_t PLUGINC_CALL CRequestShutdown(PluginCHandle self) {
  PLUGINC_HELD(self)
  return object->Request(&AbstractPlugin::RequestShutdown);
}
int32_t PLUGINC_CALL CRequestChangeApplicationIcon(PluginCHandle self, PluginCIcon icon) {
  PLUGINC_HELD(self)
  return object->ChangeIcon(icon);
}
int32_t PLUGINC_CALL CPostToPluginThread(PluginCHandle self, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  PLUGINC_HELD(self)
  return object->PostToThread(message, wParam, lParam);
}
int32_t PLUGINC_CALL CEndPluginThread(PluginCHandle self) {
  PLUGINC_HELD(self)
  return object->EndThread();
}
int32_t PLUGINC_CALL CSetThreadMainWindow(PluginCHandle self, PluginCWindow window) {
  PLUGINC_HELD(self)
  return object->NameMainWindow(window);
}
int32_t PLUGINC_CALL CGetApplicationMainWindow(PluginCHandle self, PluginCWindow* window) {
  PLUGINC_HELD(self)
  if (window == nullptr)
    return PLUGINC_BADARGUMENT;
  CWinApp* app = AfxGetApp();
  CWnd* main = app != nullptr ? app->GetMainWnd() : nullptr;
  *window = main != nullptr ? main->GetSafeHwnd() : nullptr;
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CWindowCreate(PluginCHandle self, PluginCWindow parent, const PluginCChar* text,
                                   PluginCWindowProc proc, void* context, PluginCWindow* window) {
  PLUGINC_HELD(self)
  return object->MakeWindow(parent, text, proc, context, window);
}
int32_t PLUGINC_CALL CWindowDestroy(PluginCHandle self, PluginCWindow window) {
  PLUGINC_HELD(self)
  return object->EndWindow(window);
}
int32_t PLUGINC_CALL CWindowSetText(PluginCHandle self, PluginCWindow window, const PluginCChar* text) {
  PLUGINC_HELD(self)
  if (!IsWindow(window) || text == nullptr)
    return PLUGINC_BADARGUMENT;
  return SetWindowTextW(window, FromUnits(text)) ? PLUGINC_SUCCESSFUL : PLUGINC_NOTSUCCESSFUL;
}
int32_t PLUGINC_CALL CWindowGetText(PluginCHandle self, PluginCWindow window, PluginCChar* buffer, uint32_t size,
                                    uint32_t* length) {
  PLUGINC_HELD(self)
  if (!IsWindow(window))
    return PLUGINC_BADARGUMENT;
  std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1);
  GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return CopyOut(CString(text.data()), buffer, size, length);
}
int32_t PLUGINC_CALL CWindowGetParent(PluginCHandle self, PluginCWindow window, PluginCWindow* parent) {
  PLUGINC_HELD(self)
  if (!IsWindow(window) || parent == nullptr)
    return PLUGINC_BADARGUMENT;
  *parent = GetParent(window);
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CWindowRepaint(PluginCHandle self, PluginCWindow window) {
  PLUGINC_HELD(self)
  if (!IsWindow(window))
    return PLUGINC_BADARGUMENT;
#ifdef _WIN32
  InvalidateRect(window, nullptr, TRUE);
#endif
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CWindowPost(PluginCHandle self, PluginCWindow window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
  PLUGINC_HELD(self)
  if (!IsWindow(window))
    return PLUGINC_BADARGUMENT;
  return PostMessageW(window, message, wParam, lParam) ? PLUGINC_SUCCESSFUL : PLUGINC_NOTSUCCESSFUL;
}

int32_t PLUGINC_CALL CWindowSend(PluginCHandle self, PluginCWindow window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam, intptr_t* result) {
  PLUGINC_HELD(self)
  if (!IsWindow(window))
    return PLUGINC_BADARGUMENT;
  const LRESULT answer = SendMessageW(window, message, wParam, lParam);
  if (result != nullptr)
    *result = answer;
  return PLUGINC_SUCCESSFUL;
}

int32_t PLUGINC_CALL CWindowShow(PluginCHandle self, PluginCWindow window, int32_t show) {
  PLUGINC_HELD(self)
  if (!object->OwnsWindow(window))
    return PLUGINC_BADARGUMENT;
#ifdef _WIN32
  ShowWindow(window, show != 0 ? SW_SHOW : SW_HIDE);
#else
  (void)show;
#endif
  return PLUGINC_SUCCESSFUL;
}

#define PLUGINC_JOB(self, job)    \
  PLUGINC_HELD(self)              \
  auto found = object->FindJob(job); \
  if (!found)                     \
    return PLUGINC_BADHANDLE;

int32_t PLUGINC_CALL CJobCreate(PluginCHandle self, PluginCJobBody body, void* context, PluginCJobHandle* job) {
  PLUGINC_HELD(self)
  return object->NewJob(body, context, job);
}
int32_t PLUGINC_CALL CJobBegin(PluginCHandle self, PluginCJobHandle job, PluginCWindow window, uint32_t message) {
  PLUGINC_HELD(self)
  return object->BeginJob(job, window, message);
}
int32_t PLUGINC_CALL CJobProgress(PluginCHandle self, PluginCJobHandle job, uint32_t wParam, int32_t lParam) {
  PLUGINC_JOB(self, job)
  if (!found->OnWorkerThread())
    return PLUGINC_WRONGTHREAD;
  found->Progress(wParam, lParam);
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CJobSetAbort(PluginCHandle self, PluginCJobHandle job, int32_t abort) {
  PLUGINC_JOB(self, job)
  found->SetAbort(abort != 0);
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CJobIsAbortRequested(PluginCHandle self, PluginCJobHandle job, int32_t* abort) {
  PLUGINC_JOB(self, job)
  if (abort == nullptr)
    return PLUGINC_BADARGUMENT;
  *abort = found->IsAbort() ? 1 : 0;
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CJobIsRunning(PluginCHandle self, PluginCJobHandle job, int32_t* running) {
  PLUGINC_JOB(self, job)
  if (running == nullptr)
    return PLUGINC_BADARGUMENT;
  *running = found->IsRunning() ? 1 : 0;
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CJobGetResult(PluginCHandle self, PluginCJobHandle job, int32_t* result) {
  PLUGINC_JOB(self, job)
  if (result == nullptr)
    return PLUGINC_BADARGUMENT;
  *result = found->Result();
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CJobShutdown(PluginCHandle self, PluginCJobHandle job) {
  PLUGINC_JOB(self, job)
  found->Shutdown();
  return PLUGINC_SUCCESSFUL;
}
int32_t PLUGINC_CALL CJobDestroy(PluginCHandle self, PluginCJobHandle job) {
  PLUGINC_HELD(self)
  return object->DestroyJob(job);
}
int32_t PLUGINC_CALL CReportCallbackFailure(PluginCHandle self, const PluginCChar* callback, const PluginCChar* what) {
  PLUGINC_HELD(self)
  return object->ReportFailure(callback, what);
}

const PluginCFramework kFramework = {
    sizeof(PluginCFramework),
    PLUGINC_VERSION,
    CGetStatus,
    CSetStatus,
    CGetId,
    CAddMessage,
    CGetDeclaredMessages,
    CGetLastPluginError,
    CGetStringResource,
    CLoadPluginIcon,
    CGetMessageId,
    CRegisterMessage,
    CRequestStart,
    CRequestStop,
    CRequestUnload,
    CRequestRestart,
    CRequestExitApp,
    CRequestShutdown,
    CRequestChangeApplicationIcon,
    CPostToPluginThread,
    CEndPluginThread,
    CWindowCreate,
    CWindowDestroy,
    CWindowSetText,
    CWindowGetText,
    CWindowGetParent,
    CWindowRepaint,
    CWindowPost,
    CJobCreate,
    CJobBegin,
    CJobProgress,
    CJobSetAbort,
    CJobIsAbortRequested,
    CJobIsRunning,
    CJobGetResult,
    CJobShutdown,
    CJobDestroy,
    CReportCallbackFailure,
    CSetThreadMainWindow,
    CGetApplicationMainWindow,
    CWindowSend,
    CWindowShow,
};

}  // namespace

bool HasCPluginEntry(HMODULE library) { return GetProcAddress(library, PLUGINC_ENTRY_NAME) != nullptr; }

AbstractPlugin* CreateCPluginObject(HMODULE library, const CString& name, bool& refused) {
  refused = false;
  auto entry = reinterpret_cast<PluginCEntry>(GetProcAddress(library, PLUGINC_ENTRY_NAME));
  if (entry == nullptr)
    return nullptr;
  std::unique_ptr<CPluginAdapter> object(new (std::nothrow) CPluginAdapter(library, name));
  if (!object)
    return nullptr;
  if (!object->Enter(entry)) {
    refused = true;
    return nullptr;
  }
  return object.release();
}
