#pragma once
// Resources embedded into a module: string tables, icons and their languages. The build compiles
// a module's .rc script into a .res file and embeds it (cmake/PluginResources.cmake); the module
// then announces it to the platform when it is loaded. Lookups read exactly the module asked
// about, never one of its dependencies. Strings are loaded with CString::LoadString (String.h).
// All functions here are thread-safe.

#include "Platform/Export.h"
#include "Platform/Types.h"

#include <cstddef>

// On Windows the types, the icon calls and the thread language are the system's own.
#ifndef _WIN32
typedef WORD LANGID;

#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_DEFAULTSIZE 0x0040u

#define PRIMARYLANGID(l) (static_cast<WORD>(l) & 0x3ff)
#define SUBLANGID(l) (static_cast<WORD>(l) >> 10)

// Icon from module (null: the executable); name is MAKEINTRESOURCEW(id) or the icon's name. Picks
// the entry of the icon group that fits cx by cy best: the exact size, else the smallest
// difference in width plus height, a larger entry winning a tie, then the higher colour depth,
// then the first listed. cx or cy 0 means 32 (LR_DEFAULTSIZE: the entry's own size is kept). The
// returned icon owns a copy of its image and outlives FreeLibrary; free it with DestroyIcon.
// Only IMAGE_ICON is supported; null with a last error when there is no such icon.
PLATFORM_API HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
PLATFORM_API BOOL DestroyIcon(HICON icon);
#endif  // _WIN32

// The icon's image size in pixels.
PLATFORM_API BOOL GetIconSize(HICON icon, int* cx, int* cy);
// Copies the icon's pixels as 8-bit RGBA rows, top row first (cx * cy * 4 bytes). FALSE when the
// buffer is too small or the image cannot be decoded.
PLATFORM_API BOOL GetIconPixels(HICON icon, BYTE* rgba, std::size_t bytes);
// Writes the icon as an .ico file holding its one image as stored in the module.
PLATFORM_API BOOL SaveIconFile(HICON icon, LPCWSTR path);
// A new icon of cx by cy pixels (1 to 256 each) from 8-bit RGBA rows, top row first, as
// GetIconPixels gives them; transparent where alpha is 0. Null with a last error for a size out
// of range or no pixels. Free it with DestroyIcon.
PLATFORM_API HICON CreateIconFromPixels(int cx, int cy, const BYTE* rgba);

#ifndef _WIN32
// Language of resource lookups on the calling thread. By default the first usable setting of
// LANGUAGE, LC_ALL, LC_MESSAGES, LANG (e.g. de_DE.UTF-8 gives 0x0407), else English (US).
// Lookups take the thread's language, then its primary language, then neutral, then any.
PLATFORM_API LANGID GetThreadUILanguage();
// Overrides the calling thread's language (0 returns to the default); returns the language set.
PLATFORM_API LANGID SetThreadUILanguage(LANGID language);
#endif  // _WIN32

#ifndef _WIN32
namespace Platform {
// Called by the code that the build generates for a module's embedded resources: announces the
// .res bytes (which stay valid while the module is loaded) of the module containing anchor. On
// Windows the system reads the module's own resource section instead.
PLATFORM_API void RegisterModuleResources(const void* anchor, const void* data, std::size_t size);
PLATFORM_API void UnregisterModuleResources(const void* anchor, const void* data);
}  // namespace Platform
#endif  // _WIN32
