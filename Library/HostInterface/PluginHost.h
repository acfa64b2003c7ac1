#ifndef PLUGINFRAMEWORK_PLUGINHOST_H
#define PLUGINFRAMEWORK_PLUGINHOST_H
/* The framework for a host written in C, or built by another compiler than the framework: plain
   functions with C linkage, C types and the system's window handles, no object and no allocation
   crossing the library boundary. C89 and C++.

   What a host does, in order, all on its main thread (the thread that owns its windows and runs
   their message loop) unless a function says otherwise:
     PluginHost_Startup(view, mainWindow)     the framework starts; plug-ins may be force-loaded
     PluginHost_GetPluginCount, ..._GetPluginId, ..._GetPluginName ...   the registry
     PluginHost_LoadPlugin(id)                 the plug-in's window is made in the view
     PluginHost_StartPlugin / ..._StopPlugin   posted to the plug-in's thread
     PluginHost_UnloadPlugin                   its window, thread and libraries go
     PluginHost_Teardown                       everything goes; PluginHost_Startup may follow
   The host's main thread is the thread that called PluginHost_Startup; it must own the view and
   the main window it passes. Functions marked "any thread" may be called from any thread between
   the return of PluginHost_Startup and the call of PluginHost_Teardown; during either they are
   refused. A call on a thread its comment does not allow is refused: PLUGINHOST_NOTSUCCESSFUL (or
   the empty result it names) and the reason in PluginHost_GetCallError; nothing of it is done.

   Start-up works on a thread in any COM apartment (an OLE application's main thread is in a
   single-threaded one): the framework reads its XML on a thread of its own in the multithreaded
   apartment and leaves the calling thread's COM state as it found it. Start-up makes the
   executable's folder the current directory (plugins.xml, or the file named with
   PluginHost_SetConfigurationFile, is read there), then the plug-in folder, and leaves it so,
   unless PluginHost_SetRestoreCurrentDirectory asked for the host's own back.

   Why a call failed: PluginHost_GetCallError gives the reason for the failure of the calling
   thread's last call of this interface (the framework's text where it set one, else one of the
   interface's own: an unknown id, no view, not started, the wrong thread ...), and an empty
   string after a success, in the language of the framework's other texts (English, German).
   PluginHost_GetLastError is the process-wide last error of the framework's C++ interface, which
   any thread's failure may replace and a success leaves as it was.

   Strings are UTF-16 on every system, so that a host sees the same text units as the system's
   wide functions on Windows; PluginHostChar is wchar_t there and a 16-bit unsigned integer
   elsewhere (whose wchar_t has 32 bits). Strings passed in end with a zero. A string comes out
   through a buffer of the caller's: pass the buffer and its size in characters; the result is
   the string's length without the terminating zero. A buffer that is too small gets as much as
   fits and a terminating zero, so a result >= size means that size result + 1 is needed; a null
   buffer or a size of 0 only asks for the length. Nothing that comes out is the caller's to free.

   Result codes are those of the framework's C++ interface (PLUGINHOST_SUCCESSFUL ...).

   The registered messages a host's windows receive (each id is RegisterWindowMessageW of the
   name given, the same in every module, PLUGINHOST_MSG_... below; "posted" means PostMessageW,
   "sent" SendMessageW):
     main window  "UWM_MGRTOAPPWIN_REBOOT_MSG"       posted, wParam 0, lParam 0: a plug-in's
                  restart request was granted; restarting the computer is the host's own affair.
     main window  "UWM_MGRTOAPPWIN_SHUTDOWN_MSG"     posted, 0, 0: a shutdown request was granted,
                  after the plug-in was stopped.
     main window  WM_CLOSE                           posted, 0, 0: an exit request was granted,
                  after the plug-in was stopped; close the application (PluginHost_Teardown).
     main window  WM_SETICON                         sent, ICON_SMALL, the icon: a plug-in gave the
                  application an icon; show it (DefWindowProcW stores it). The framework keeps the
                  icon until teardown and leaves the last one sent to the window afterwards.
     main window  "UWM_PLGWNDTOAPP_DISABLECLOSE_MSG" sent by the plug-in's thread, 0, 0: the
                  plug-in has started; the application should not close while it runs. Return
                  quickly: that thread waits.
     main window  "UWM_PLGWNDTOAPP_ENABLECLOSE_MSG"  sent, 0, 0: it has stopped; closing is fine.
                  (These two go to the window that the plug-in's thread names as its main
                  window, and to the main window given at start-up when it names none.)
     view         "UWM_PLGWNDTOAPP_UPDCAPTION_MSG"   from a plug-in's window to its parent, the
                  view: the plug-in's page caption or output changed; wParam and lParam are the
                  plug-in's own convention. The samples send it (SendMessageW) with wParam 0 and
                  lParam their output window, or wParam 1 and lParam their caption window: the
                  text is that window's (GetWindowTextW), current while the message is handled.
     view         each of PluginHost_GetLoadedPluginMessage's messages: what the plug-in declared
                  as its own (the samples post progress: wParam steps done, lParam steps in all).
   A main window that is not given at start-up is found as the framework's C++ interface finds
   it; without one, a granted request leaves text 121 as the last error. */

#include "FrameworkExport.h"
#include "PluginFrameworkVersion.h"

#include <stddef.h>

#if defined(_WIN32)
/* The includer's choice of WIN32_LEAN_AND_MEAN and UNICODE stands: only HWND, HICON, UINT and
   WCHAR are used, which every form of <windows.h> declares. */
#include <windows.h>
typedef WCHAR PluginHostChar;
#else
/* The framework's own handle types (Platform/Types.h declares the same), so that a C++ file may
   include both. */
struct HWND__;
typedef struct HWND__* HWND;
struct HICON__;
typedef struct HICON__* HICON;
typedef unsigned int UINT;
typedef unsigned short PluginHostChar;
#endif

/* Result codes: 0 is success, negative values are failures. */
#define PLUGINHOST_SUCCESSFUL 0
#define PLUGINHOST_NOTSUCCESSFUL (-1)
#define PLUGINHOST_DLLMISSING (-2)        /* a library listed for the plug-in failed to load */
#define PLUGINHOST_PLUGINNOTCREATED (-3)  /* reserved for plug-ins and hosts */
#define PLUGINHOST_DONOTLOADPLUGINUI (-4) /* a force-loaded plug-in kept without thread and window */

/* PluginHost_GetPluginFlags: what the plug-in's descriptor and the configuration say. */
#define PLUGINHOST_FORCELOAD 0x0001
#define PLUGINHOST_STAYLOADED 0x0002
#define PLUGINHOST_CAPTIONONFIRSTPAGEONLY 0x0004
/* The permissions: the attribute of the plug-in's entry in plugins.xml that grants each, with
   exactly the value "yes". */
#define PLUGINHOST_MAYRESTART 0x0010  /* canreboot="yes": its restart requests are granted */
#define PLUGINHOST_MAYEXIT 0x0020     /* canexitapp="yes": its application-exit requests are granted */
#define PLUGINHOST_MAYSHUTDOWN 0x0040 /* canshutdown="yes": its shutdown requests are granted */

/* The names of the registered messages (see above), for RegisterWindowMessageW; the _A forms,
   for RegisterWindowMessageA, give the same ids. */
#define PLUGINHOST_MSG_REBOOT L"UWM_MGRTOAPPWIN_REBOOT_MSG"
#define PLUGINHOST_MSG_REBOOT_A "UWM_MGRTOAPPWIN_REBOOT_MSG"
#define PLUGINHOST_MSG_SHUTDOWN L"UWM_MGRTOAPPWIN_SHUTDOWN_MSG"
#define PLUGINHOST_MSG_SHUTDOWN_A "UWM_MGRTOAPPWIN_SHUTDOWN_MSG"
#define PLUGINHOST_MSG_DISABLECLOSE L"UWM_PLGWNDTOAPP_DISABLECLOSE_MSG"
#define PLUGINHOST_MSG_DISABLECLOSE_A "UWM_PLGWNDTOAPP_DISABLECLOSE_MSG"
#define PLUGINHOST_MSG_ENABLECLOSE L"UWM_PLGWNDTOAPP_ENABLECLOSE_MSG"
#define PLUGINHOST_MSG_ENABLECLOSE_A "UWM_PLGWNDTOAPP_ENABLECLOSE_MSG"
#define PLUGINHOST_MSG_UPDCAPTION L"UWM_PLGWNDTOAPP_UPDCAPTION_MSG"
#define PLUGINHOST_MSG_UPDCAPTION_A "UWM_PLGWNDTOAPP_UPDCAPTION_MSG"

/* PluginHost_GetPrerequisiteCount, ..._GetPrerequisiteId: which list. */
#define PLUGINHOST_REQUIRED 1
#define PLUGINHOST_RECOMMENDED 2

/* PluginHost_GetDiscoveryOutcome: what discovery decided about a descriptor. */
#define PLUGINHOST_OUTCOME_REGISTERED 0            /* registered under its id */
#define PLUGINHOST_OUTCOME_UNREADABLE 1            /* not loadable or not well-formed XML */
#define PLUGINHOST_OUTCOME_NOID 2                  /* no "plugin" element with a non-empty "id" */
#define PLUGINHOST_OUTCOME_DUPLICATEID 3           /* an earlier file registered the same id */
#define PLUGINHOST_OUTCOME_INACTIVEDESCRIPTOR 4    /* "active" of the descriptor is not "yes" */
#define PLUGINHOST_OUTCOME_INACTIVECONFIGURATION 5 /* "plugins.xml" does not mark the id active */
#define PLUGINHOST_OUTCOME_NOLIBRARY 6             /* the descriptor names no library */
#define PLUGINHOST_OUTCOME_REJECTED 7              /* a library is missing, too large, does not
                                                      load, or gives the plug-in no name */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- start-up and teardown ---- */

/* The settings of the next start-up, each kept until it is set again. PLUGINHOST_SUCCESSFUL, or
   PLUGINHOST_NOTSUCCESSFUL while the framework runs (between PluginHost_Startup and
   PluginHost_Teardown). Before PluginHost_Startup, on the thread that will call it. */
/* Discovery searches folder (relative: to the executable's folder) instead of the one
   plugins.xml names; null or empty for that one again. A folder named here that does not exist,
   is no folder or holds no descriptor makes start-up fail with that reason; no other folder is
   searched instead. */
PLUGINFRAMEWORK_API int PluginHost_SetPluginFolder(const PluginHostChar* folder);
/* Start-up reads path (relative: to the executable's folder) instead of plugins.xml beside the
   executable; relative paths inside it stay relative to the executable's folder. Null or empty
   for plugins.xml again. */
PLUGINFRAMEWORK_API int PluginHost_SetConfigurationFile(const PluginHostChar* path);
/* Nonzero: start-up gives the current directory back as it found it when it returns, and
   plug-ins are loaded by the full paths of their libraries. 0 (the default): start-up leaves the
   plug-in folder the current directory. */
PLUGINFRAMEWORK_API int PluginHost_SetRestoreCurrentDirectory(int restore);

/* Nonzero (the default) lets the framework read and load only files that nobody but the host's
   user and the system's administrators could have changed (PluginManager::SetFileOwnershipCheck
   says which); 0 turns that off, for development only. */
PLUGINFRAMEWORK_API int PluginHost_SetFileOwnershipCheck(int enabled);

