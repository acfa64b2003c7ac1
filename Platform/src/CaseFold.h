#pragma once
// The locale-independent one-to-one case mapping of CString (CompareNoCase folds with FoldLower),
// for the code that must ignore case the same way (file name patterns).

namespace Platform::Detail {

wchar_t FoldLower(wchar_t c);
wchar_t FoldUpper(wchar_t c);

}  // namespace Platform::Detail
