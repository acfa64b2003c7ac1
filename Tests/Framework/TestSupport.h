#pragma once
// Readable CStrings in GoogleTest messages.

#include "Platform/String.h"

#include <ostream>

inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }
