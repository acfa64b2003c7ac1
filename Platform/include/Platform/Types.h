#pragma once
// Basic platform types. Sizes follow the desktop platform the framework was written for:
// LONG and DWORD are 32 bits, the message parameters are pointer-sized. On Windows they are the
// system's own, from <windows.h>, so every handle of ours is a real handle.

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// Without UNICODE the system's A/W macros would rename our members differently from one
// translation unit to the next. Nothing else is asked of the includer: <windows.h> comes in
// whole or as lean as the includer defined it.
#ifndef UNICODE
#error "Platform/Types.h needs UNICODE on Windows (PluginPlatform's interface defines it)"
#endif
#include <windows.h>
#else
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef unsigned char BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef unsigned int UINT;
typedef std::int32_t HRESULT;
typedef wchar_t WCHAR;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCTSTR;
typedef wchar_t* LPTSTR;
typedef wchar_t TCHAR;
typedef void* LPVOID;

typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t INT_PTR;

// Handles are opaque. HANDLE names a kernel object (event, mutex, thread); the others name
// objects of their own kind.
typedef void* HANDLE;
typedef void* HLOCAL;
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HICON__;
typedef HICON__* HICON;

#define MAX_PATH 260

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SETICON 0x0080u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define ICON_SMALL 0
#define ICON_BIG 1

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<std::uintptr_t>(r) >> 16) == 0)

#endif  // _WIN32
