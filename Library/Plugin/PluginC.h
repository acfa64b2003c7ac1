#ifndef PLUGINFRAMEWORK_PLUGINC_H
#define PLUGINFRAMEWORK_PLUGINC_H
/* The C plug-in interface: a plug-in library built by any compiler, or in any language that can
   export a C function, links nothing of the framework's. It exports one undecorated function,
   PluginFrameworkEntry (PLUGINC_ENTRY below), which the framework calls with its own table of
   functions (PluginCFramework) and which fills the plug-in's table of callbacks (PluginCPlugin).
   Everything the plug-in asks of the framework goes through the table it was handed. C89 and C++.

   A plug-in object's life, as the framework drives it:
     the entry              called for every object the framework makes of the library: when
                            discovery probes it (no thread, no window: OnEnd follows at once),
                            when it is loaded, and when another plug-in reads its strings
     OnForceLoad            during force loading, before the thread exists (host's main thread)
     OnThreadStart          the plug-in's own thread has begun its message loop
     CreatePluginWindow     the window in the host's view (host's main thread)
     OnStart / OnStop       the manager's start (with its parameter) and stop (plug-in's thread)
     OnThreadMessage        a message posted to the plug-in's thread that is not the framework's
     OnThreadEnd            the loop has ended; a plug-in still started is stopped right after
     OnEnd                  the object goes; its jobs have ended, its handle is stale from here
   Every callback gets the context the entry stored in the table.

   Versions and sizes. Both tables start with their size in bytes and the interface version
   (PLUGINC_VERSION), and later versions only add fields at their end. The framework hands the
   plug-in's table with size set to the room it has and everything else zero; the entry writes
   the fields (a plug-in built against a later header writes only the fields that fit,
   PLUGINC_FITS), then sets size to sizeof its own PluginCPlugin and version to PLUGINC_VERSION.
   The framework refuses a table whose size is 0, smaller than its version needs, of a later
   version than its own, or without a required callback; a larger one is accepted and the part
   it does not know is ignored. A plug-in calls a framework function added after version 1 only
   when PLUGINC_FITS(framework, Function).

   Threads. Each function below says where it may be called. "Any thread" means any thread while
   the handle is live: from the entry's start to OnEnd's return. A call from a thread the function
   does not allow gives PLUGINC_WRONGTHREAD, one with a handle that is not live (after OnEnd, of
   another process's object, or made up) PLUGINC_BADHANDLE: never a crash and never half done.
   Requests of an object that is not the loaded plug-in (in the entry, before the load has bound
   it, and discovery's probe) give PLUGINC_NOTBOUND.

   Strings are UTF-16 on every system (PluginCChar: WCHAR on Windows, a 16-bit unsigned integer
   elsewhere), as the C host interface has them (PluginHost.h). Strings passed in end with a zero.
   A string comes out in a buffer of the caller's: the buffer and its size in characters; *length
   gets the string's length without the terminating zero. A buffer that is too small gets as much
   as fits and a terminating zero, so *length >= size means that *length + 1 are needed; a null
   buffer or a size of 0 only asks for the length. Nothing allocated crosses the boundary:
   whatever the framework makes (jobs, icons, windows of its table) it frees, at the latest when
   the object ends.

   Windows. On Windows a plug-in may make its window with the system's own calls
   (CreateWindowExW, a window class of its own) in CreatePluginWindow; the window must destroy
   itself on the registered message "UWM_MGRTOPLGWND_DESTROY_MSG" (PLUGINC_MSG_DESTROY). The
   table's window functions (WindowCreate ...) are there for systems where windows are the
   framework's Platform layer's, which a plug-in does not link (Linux: message targets that draw
   nothing), and work on Windows too (real windows that paint), so one source serves both.

   Layout: fixed-size integer types, data and function pointers only, natural alignment with no
   packing pragma; the two 32-bit fields at the start keep every pointer on its natural boundary,
   so no compiler inserts padding. Every function pointer has the calling convention PLUGINC_CALL
   (__cdecl on Windows, which x64 has as its one convention; the platform's C convention
   elsewhere). */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* The includer's choice of WIN32_LEAN_AND_MEAN and UNICODE stands: only HWND, HICON and WCHAR
   are used. */
#include <windows.h>
typedef WCHAR PluginCChar;
typedef HWND PluginCWindow;
typedef HICON PluginCIcon;
#define PLUGINC_CALL __cdecl
#define PLUGINC_EXPORT_ATTRIBUTE __declspec(dllexport)
#else
/* The same types as the framework's Platform layer's HWND and HICON, so that a C++ file may
   include both. */
struct HWND__;
struct HICON__;
typedef struct HWND__* PluginCWindow;
typedef struct HICON__* PluginCIcon;
typedef uint16_t PluginCChar;
#define PLUGINC_CALL
#if defined(__GNUC__) || defined(__clang__)
#define PLUGINC_EXPORT_ATTRIBUTE __attribute__((visibility("default")))
#else
#define PLUGINC_EXPORT_ATTRIBUTE
#endif
#endif

#ifdef __cplusplus
#define PLUGINC_LINKAGE extern "C"
#else
#define PLUGINC_LINKAGE
#endif

/* The interface version of this header. */
#define PLUGINC_VERSION 1u

/* The framework's objects, as opaque handles. */
typedef struct PluginCObject_* PluginCHandle;
typedef struct PluginCJob_* PluginCJobHandle;

/* ---- result codes: 0 success, negative failure ---- */
/* The framework's own (ErrorLibrary, PluginHost.h). */
#define PLUGINC_SUCCESSFUL 0
#define PLUGINC_NOTSUCCESSFUL (-1)
#define PLUGINC_DLLMISSING (-2)
#define PLUGINC_PLUGINNOTCREATED (-3)
#define PLUGINC_DONOTLOADPLUGINUI (-4) /* OnForceLoad: keep the plug-in without thread and window */
/* The refusals of this interface. */
#define PLUGINC_BADHANDLE (-100)   /* not a live handle: after OnEnd, forged, or null */
#define PLUGINC_WRONGTHREAD (-101) /* called from a thread the function does not allow */
#define PLUGINC_NOTBOUND (-102)    /* the object is not the loaded plug-in (yet) */
#define PLUGINC_BADARGUMENT (-103) /* a null pointer where one is needed, a value out of range */
#define PLUGINC_WRONGTIME (-104)   /* not at this point of the object's life (see the function) */

/* ---- status values (AbstractPlugin's) ---- */
#define PLUGINC_LOADED 1
#define PLUGINC_STARTED 2
#define PLUGINC_STOPPED 4
#define PLUGINC_NOTRESPONSIVE 8
#define PLUGINC_LOADEDNOTRESPONSIVE 9 /* an object whose thread ends so is unloaded */

/* ---- the framework's registered messages, for GetMessageId ---- */
#define PLUGINC_MSG_DESTROY 11       /* "UWM_MGRTOPLGWND_DESTROY_MSG": sent to the plug-in's window */
#define PLUGINC_MSG_UPDCAPTION 12    /* "UWM_PLGWNDTOAPP_UPDCAPTION_MSG": posted to the view */
#define PLUGINC_MSG_ENABLECLOSE 13   /* "UWM_PLGWNDTOAPP_ENABLECLOSE_MSG" */
#define PLUGINC_MSG_DISABLECLOSE 14  /* "UWM_PLGWNDTOAPP_DISABLECLOSE_MSG" */
/* The host's view learns of a changed output or caption from PLUGINC_MSG_UPDCAPTION with wParam
   PLUGINC_SHOW_OUTPUT (lParam: the window whose text is the output) or PLUGINC_SHOW_CAPTION
   (lParam: the window whose text is the caption). */
