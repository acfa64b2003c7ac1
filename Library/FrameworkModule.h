#pragma once
// Internal: the framework library's own module handle, taken from its extension-module record
// when the library is attached; null before that and after it is detached.

#include "Platform/Types.h"

HINSTANCE FrameworkModuleHandle();
