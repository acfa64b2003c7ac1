#pragma once
// CString: a wide-character string value. Texts, ids, names and paths are CStrings; calls into
// the operating system convert to and from UTF-8 at the boundary (ToUtf8 / FromUtf8).
//
// Format takes printf-style patterns (%s wide string, %c, %d, %i, %u, %x, %X, %o, %ld, %lld,
// %I64d, %p, %f, %e, %g, %%, with flags, width and precision). It is checked against the types of
// the arguments actually passed: a conversion that does not fit its argument, or that has no
// argument left, is rendered from what there is (never by reading memory that was not passed),
// so a pattern edited by a translator can never crash the process. The rules:
//  - Conversions take the arguments in order; each '*' width or precision takes one too (an
//    argument there that is no integer gives no width or precision). Widths and precisions are
//    limited to 4096.
//  - A conversion with no argument left prints as written ("%s"); so does a '%' at the end, an
//    unknown conversion and %n (which never writes anything); these take no argument.
//  - Integer conversions (d i u x X o) take integers, characters and pointers; the value is cut
//    to the size the length modifier names, as printf reads it: none and l are 32 bits (long is
//    32 bits in these patterns), h 16, hh 8, ll, I64, I, z, j and t 64, I32 32. %d of
//    0xE0001234u prints -536866252.
//  - %s (also %ls, %ws, %S, %hs) takes wide and narrow (UTF-8) strings alike; a null pointer
//    prints "(null)"; a precision counts characters and bounds what is read.
//  - %c takes characters and integers (a value that is no Unicode scalar prints U+FFFD); %p takes
//    pointers, strings and integers and prints 16 upper-case hex digits; %f %e %g %a take
//    floating values and integers (converted).
//  - Any other argument kind prints as its own kind would by default (integer as %d or %u,
//    floating as %g, string as %s, character as %c, pointer as %p), with the conversion's flags
//    and width. So "%d" given a string prints the string; a pointer is never read through.
//
// CompareNoCase, MakeUpper and MakeLower use a fixed one-to-one case table (ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic; no multi-character folds such as sharp s), never the locale.
// Left, Mid, Right, Find, GetAt and SetAt clamp out-of-range positions instead of failing. UTF-8
// conversion turns ill-formed input into U+FFFD (one per maximal ill-formed subsequence), and
// surrogates or values above U+10FFFF into U+FFFD on output.

#include "Platform/Export.h"
#include "Platform/Types.h"

#include <cstdint>
#include <string>
#include <type_traits>

class CString;

namespace Platform {

// One argument of CString::Format, captured with its type.
struct FormatArg {
  enum Kind { Signed, Unsigned, Double, WideString, NarrowString, Pointer, Char };
  Kind kind;
  union {
    long long i;
    unsigned long long u;
    double d;
    const wchar_t* ws;
    const char* s;
    const void* p;
  };

  FormatArg(signed char v) : kind(Signed), i(v) {}
  FormatArg(short v) : kind(Signed), i(v) {}
  FormatArg(int v) : kind(Signed), i(v) {}
  FormatArg(long v) : kind(Signed), i(v) {}
  FormatArg(long long v) : kind(Signed), i(v) {}
  FormatArg(unsigned char v) : kind(Unsigned), u(v) {}
  FormatArg(unsigned short v) : kind(Unsigned), u(v) {}
  FormatArg(unsigned int v) : kind(Unsigned), u(v) {}
  FormatArg(unsigned long v) : kind(Unsigned), u(v) {}
  FormatArg(unsigned long long v) : kind(Unsigned), u(v) {}
  FormatArg(bool v) : kind(Signed), i(v ? 1 : 0) {}
  FormatArg(float v) : kind(Double), d(v) {}
  FormatArg(double v) : kind(Double), d(v) {}
  FormatArg(wchar_t v) : kind(Char), u(static_cast<unsigned long long>(v)) {}
  FormatArg(char v) : kind(Char), u(static_cast<unsigned char>(v)) {}
  FormatArg(const wchar_t* v) : kind(WideString), ws(v) {}
  FormatArg(wchar_t* v) : kind(WideString), ws(v) {}
  FormatArg(const char* v) : kind(NarrowString), s(v) {}
  FormatArg(char* v) : kind(NarrowString), s(v) {}
  FormatArg(const std::wstring& v) : kind(WideString), ws(v.c_str()) {}
  FormatArg(const CString& v);
  FormatArg(std::nullptr_t) : kind(Pointer), p(nullptr) {}
  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, wchar_t> &&
                                                    !std::is_same_v<std::remove_cv_t<T>, char>>>
  FormatArg(T* v) : kind(Pointer), p(v) {}
};

}  // namespace Platform

