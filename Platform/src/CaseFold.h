#pragma once
// The locale-independent case fold that CString::CompareNoCase uses, for the POSIX code that
// must ignore case in the same way (file name patterns).

namespace Platform {

wchar_t FoldCase(wchar_t c);

}  // namespace Platform
