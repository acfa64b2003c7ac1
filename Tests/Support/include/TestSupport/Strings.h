#pragma once
// CStrings in tests: made from the UTF-8 that paths and literals come in, and readable in
// GoogleTest's messages.

#include "Platform/String.h"

#include <ostream>
#include <string>

namespace TestSupport {

inline CString Wide(const std::string& utf8) { return CString::FromUtf8(utf8); }

}  // namespace TestSupport

// Beside CString, where GoogleTest looks for it.
inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }
