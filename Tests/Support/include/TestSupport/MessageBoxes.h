#pragma once
// Windows: what a program under test shows in the system's message box.

#ifdef _WIN32
#include <windows.h>

#include <set>
#include <string>

namespace TestSupport {

// The texts of a visible message box that one of processes shows, a line per control, with the
// box in box; empty, and box null, while none shows one. Each text is asked for with a time
// limit, so a busy program does not hang the test.
std::wstring MessageBoxText(const std::set<DWORD>& processes, HWND& box);

}  // namespace TestSupport
#endif
