#pragma once
// The text that Platform::ComError carries, the same on every system. Its constructor is each OS
// folder's (Com.posix.cpp, Com.win32.cpp), since on Windows it starts the system's _com_error base.

#include "Platform/Com.h"

#include <string>

namespace Platform::Detail {

// A short English text for hr, "Unknown error 0x8XXXXXXX" for a code without one.
std::wstring ComErrorText(HRESULT hr);

}  // namespace Platform::Detail
