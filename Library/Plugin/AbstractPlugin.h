#pragma once
// AbstractPlugin: base class of every plug-in. The object is the plug-in's own thread: once the
// manager has bound and started it, it runs a message loop that receives the manager's status
// query, start and stop, and it asks things of the manager by posting requests to the manager UI
// thread. A plug-in library makes its objects with the factory of PluginSDK.h.

#include "ErrorLibrary.h"
#include "FrameworkExport.h"

#include "Platform/String.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Types.h"

#include <set>

class CWnd;
class PluginManager;
class PluginMetadata;

class PLUGINFRAMEWORK_API AbstractPlugin : public CWinThread {
  DECLARE_DYNAMIC(AbstractPlugin)

public:
  // The framework's own access to the object (PluginBinding.h, not installed).
  class Binding;

  // Status values: one of them at a time, compared as whole values.
  static constexpr int LOADED = 1;
  static constexpr int STARTED = 2;
  static constexpr int STOPPED = 4;
  static constexpr int NOTRESPONSIVE = 8;
  static constexpr int LOADEDNOTRESPONSIVE = 9;

  // The plug-in's thread as it ends, or the thread that unloads or probes the plug-in.
  virtual ~AbstractPlugin();

  // The plug-in's thread.
  BOOL InitInstance() override;
  // The plug-in's thread, when its loop ends: stops a started plug-in; a plug-in that ends in
  // LOADEDNOTRESPONSIVE keeps its object alive and asks the manager for its unload.
  int ExitInstance() override;

  // The host's thread: creates the window in parent and stores its handle in mhPluginWnd.
  // The default creates none.
  virtual int CreatePluginWindow(CWnd* parent);

  // Any thread.
  int GetStatus();
  CString GetID() const;
  const PluginMetadata* GetMetadata() const;
  HWND GetWindowHandle() const;
  std::set<UINT> GetMessages();
  CString GetLastPluginError();
  // String nID of the index-th of the plug-in's libraries in name order (0: the first).
  CString GetStringResourceFromOtherDLL(UINT nID, const int& index);

  // Requests to the manager UI thread; any thread of a bound plug-in. Each posts one message
  // with this object as the sender and returns SUCCESSFUL whatever becomes of the post.
  int RequestManager(UINT msg, WPARAM wParam, LPARAM lParam);
  int RequestStart(WPARAM wParam, LPARAM lParam);
  int RequestStop();
  int RequestUnload(bool exitApp);
  int RequestRestart();
  int RequestExitApp();
  int RequestShutdown();
  int RequestChangeApplicationIcon(HICON hIcon);

protected:
  AbstractPlugin();

  // The plug-in's thread, from the message map (and OnStop from ExitInstance).
  virtual void OnStart(WPARAM wParam, LPARAM lParam);
  virtual void OnStop(WPARAM wParam, LPARAM lParam);
  // The host's thread, during force loading, before the plug-in has a thread.
  virtual int OnForceLoad();
  void OnGetStatus(WPARAM wParam, LPARAM lParam);

  // Any thread.
  void SetStatus(const int& status);
  // Before the plug-in's thread starts (in the derived constructor).
  void AddMessage(UINT msg);

  // First file whose name contains ".xml" or ".XML" under folder, sub-folders searched as they
  // come. Any thread.
  static CString GetIDFFilePath(const wchar_t* folder);
  static CWinThread* GetManagerUIThread();

  // The resource module current when the object was made: the plug-in library's own.
  HINSTANCE mhResHandle;
  // Written by the derived class when it creates its window.
  HWND mhPluginWnd;

private:
  static void SetManagerUIThread(CWinThread* thread);
  void SetID(const CString& id);
  void SetMetadata(PluginMetadata* record);
  // The message map's entries for the manager's start and stop: OnStart and OnStop, unless an
  // unload has made them moot. The plug-in's thread.
  void OnStartCommand(WPARAM wParam, LPARAM lParam);
  void OnStopCommand(WPARAM wParam, LPARAM lParam);
  // Posts to the manager UI thread; any thread.
  void PostToManager(UINT msg, WPARAM wParam, LPARAM lParam);
  // The main window of the calling thread's CWinThread gets msg sent, or the host's main window
  // (PluginManager::SetHostMainWindow, else the application's) when the thread names none;
  // plug-in's thread.
  static void SendToThreadMainWindow(UINT msg);

  PluginMetadata* mpMetadata;
  int mnStatus;
  CString msID;
  std::set<UINT> mMessages;
  PluginManager* mpManager;
  CCriticalSection mStatusLock;

  static CWinThread* mpMgrUIThread;
  // mpMgrUIThread's thread id, taken when it is set, so a request never reads a thread object
  // that has ended with its manager.
  static DWORD mnMgrUIThreadID;

protected:
  DECLARE_MESSAGE_MAP()
};
