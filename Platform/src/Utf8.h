#pragma once
// UTF-8 conversion shared by CString and Format.

#include <cstddef>
#include <string>

namespace Platform::Detail {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsScalarValue(unsigned long long c);

// Appends the scalar value c as one wide character, or as a surrogate pair where wchar_t has
// 16 bits and c is above U+FFFF.
void AppendScalar(std::wstring& out, unsigned long c);

// Decodes UTF-8 from p. With end == nullptr the text ends at its first zero byte, and no byte
// after it is read. Each maximal ill-formed subsequence becomes one U+FFFD. Stops after maxChars
// wide characters; where wchar_t has 16 bits, a character above U+FFFF takes two (a surrogate
// pair), and one that no longer fits whole is left out.
void DecodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t maxChars, std::wstring& out);

// Appends text[0..n) as UTF-8; surrogates and values above U+10FFFF become U+FFFD. Where
// wchar_t has 16 bits, a surrogate pair is one character and only a lone surrogate is replaced.
void EncodeUtf8(const wchar_t* text, std::size_t n, std::string& out);

}  // namespace Platform::Detail