#define PLUGINC_SHOW_OUTPUT 0
#define PLUGINC_SHOW_CAPTION 1
/* (Send the note, WindowSend, so that the host reads each text before the next change.) */

/* The system's message numbers a window procedure of the table sees (the same on every system). */
#define PLUGINC_WM_CREATE 0x0001u
#define PLUGINC_WM_NCDESTROY 0x0082u /* the window's last message: free what it holds */

/* A window procedure of WindowCreate, on the thread that owns the window (the one that created
   it). Set *handled to 1 and return the result, or leave it 0 for the system's default handling.
   The destroy message (PLUGINC_MSG_DESTROY) destroys the window after the procedure has seen it,
   whatever it answers; PLUGINC_WM_NCDESTROY comes last. */
typedef intptr_t(PLUGINC_CALL* PluginCWindowProc)(void* context, PluginCWindow window, uint32_t message,
                                                  uintptr_t wParam, intptr_t lParam, int32_t* handled);

/* A worker job's body, on the job's worker thread: a result code, PLUGINC_SUCCESSFUL when the job
   succeeded; any other result is shown to the user in the framework's warning box (on that
   thread) and the job's result. A body that polls JobIsAbortRequested returns soon after it says
   1. */
typedef int32_t(PLUGINC_CALL* PluginCJobBody)(void* context, PluginCJobHandle job);

