#ifndef PLUGINFRAMEWORK_TESTHOST_H
#define PLUGINFRAMEWORK_TESTHOST_H
/* What the C host test needs besides PluginHost.h, from a small C++ helper: the platform's
   windows and message loop (its window interface is C++), the library check of the test
   support, and the COM apartment. Strings are ASCII or UTF-8. The test's main thread. */

#include "PluginHost.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A window procedure of the test's: nonzero when it handled the message, 0 for the default
   handling. For "UWM_PLGWNDTOAPP_UPDCAPTION_MSG" of the sample plug-ins, text is what the
   plug-in showed (the text of the window in lParam, read as the note is handled; wParam says
   output or caption), otherwise null. */
typedef int (*TestHostProcedure)(void* context, HWND window, UINT message, uintptr_t wParam, intptr_t lParam,
                                 const char* text);

/* A window of the calling thread, a child of parent or top-level; null on failure. */
HWND TestHost_CreateWindow(HWND parent, TestHostProcedure procedure, void* context);
void TestHost_DestroyWindow(HWND window);
/* Serves the calling thread's messages until done(context) is nonzero (1) or limitMs have
   passed (0). done may be null: one round of what is queued now. */
int TestHost_PumpUntil(int (*done)(void* context), void* context, unsigned int limitMs);

UINT TestHost_RegisterMessage(const char* name);
UINT TestHost_CloseMessage(void);   /* WM_CLOSE */
UINT TestHost_SetIconMessage(void); /* WM_SETICON */
/* 1 when the sample plug-in's wParam of "UWM_PLGWNDTOAPP_UPDCAPTION_MSG" is about its caption. */
int TestHost_IsCaption(uintptr_t wParam);

int TestHost_IsLibraryMapped(const char* path);

/* The calling thread enters a single-threaded COM apartment (1 on success), as an OLE
   application's main thread does, and leaves it. */
int TestHost_EnterSingleThreadedApartment(void);
void TestHost_LeaveApartment(void);
/* The system's result for a thread that is in the other kind of apartment. */
long TestHost_ChangedModeResult(void);
/* The calling thread's apartment, asked without changing it: 1 single-threaded, 2 multithreaded,
   0 none. */
int TestHost_Apartment(void);

/* The process's current directory: made path (1 on success), and whether it is path (both taken
   as full paths). */
int TestHost_SetCurrentDirectory(const char* path);
int TestHost_IsCurrentDirectory(const char* path);
/* A new empty folder of the temporary folder, its path in buffer (1 on success); removed with
   TestHost_RemoveFolder. */
int TestHost_MakeEmptyFolder(char* buffer, size_t size);
void TestHost_RemoveFolder(const char* path);

/* 1 when text is the framework's text which (an ErrorTexts.h name without "TEXT_", such as
   "HOST_UNKNOWNID"), formatted with argument where the text takes a string (ASCII). */
int TestHost_IsText(const PluginHostChar* text, const char* which, const char* argument);

/* 1 when text is the framework's text for a granted request without a main window, for the
   plug-in named name (both as the interface gives them; ASCII names only). */
int TestHost_IsNoMainWindowText(const PluginHostChar* text, const PluginHostChar* name);

/* Copies the files of folder from into a new temporary folder that every user may write (as
   TestSupport's LetEveryoneWrite makes it) and gives its path in folder (size bytes). 1 on
   success; one such folder at a time. TestHost_RemoveOpenFolder removes it with its files. */
int TestHost_CopyToAFolderEveryoneMayWrite(const char* from, char* folder, size_t size);
void TestHost_RemoveOpenFolder(void);
/* 1 when text names the folder (UTF-8) somewhere. */
int TestHost_TextNames(const PluginHostChar* text, const char* folder);

/* Starts count threads (at most 8) that call the interface's "any thread" queries about the
   loaded plug-in over and over, and stops them again: the number of loaded ids read that are
   not one of ids. */
void TestHost_StartReaders(int count, const char* const* ids, int idCount);
long TestHost_StopReaders(void);

/* Sets the framework's last-error text, as a C++ host can. */
void TestHost_SetLastError(const char* text);

#ifdef __cplusplus
}
#endif

#endif
