/* What the C host header and the host take from <windows.h>, declared as the system's own header
   declares it, for a build for the Microsoft target that has the system's import libraries but
   not its software development kit's headers. A real build uses the kit's <windows.h> instead. */
#ifndef FOREIGN_HOST_WINDOWS_H
#define FOREIGN_HOST_WINDOWS_H

#include <stddef.h>

struct HWND__ {
  int unused;
};
typedef struct HWND__* HWND;
struct HICON__ {
  int unused;
};
typedef struct HICON__* HICON;
typedef unsigned int UINT;
typedef wchar_t WCHAR;

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) HWND __stdcall CreateWindowExW(unsigned long extendedStyle, const WCHAR* className,
                                                     const WCHAR* title, unsigned long style, int x, int y,
                                                     int width, int height, HWND parent, void* menu,
                                                     void* instance, void* parameter);
__declspec(dllimport) int __stdcall DestroyWindow(HWND window);

#endif