/* ---- the framework's table, handed to the entry; valid while the library is loaded ---- */
typedef struct PluginCFramework {
  uint32_t size;    /* sizeof the framework's PluginCFramework */
  uint32_t version; /* the framework's PLUGINC_VERSION */

  /* -- the object -- */
  /* Any thread. */
  int32_t(PLUGINC_CALL* GetStatus)(PluginCHandle self, int32_t* status);
  int32_t(PLUGINC_CALL* SetStatus)(PluginCHandle self, int32_t status);
  /* The plug-in's id (empty for discovery's probe). Any thread. */
  int32_t(PLUGINC_CALL* GetId)(PluginCHandle self, PluginCChar* buffer, uint32_t size, uint32_t* length);
  /* Declares message as the plug-in's own (the host learns it from GetLoadedPluginMessages).
     Only in the entry, on its thread: PLUGINC_WRONGTIME afterwards, PLUGINC_WRONGTHREAD from
     another thread. */
  int32_t(PLUGINC_CALL* AddMessage)(PluginCHandle self, uint32_t message);
  /* The declared messages in ascending order: as many as fit into buffer (size entries), *count
     gets how many there are. Any thread. */
  int32_t(PLUGINC_CALL* GetDeclaredMessages)(PluginCHandle self, uint32_t* buffer, uint32_t size, uint32_t* count);
  /* The framework's last error (empty before the plug-in is loaded). Any thread. */
  int32_t(PLUGINC_CALL* GetLastPluginError)(PluginCHandle self, PluginCChar* buffer, uint32_t size,
                                            uint32_t* length);
  /* String id of the library-th of the plug-in's libraries in name order (0: the first; one past
     the last reads the last). An empty string when there is none. Any thread. */
  int32_t(PLUGINC_CALL* GetStringResource)(PluginCHandle self, int32_t library, uint32_t id, PluginCChar* buffer,
                                           uint32_t size, uint32_t* length);
  /* Icon id of the plug-in's own library at size pixels. The framework frees it when the object
     ends; null with PLUGINC_NOTSUCCESSFUL when there is none. Any thread. */
  int32_t(PLUGINC_CALL* LoadPluginIcon)(PluginCHandle self, uint32_t id, int32_t size, PluginCIcon* icon);
  /* The id of the framework's registered message which (PLUGINC_MSG_...), or of the plug-in's own
     registered name. The same id as RegisterWindowMessageW gives in every module. Any thread. */
  int32_t(PLUGINC_CALL* GetMessageId)(PluginCHandle self, uint32_t which, uint32_t* id);
  int32_t(PLUGINC_CALL* RegisterMessage)(PluginCHandle self, const PluginCChar* name, uint32_t* id);

  /* -- requests to the manager: posted, never answered (a refusal leaves its text as the last
     error); the manager checks that they come from the loaded plug-in and what its record
     permits. Any thread; PLUGINC_NOTBOUND for an object that is not loaded. -- */
  int32_t(PLUGINC_CALL* RequestStart)(PluginCHandle self, uintptr_t parameter);
  int32_t(PLUGINC_CALL* RequestStop)(PluginCHandle self);
  /* exitApp 1: the application is asked to end too (always so for a stay-loaded plug-in). */
  int32_t(PLUGINC_CALL* RequestUnload)(PluginCHandle self, int32_t exitApp);
  int32_t(PLUGINC_CALL* RequestRestart)(PluginCHandle self);
  int32_t(PLUGINC_CALL* RequestExitApp)(PluginCHandle self);
  int32_t(PLUGINC_CALL* RequestShutdown)(PluginCHandle self);
  /* The icon stays the plug-in's (or the framework's, from LoadPluginIcon) to free. */
  int32_t(PLUGINC_CALL* RequestChangeApplicationIcon)(PluginCHandle self, PluginCIcon icon);

  /* -- the plug-in's thread -- */
  /* Posts message to the plug-in's own thread, where OnThreadMessage gets it. Any thread;
     PLUGINC_WRONGTIME before the thread runs. */
  int32_t(PLUGINC_CALL* PostToPluginThread)(PluginCHandle self, uint32_t message, uintptr_t wParam,
                                            intptr_t lParam);
  /* Ends the plug-in's message loop (OnThreadEnd follows; in PLUGINC_LOADEDNOTRESPONSIVE the
     plug-in is then unloaded). The plug-in's thread only. */
  int32_t(PLUGINC_CALL* EndPluginThread)(PluginCHandle self);

  /* -- windows of the table (see above) -- */
  /* A child window of parent (a window the framework knows: the view, or one of the table) with
     text, whose messages go to proc (may be null) with context; hidden until WindowShow, so that
     the host draws its text, as for a plug-in whose window draws nothing. The host's main thread, from
     CreatePluginWindow on, a window procedure of the table included: PLUGINC_WRONGTIME before
     CreatePluginWindow, PLUGINC_WRONGTHREAD on another thread. */
  int32_t(PLUGINC_CALL* WindowCreate)(PluginCHandle self, PluginCWindow parent, const PluginCChar* text,
                                      PluginCWindowProc proc, void* context, PluginCWindow* window);
  /* A window of WindowCreate, on the thread that owns it (PLUGINC_WRONGTHREAD elsewhere). */
  int32_t(PLUGINC_CALL* WindowDestroy)(PluginCHandle self, PluginCWindow window);
  /* Any window; any thread. PLUGINC_BADARGUMENT for a handle that is no window. */
  int32_t(PLUGINC_CALL* WindowSetText)(PluginCHandle self, PluginCWindow window, const PluginCChar* text);
  int32_t(PLUGINC_CALL* WindowGetText)(PluginCHandle self, PluginCWindow window, PluginCChar* buffer, uint32_t size,
                                       uint32_t* length);
  int32_t(PLUGINC_CALL* WindowGetParent)(PluginCHandle self, PluginCWindow window, PluginCWindow* parent);
  /* What the window shows has changed: on Windows it is painted again (WM_PAINT follows);
     where windows draw nothing it only checks the window. */
  int32_t(PLUGINC_CALL* WindowRepaint)(PluginCHandle self, PluginCWindow window);
  /* PostMessageW to any window (the view, say); never waits. */
  int32_t(PLUGINC_CALL* WindowPost)(PluginCHandle self, PluginCWindow window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);

  /* -- worker jobs (the framework's CThreadJob): the framework owns the job; the plug-in ends
     it with JobDestroy, or the object's end does -- */
  /* A job that runs body with context on a worker thread of its own when begun. Any thread. */
  int32_t(PLUGINC_CALL* JobCreate)(PluginCHandle self, PluginCJobBody body, void* context, PluginCJobHandle* job);
  /* Starts the job; its progress goes to progressWindow as progressMessage (none when either is
     0). Any thread but the job's own; PLUGINC_WRONGTIME while the job runs. */
  int32_t(PLUGINC_CALL* JobBegin)(PluginCHandle self, PluginCJobHandle job, PluginCWindow progressWindow,
                                  uint32_t progressMessage);
  /* Posts the progress message with wParam and lParam; never waits. The job's worker thread only. */
  int32_t(PLUGINC_CALL* JobProgress)(PluginCHandle self, PluginCJobHandle job, uint32_t wParam, int32_t lParam);
  /* Any thread. */
  int32_t(PLUGINC_CALL* JobSetAbort)(PluginCHandle self, PluginCJobHandle job, int32_t abort);
  int32_t(PLUGINC_CALL* JobIsAbortRequested)(PluginCHandle self, PluginCJobHandle job, int32_t* abort);
  /* 1 while the body runs. Any thread. */
  int32_t(PLUGINC_CALL* JobIsRunning)(PluginCHandle self, PluginCJobHandle job, int32_t* running);
  /* The last run's result (PLUGINC_SUCCESSFUL before the first). Any thread. */
  int32_t(PLUGINC_CALL* JobGetResult)(PluginCHandle self, PluginCJobHandle job, int32_t* result);
  /* Asks a running job to stop and waits until its thread has ended (serving messages sent to
     the caller meanwhile); at once when it does not run. Any thread but the job's own, where it
     only asks. */
  int32_t(PLUGINC_CALL* JobShutdown)(PluginCHandle self, PluginCJobHandle job);
  /* JobShutdown, then the job is gone and its handle stale. Any thread but the job's own. */
  int32_t(PLUGINC_CALL* JobDestroy)(PluginCHandle self, PluginCJobHandle job);

  /* -- failures -- */
  /* A callback failed in a way its result cannot say (the C++ layer's caught exception): the
     framework's last error becomes its text naming the library, callback and what. Any thread. */
  int32_t(PLUGINC_CALL* ReportCallbackFailure)(PluginCHandle self, const PluginCChar* callback,
                                               const PluginCChar* what);

  /* -- added after the first form of version 1, at the end, so its layout stays a prefix -- */
  /* Names window (null: none) as the main window of the plug-in's thread: the framework sends it
     PLUGINC_MSG_DISABLECLOSE after each start and PLUGINC_MSG_ENABLECLOSE before each stop ends.
     A window the framework knows (the host's, or one of the table). The plug-in's thread only. */
  int32_t(PLUGINC_CALL* SetThreadMainWindow)(PluginCHandle self, PluginCWindow window);
  /* The main window of the host's application object; null when it has none. Any thread. */
  int32_t(PLUGINC_CALL* GetApplicationMainWindow)(PluginCHandle self, PluginCWindow* window);
  /* SendMessageW to any window: waits until the window's thread has handled it, serving what is
     sent to the caller meanwhile; *result (may be null) gets the window's answer. A note to the
     view that names a window is sent, so the host reads the text it is about before it changes. */
  int32_t(PLUGINC_CALL* WindowSend)(PluginCHandle self, PluginCWindow window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam, intptr_t* result);
  /* Shows (show 1) or hides (0) a window of the table, which then paints itself on Windows;
     where windows draw nothing it only checks the window. Any thread. */
  int32_t(PLUGINC_CALL* WindowShow)(PluginCHandle self, PluginCWindow window, int32_t show);
} PluginCFramework;

