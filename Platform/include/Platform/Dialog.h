#pragma once
// Message boxes. MessageBoxW hands the box to a presenter: a host with a user interface
// installs one that shows a dialog, a test one that records; the default one writes the caption
// and the text to standard error and answers IDOK (on Windows: the system's message box).

#include "Platform/Export.h"
#include "Platform/String.h"
#include "Platform/Types.h"

// On Windows the styles and answers are the system's own (<windows.h>).
#ifndef _WIN32
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
#endif  // _WIN32

#ifdef _WIN32
// Message boxes reach the presenter on Windows too; the system's own box is the default one.
// A macro, since <windows.h> declares the system's MessageBoxW: code written against that name
// (the framework's, a plug-in's) calls the platform's without knowing.
#define MessageBoxW PlatformMessageBoxW
#endif
// Shows text with caption (null caption: "Error") and returns the answer (IDOK, IDCANCEL,
// IDYES, IDNO). Blocks the calling thread until the presenter answers. Any thread.
PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

namespace Platform {

// Called on the thread that calls MessageBoxW, possibly on several threads at once.
typedef int (*MessageBoxPresenter)(HWND owner, const CString& text, const CString& caption, UINT style,
                                   void* context);

// Installs presenter with its context (null presenter: the default one) and returns the one it
// replaces, its context in *previousContext when that is not null. Any thread; a box already
// being shown finishes with the presenter it started with, so a presenter's context must stay
// valid until the boxes it is showing have returned.
PLATFORM_API MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter, void* context,
                                                        void** previousContext = nullptr);

// The default presenter: "caption: text" and a line break to standard error as UTF-8; IDOK. On
// Windows it is the system's message box, owned by owner, with the user's answer.
PLATFORM_API int DefaultMessageBoxPresenter(HWND owner, const CString& text, const CString& caption, UINT style, void* context);

}  // namespace Platform