class PLATFORM_API CString {
public:
  CString();
  CString(const CString& other);
  CString(CString&& other) noexcept;
  CString(const wchar_t* text);             // null gives an empty string
  CString(const wchar_t* text, int length);
  CString(wchar_t ch, int repeat = 1);
  CString(const std::wstring& text);
  ~CString();

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const wchar_t* text);
  CString& operator=(wchar_t ch);

  int GetLength() const;
  BOOL IsEmpty() const;
  void Empty();
  const wchar_t* GetString() const;  // never null
  operator const wchar_t*() const { return GetString(); }
  wchar_t GetAt(int index) const;
  wchar_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, wchar_t ch);

  // Ordinal comparison of code units: <0, 0, >0.
  int Compare(const wchar_t* other) const;
  // Comparison that folds case the same way on every machine (independent of the locale).
  int CompareNoCase(const wchar_t* other) const;

  int Find(wchar_t ch, int start = 0) const;
  int Find(const wchar_t* sub, int start = 0) const;
  int ReverseFind(wchar_t ch) const;
  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;
  CString& MakeUpper();
  CString& MakeLower();
  CString& Trim();
  int Replace(const wchar_t* oldText, const wchar_t* newText);

  CString& operator+=(const CString& other);
  CString& operator+=(const wchar_t* text);
  CString& operator+=(wchar_t ch);

  // Direct buffer access for calls that fill a character array. GetBuffer returns room for at
  // least minLength characters plus a terminator; ReleaseBuffer(-1) takes the length up to the
  // first terminator.
  wchar_t* GetBuffer(int minLength = 0);
  void ReleaseBuffer(int newLength = -1);

  template <typename... Args>
  void Format(const wchar_t* pattern, const Args&... args) {
    const Platform::FormatArg list[] = {Platform::FormatArg(args)..., Platform::FormatArg(0)};
    FormatList(pattern, list, sizeof...(Args));
  }
  template <typename... Args>
  void AppendFormat(const wchar_t* pattern, const Args&... args) {
    CString more;
    more.Format(pattern, args...);
    *this += more;
  }
  void FormatList(const wchar_t* pattern, const Platform::FormatArg* args, std::size_t count);

  // String resource of module (null: the executable). A missing id gives an empty string and
  // FALSE. Implemented with the resource reader.
  BOOL LoadString(HINSTANCE module, UINT id);
  BOOL LoadString(UINT id);  // from the current resource module

  std::string ToUtf8() const;
  static CString FromUtf8(const char* text);
  static CString FromUtf8(const std::string& text);
  // UTF-16 whatever the width of wchar_t, for an interface that takes it on every system (the C
  // host interface). Where wchar_t has 16 bits the units are the text's own; where it is wider, a
  // character above U+FFFF becomes a surrogate pair, one above U+10FFFF becomes U+FFFD, and a
  // surrogate's value is kept as it is. At most maxUnits units; a text cut there loses a high
  // surrogate before the cut too, so that no half pair is left.
  std::u16string ToUtf16(std::size_t maxUnits = std::u16string::npos) const;
  // Where wchar_t is wider than 16 bits, each surrogate pair becomes one character and a lone
  // surrogate stays as it is; elsewhere the units are taken as they are.
  static CString FromUtf16(const std::u16string& text);
  const std::wstring& Str() const { return m_text; }

private:
  std::wstring m_text;
};

PLATFORM_API CString operator+(const CString& a, const CString& b);
PLATFORM_API CString operator+(const CString& a, const wchar_t* b);
PLATFORM_API CString operator+(const wchar_t* a, const CString& b);
PLATFORM_API CString operator+(const CString& a, wchar_t b);

PLATFORM_API bool operator==(const CString& a, const CString& b);
PLATFORM_API bool operator==(const CString& a, const wchar_t* b);
PLATFORM_API bool operator==(const wchar_t* a, const CString& b);
PLATFORM_API bool operator!=(const CString& a, const CString& b);
PLATFORM_API bool operator!=(const CString& a, const wchar_t* b);
PLATFORM_API bool operator!=(const wchar_t* a, const CString& b);
// Ordinal, so std::set<CString> and std::map<CString, ...> order as Compare does.
PLATFORM_API bool operator<(const CString& a, const CString& b);
PLATFORM_API bool operator>(const CString& a, const CString& b);

namespace Platform {
inline FormatArg::FormatArg(const CString& v) : kind(WideString), ws(v.GetString()) {}
}  // namespace Platform

template <>
struct PLATFORM_API std::hash<CString> {
  std::size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring>()(s.Str()); }
};