/* ---- the plug-in's table, filled by the entry ---- */
typedef struct PluginCPlugin {
  uint32_t size;    /* in: the room the framework has; out: sizeof the plug-in's PluginCPlugin */
  uint32_t version; /* in: the framework's version; out: the plug-in's PLUGINC_VERSION */
  void* context;    /* the plug-in's own, passed to every callback */

  /* Required. The plug-in's thread: the manager's start with its parameter (the status is
     PLUGINC_STARTED already), its stop (the status becomes PLUGINC_STOPPED after it returns). */
  void(PLUGINC_CALL* OnStart)(void* context, uintptr_t parameter);
  void(PLUGINC_CALL* OnStop)(void* context);
  /* Required. The object goes (the thread that unloads or probes it); free the context. */
  void(PLUGINC_CALL* OnEnd)(void* context);

  /* Optional (null: the default). */
  /* Host's main thread, during force loading: PLUGINC_SUCCESSFUL, or PLUGINC_DONOTLOADPLUGINUI to
     be kept without thread and window (for a stay-loaded plug-in). Default: SUCCESSFUL. */
  int32_t(PLUGINC_CALL* OnForceLoad)(void* context);
  /* Host's main thread: makes the window in parent and gives its handle in *window (may stay
     null: no window). A result other than PLUGINC_SUCCESSFUL fails the load with that code.
     Default: no window. */
  int32_t(PLUGINC_CALL* CreatePluginWindow)(void* context, PluginCWindow parent, PluginCWindow* window);
  /* The plug-in's thread, as its loop begins and as it has ended (before a started plug-in's
     stop, and before the unload that PLUGINC_LOADEDNOTRESPONSIVE asks for). */
  void(PLUGINC_CALL* OnThreadStart)(void* context);
  void(PLUGINC_CALL* OnThreadEnd)(void* context);
  /* The plug-in's thread: a message posted to it that is not the framework's. */
  void(PLUGINC_CALL* OnThreadMessage)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
} PluginCPlugin;

/* The size a table of version 1 needs. */
#define PLUGINC_PLUGIN_SIZE_V1 (offsetof(PluginCPlugin, OnThreadMessage) + sizeof(void (*)(void)))
#define PLUGINC_FRAMEWORK_SIZE_V1 (offsetof(PluginCFramework, WindowShow) + sizeof(void (*)(void)))

/* Whether table (either kind, as handed) has room for field. */
#define PLUGINC_FITS(table, field) \
  ((size_t)((const char*)&(table)->field - (const char*)(table)) + sizeof((table)->field) <= (size_t)(table)->size)

/* The entry: fill plugin (see above) and return PLUGINC_SUCCESSFUL, or a failure code, and the
   framework makes no object (a failing entry frees what it made itself; a refused table whose
   size holds OnEnd gets OnEnd). The thread that loads the library (the host's main thread, or the
   one that runs discovery); framework and self may be kept: framework while the library is
   loaded, self until OnEnd returns. Write it as
     PLUGINC_ENTRY(framework, self, plugin) { ... }  */
#define PLUGINC_ENTRY_NAME "PluginFrameworkEntry"
typedef int32_t(PLUGINC_CALL* PluginCEntry)(const PluginCFramework* framework, PluginCHandle self,
                                            PluginCPlugin* plugin);
#define PLUGINC_ENTRY(framework, self, plugin)                                                          \
  PLUGINC_LINKAGE PLUGINC_EXPORT_ATTRIBUTE int32_t PLUGINC_CALL PluginFrameworkEntry(                   \
      const PluginCFramework* framework, PluginCHandle self, PluginCPlugin* plugin);                    \
  PLUGINC_LINKAGE PLUGINC_EXPORT_ATTRIBUTE int32_t PLUGINC_CALL PluginFrameworkEntry(                   \
      const PluginCFramework* framework, PluginCHandle self, PluginCPlugin* plugin)

#endif
