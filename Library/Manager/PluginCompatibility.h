#pragma once
// Internal: whether a plug-in library was built for this framework, read from the record that
// its factory macro exports (PluginBuildKey.h) before any object of the library is made. A pure
// read of the library's data: none of its code runs.

#include "Platform/String.h"
#include "Platform/Types.h"

// True for a library that exports no factory (it gives no object through one, so nothing of its
// C++ is used: a C plug-in, or none) and for one whose record names this framework's interface
// version and build key. False for one that exports both the factory and the C entry. Otherwise false,
// with the text that names library (as the descriptor names it) and both builds reported. Any
// thread that has the library loaded.
bool IsBuiltForThisFramework(HMODULE library, const CString& name);
