#pragma once
// UTF-8 conversion shared by CString and Format.

#include <cstddef>
#include <string>

namespace Platform::Detail {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsScalarValue(unsigned long long c);

// Decodes UTF-8 from p. With end == nullptr the text ends at its first zero byte, and no byte
// after it is read. Each maximal ill-formed subsequence becomes one U+FFFD. Stops after maxChars
// characters.
void DecodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t maxChars, std::wstring& out);

// Appends text[0..n) as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void EncodeUtf8(const wchar_t* text, std::size_t n, std::string& out);

}  // namespace Platform::Detail