/* Starts the framework: view is the window plug-ins make their windows in (force-loaded ones
   too), mainWindow the window of the system requests (see above); either may be null (without a
   view a plug-in cannot be loaded), and each must be the calling thread's. PLUGINHOST_SUCCESSFUL,
   or PLUGINHOST_NOTSUCCESSFUL with the reason in PluginHost_GetStartupError (and
   PluginHost_GetCallError); NOTSUCCESSFUL too when the framework runs already, or when another
   thread started it, which leave the start-up error as it is. After a failure the report and the
   error stay until PluginHost_Teardown, which must follow before a new start-up. Host's main
   thread: the thread that calls it becomes that. */
PLUGINFRAMEWORK_API int PluginHost_Startup(HWND view, HWND mainWindow);

/* Unloads the loaded plug-in, ends the framework's threads and frees the registry.
   PLUGINHOST_SUCCESSFUL; also when the framework does not run, which does nothing. Host's main
   thread. */
PLUGINFRAMEWORK_API int PluginHost_Teardown(void);

/* Why the last start-up failed (the view that is no window, the plug-in folder, COM ...); empty
   after a successful one and after PluginHost_Teardown. Any thread, at any time. */
PLUGINFRAMEWORK_API size_t PluginHost_GetStartupError(PluginHostChar* buffer, size_t size);
/* The system's result (an HRESULT) when start-up could not enter COM's multithreaded apartment
   on the framework's thread, 0 otherwise. Any thread; also after a failed start-up. */
PLUGINFRAMEWORK_API long PluginHost_GetStartupResult(void);

/* The text of the framework's most recent failure that set one, on any thread. Any thread, at
   any time. */
PLUGINFRAMEWORK_API size_t PluginHost_GetLastError(PluginHostChar* buffer, size_t size);
/* Why the calling thread's last call of this interface failed (the functions above and below
   but the ..._GetStartupError, ..._GetStartupResult, ..._GetLastError and this); empty when it
   succeeded. Any thread, at any time. */
PLUGINFRAMEWORK_API size_t PluginHost_GetCallError(PluginHostChar* buffer, size_t size);

/* ---- the registry, in the configured order ---- */

/* Each of these fails (an empty string, -1, null or 0, and the reason in PluginHost_GetCallError)
   for an unknown id, list or index, and when the framework does not run. */
/* The number of registered plug-ins; 0 when the framework does not run. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_GetPluginCount(void);
/* The id of the plug-in at index (from 0) in the configured order; an index out of range gives
   an empty string. Any thread. */
PLUGINFRAMEWORK_API size_t PluginHost_GetPluginId(int index, PluginHostChar* buffer, size_t size);
/* The plug-in's texts; an unknown id gives an empty string. Any thread. */
PLUGINFRAMEWORK_API size_t PluginHost_GetPluginName(const PluginHostChar* id, PluginHostChar* buffer, size_t size);
PLUGINFRAMEWORK_API size_t PluginHost_GetPluginDescription(const PluginHostChar* id, PluginHostChar* buffer,
                                                           size_t size);
PLUGINFRAMEWORK_API size_t PluginHost_GetPluginCaption(const PluginHostChar* id, PluginHostChar* buffer,
                                                       size_t size);
/* The plug-in's icon, null for none or an unknown id. The framework's until teardown: copy it
   (CopyIcon) to keep it longer. Any thread. */
PLUGINFRAMEWORK_API HICON PluginHost_GetPluginIcon(const PluginHostChar* id);
/* PLUGINHOST_FORCELOAD ... PLUGINHOST_MAYSHUTDOWN combined; -1 for an unknown id. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_GetPluginFlags(const PluginHostChar* id);
/* The plug-ins that id requires (list PLUGINHOST_REQUIRED) or recommends
   (PLUGINHOST_RECOMMENDED), prerequisites of prerequisites included; 0 and an empty string for
   an unknown id, list or index. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_GetPrerequisiteCount(const PluginHostChar* id, int list);
PLUGINFRAMEWORK_API size_t PluginHost_GetPrerequisiteId(const PluginHostChar* id, int list, int index,
                                                        PluginHostChar* buffer, size_t size);

/* ---- the loaded plug-in ---- */

/* Loads id into the view given at start-up, unloading the plug-in loaded before. A result code,
   the reason of a failure in PluginHost_GetCallError. An id that no registered plug-in has
   (unknown, empty, inactive), a start-up without a view and a framework that does not run are
   refused with PLUGINHOST_NOTSUCCESSFUL before anything is unloaded. Host's main thread. */
PLUGINFRAMEWORK_API int PluginHost_LoadPlugin(const PluginHostChar* id);
/* Unloads the loaded plug-in; nothing when none is. PLUGINHOST_SUCCESSFUL, or
   PLUGINHOST_NOTSUCCESSFUL when the framework does not run. Host's main thread. */
PLUGINFRAMEWORK_API int PluginHost_UnloadPlugin(void);
/* Posts start (with parameter as its wParam) or stop to the loaded plug-in's thread, as the
   plug-in's own requests do. PLUGINHOST_NOTSUCCESSFUL when nothing is loaded, and when 16 starts
   and stops wait for the plug-in's thread already (a host posting faster than the plug-in
   serves): text 300, the refusal, is then the last error and the call's reason. Those still
   waiting when an unload begins are dropped, so the unload waits for none of them. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_StartPlugin(unsigned int parameter);
PLUGINFRAMEWORK_API int PluginHost_StopPlugin(void);

/* 1 when a plug-in is loaded (and no unload runs), 0 otherwise. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_IsPluginLoaded(void);
/* 1 when the loaded plug-in has started and not stopped, 0 otherwise. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_IsPluginRunning(void);
/* The loaded plug-in's id; empty when none is loaded. Any thread. */
PLUGINFRAMEWORK_API size_t PluginHost_GetLoadedPluginId(PluginHostChar* buffer, size_t size);
/* The loaded plug-in's window (a child of the view); null when none. Any thread. */
PLUGINFRAMEWORK_API HWND PluginHost_GetLoadedPluginWindow(void);
/* The messages the loaded plug-in declared as its own, which its window posts to the view, in
   ascending order; 0 for an index out of range. Any thread. */
PLUGINFRAMEWORK_API int PluginHost_GetLoadedPluginMessageCount(void);
PLUGINFRAMEWORK_API UINT PluginHost_GetLoadedPluginMessage(int index);

/* ---- what discovery decided, per descriptor in the order examined ---- */

/* The number of descriptors examined; 0 before start-up. Any thread; also after a failed
   start-up. The same for the functions below, whose index out of range gives an empty string,
   -1 or 0. */
PLUGINFRAMEWORK_API int PluginHost_GetDiscoveryCount(void);
/* The descriptor's file name in the plug-in folder. */
PLUGINFRAMEWORK_API size_t PluginHost_GetDiscoveryFile(int index, PluginHostChar* buffer, size_t size);
/* The id read from it; empty when none was. */
PLUGINFRAMEWORK_API size_t PluginHost_GetDiscoveryId(int index, PluginHostChar* buffer, size_t size);
/* PLUGINHOST_OUTCOME_...; -1 for an index out of range. */
PLUGINFRAMEWORK_API int PluginHost_GetDiscoveryOutcome(int index);
/* The framework's text for the outcome, where it set one. */
PLUGINFRAMEWORK_API size_t PluginHost_GetDiscoveryText(int index, PluginHostChar* buffer, size_t size);
/* PLUGINHOST_OUTCOME_UNREADABLE: the XML parser's reason, and its line and column (from 1; 0
   when the problem has no position). line and column may be null. */
PLUGINFRAMEWORK_API size_t PluginHost_GetDiscoveryXmlReason(int index, PluginHostChar* buffer, size_t size);
PLUGINFRAMEWORK_API void PluginHost_GetDiscoveryXmlPosition(int index, long* line, long* column);

/* The framework's version, interface version and build key: PluginFrameworkVersion,
   PluginFrameworkInterfaceVersion and PluginFrameworkBuildKey of PluginFrameworkVersion.h. */

#ifdef __cplusplus
}
#endif

#endif
