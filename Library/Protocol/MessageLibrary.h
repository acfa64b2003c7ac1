#pragma once
// The registered messages that host, manager and plug-ins exchange. Each member holds the id that
// RegisterWindowMessageW gave its registered string when the framework library was loaded; the
// string, not the member name, makes the id, so every module that registers the same string
// gets the same id. The ids are run-time values: use them in registered-message map entries,
// never where a constant expression is needed.

#include "FrameworkExport.h"

#include "Platform/Types.h"

// The one list of the messages, in registration order: member name, registered string.
// Eight strings differ from their member names; they are what other modules register.
#define PLUGIN_MESSAGE_LIST(X)                                                 \
  X(UWM_MGRTOPLG_GETSTATUS_MSG, L"UWM_MGRTOPLG_GETSTATUS_MSG")                 \
  X(UWM_MGRTOPLG_START_MSG, L"UWM_MGR_MGRTOPLG_START_MSG")                     \
  X(UWM_MGRTOPLG_STOP_MSG, L"UWM_MGR_MGRTOPLG_STOP_MSG")                       \
  X(UWM_PLGTOMGR_SENDSTATUS_MSG, L"UWM_PLGTOMGR_SENDSTATUS_MSG")               \
  X(UWM_PLGTOMGR_REQUESTSTART_MSG, L"UWM_PLGTOMGR_REQUEST_START_MSG")          \
  X(UWM_PLGTOMGR_REQUESTSTOP_MSG, L"UWM_PLGTOMGR_REQUEST_STOP_MSG")            \
  X(UWM_PLGTOMGR_REQUESTUNLOAD_MSG, L"UWM_PLGTOMGR_REQUEST_UNLOAD_MSG")        \
  X(UWM_PLGTOMGR_REQUESTRESTART_MSG, L"UWM_PLGTOMGR_REQUEST_RESTART_MSG")      \
  X(UWM_PLGTOMGR_REQUESTEXITAPP_MSG, L"UWM_PLGTOMGR_REQUEST_EXITAPP_MSG")      \
  X(UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG, L"UWM_PLGTOMGR_REQUEST_SHUTDOWN_MSG")    \
  X(UWM_MGRTOPLGWND_DESTROY_MSG, L"UWM_MGRTOPLGWND_DESTROY_MSG")               \
  X(UWM_PLGWNDTOAPP_UPDCAPTION_MSG, L"UWM_PLGWNDTOAPP_UPDCAPTION_MSG")         \
  X(UWM_PLGWNDTOAPP_ENABLECLOSE_MSG, L"UWM_PLGWNDTOAPP_ENABLECLOSE_MSG")       \
  X(UWM_PLGWNDTOAPP_DISABLECLOSE_MSG, L"UWM_PLGWNDTOAPP_DISABLECLOSE_MSG")     \
  X(UWM_PLGWNDTOAPP_CHANGEICON_MSG, L"UWM_PLGWNDTOAPP_CHANGEICON_MSG")         \
  X(UWM_MGRTOAPPWIN_REBOOT_MSG, L"UWM_MGRTOAPPWIN_REBOOT_MSG")                 \
  X(UWM_MGRTOAPPWIN_SHUTDOWN_MSG, L"UWM_MGRTOAPPWIN_SHUTDOWN_MSG")

class PLUGINFRAMEWORK_API MessageLibrary {
public:
#define PLUGIN_DECLARE_MESSAGE(member, registered) static const UINT member;
  PLUGIN_MESSAGE_LIST(PLUGIN_DECLARE_MESSAGE)
#undef PLUGIN_DECLARE_MESSAGE

  MessageLibrary& operator=(const MessageLibrary&) { return *this; }

protected:
  // Holder of the ids only; never instantiated.
  MessageLibrary() {}
  ~MessageLibrary() {}
};
