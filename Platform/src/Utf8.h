#pragma once
// UTF-8 conversion shared by CString and Format, and UTF-16's surrogate pairs for every part of
// the platform that reads or writes UTF-16 (CString, the check before XML parsing, the POSIX
// resource strings). Includes no Platform header: the check before XML parsing uses it, and the
// test of the Windows backend's MSXML part compiles that check without the library.

#include <cstddef>
#include <string>

namespace Platform::Detail {

constexpr wchar_t kReplacement = 0xFFFD;

constexpr bool IsHighSurrogate(unsigned long c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(unsigned long c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(unsigned long c) { return c >= 0xD800 && c <= 0xDFFF; }

bool IsScalarValue(unsigned long long c);

// Appends c (at most U+10FFFF) to out, a string of 16-bit units: one unit, or a surrogate pair
// above U+FFFF.
template <typename Units>
void AppendUtf16(Units& out, unsigned long c) {
  using Unit = typename Units::value_type;
  if (c > 0xFFFF) {
    c -= 0x10000;
    out.push_back(static_cast<Unit>(0xD800 + (c >> 10)));
    out.push_back(static_cast<Unit>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<Unit>(c));
  }
}

// The character that starts at unit i of count UTF-16 units (unit(k) gives the k-th), moving i
// past it: a surrogate pair is one character, a lone surrogate is given as it is.
template <typename UnitAt>
unsigned long NextUtf16(const UnitAt& unit, std::size_t count, std::size_t& i) {
  const unsigned long c = unit(i++);
  if (!IsHighSurrogate(c) || i >= count) return c;
  const unsigned long low = unit(i);
  if (!IsLowSurrogate(low)) return c;
  ++i;
  return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
}

// Appends the scalar value c as one wide character, or as a surrogate pair where wchar_t has
// 16 bits and c is above U+FFFF.
void AppendScalar(std::wstring& out, unsigned long c);

// Appends c (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, unsigned long c);

// What becomes of bytes that are not well-formed UTF-8. kReplace: each maximal ill-formed
// subsequence is one U+FFFD, for texts. kEscapeBytes: each such byte b (always 0x80 or more) is
// the lone surrogate U+DC00 + b, and encoding gives those back as the bytes, for file names:
// a name that is not UTF-8 comes back unchanged, and no well-formed text decodes to those
// surrogates, so the two never meet.
enum class IllFormed { kReplace, kEscapeBytes };
constexpr unsigned long kEscapedByte = 0xDC00;

// Decodes UTF-8 from p. With end == nullptr the text ends at its first zero byte, and no byte
// after it is read. Ill-formed bytes are replaced as illFormed says. Stops after maxChars
// wide characters; where wchar_t has 16 bits, a character above U+FFFF takes two (a surrogate
// pair), and one that no longer fits whole is left out.
void DecodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t maxChars, std::wstring& out,
                IllFormed illFormed = IllFormed::kReplace);

// Appends text[0..n) as UTF-8; surrogates and values above U+10FFFF become U+FFFD, except the
// escaped bytes of IllFormed::kEscapeBytes, which become their bytes when illFormed says so.
// Where wchar_t has 16 bits, a surrogate pair is one character and only a lone surrogate is
// replaced.
void EncodeUtf8(const wchar_t* text, std::size_t n, std::string& out, IllFormed illFormed = IllFormed::kReplace);

}  // namespace Platform::Detail
