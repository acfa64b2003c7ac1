#pragma once
// Stands in for Platform/Resources.h while the Platform headers have no Windows form yet, so that
// the Windows icon helpers (Platform/src/win32/Icons.cpp) are built and tested on their own. The
// declarations are those of Resources.h; on Windows the types and the rest come from windows.h.
// Goes away once the tests link the Platform DLL.

#include <windows.h>

#include <cstddef>

BOOL GetIconSize(HICON icon, int* cx, int* cy);
BOOL GetIconPixels(HICON icon, BYTE* rgba, std::size_t bytes);
BOOL SaveIconFile(HICON icon, LPCWSTR path);
