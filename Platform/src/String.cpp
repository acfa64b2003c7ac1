// CString: the string value, its comparisons, searches and case changes, and UTF-8 and UTF-16
// conversion. Format is in Format.cpp.

#include "Platform/String.h"

#include "CaseFold.h"
#include "Utf8.h"

#include "Platform/ModuleState.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <limits>
#include <type_traits>

using Platform::Detail::AppendScalar;
using Platform::Detail::AppendUtf16;
using Platform::Detail::DecodeUtf8;
using Platform::Detail::EncodeUtf8;
using Platform::Detail::FoldLower;
using Platform::Detail::FoldUpper;
using Platform::Detail::IsHighSurrogate;
using Platform::Detail::NextUtf16;

namespace {

// Holds a wide string in m_text and does all string work on that one std::wstring, so lengths come
// from its size and zeros inside the text can survive. Int parameters and results are
// range-checked at the edge: negative starts become 0, oversized counts are cut, and sizes above
// INT_MAX are reported as INT_MAX. Most members that take a plain pointer read null as an empty
// string or do nothing. UTF-8 and UTF-16 go through the helpers of Utf8.h, which hide whether
// wchar_t has 16 or 32 bits. Direct writing needs the pair GetBuffer, then ReleaseBuffer, in that
// order.
bool IsTrimSpace(wchar_t c) {
  switch (c) {
    case L' ': case L'\t': case L'\n': case L'\v': case L'\f': case L'\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t Length(const wchar_t* text) { return text ? std::wcslen(text) : 0; }

// Code-unit order, with wchar_t taken as unsigned so that the order does not depend on its
// signedness.
int CompareUnits(const wchar_t* a, std::size_t na, const wchar_t* b, std::size_t nb) {
  const std::size_t n = std::min(na, nb);
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint32_t>(a[i]);
    const auto cb = static_cast<std::uint32_t>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common part the shorter text comes first: "ab" is before "abc".
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

int ClampToInt(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace

CString::CString() = default;
CString::CString(const CString& other) = default;
CString::CString(CString&& other) noexcept : m_text(std::move(other.m_text)) {}
CString::CString(const wchar_t* text) : m_text(text ? text : L"") {}
// Takes exactly length characters, zeros included, so text must have that many to read. Null text
// or a length of 0 or less leaves the string empty.
CString::CString(const wchar_t* text, int length) {
  if (text && length > 0) m_text.assign(text, static_cast<std::size_t>(length));
}
CString::CString(wchar_t ch, int repeat) {
  if (repeat > 0) m_text.assign(static_cast<std::size_t>(repeat), ch);
}
CString::CString(const std::wstring& text) : m_text(text) {}
CString::~CString() = default;

CString& CString::operator=(const CString& other) = default;
CString& CString::operator=(CString&& other) noexcept {
  m_text = std::move(other.m_text);
  return *this;
}
CString& CString::operator=(const wchar_t* text) {
  if (text) m_text.assign(text);  // assign copes with text pointing into m_text
  else m_text.clear();
  return *this;
}
CString& CString::operator=(wchar_t ch) {
  m_text.assign(1, ch);
  return *this;
}

int CString::GetLength() const { return ClampToInt(m_text.size()); }
BOOL CString::IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
void CString::Empty() { m_text.clear(); }
const wchar_t* CString::GetString() const { return m_text.c_str(); }

wchar_t CString::GetAt(int index) const {
  // The negative test comes first because the cast to size_t would turn -1 into a huge index. The
  // index just past the end also gives 0.
  if (index < 0 || static_cast<std::size_t>(index) >= m_text.size()) return 0;
  return m_text[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, wchar_t ch) {
  // Writing at the index equal to the length is ignored too, so this neither lengthens the string
  // nor touches its terminator.
  if (index < 0 || static_cast<std::size_t>(index) >= m_text.size()) return;
  m_text[static_cast<std::size_t>(index)] = ch;
}

int CString::Compare(const wchar_t* other) const {
  // Null compares as an empty string. The other text ends at its first zero, while this string
  // counts in full, so one with a zero inside is greater than its own part before that zero.
  return CompareUnits(m_text.data(), m_text.size(), other ? other : L"", Length(other));
}

// Folds both sides one unit at a time to lower case and compares the results as unsigned numbers,
// as CompareUnits does. "abc" against "ABD" differs at the third unit, c before d, and gives -1.
int CString::CompareNoCase(const wchar_t* other) const {
  if (!other) other = L"";
  const std::size_t nb = std::wcslen(other);
  const std::size_t n = std::min(m_text.size(), nb);
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint32_t>(FoldLower(m_text[i]));
    const auto cb = static_cast<std::uint32_t>(FoldLower(other[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return m_text.size() == nb ? 0 : (m_text.size() < nb ? -1 : 1);
}

int CString::Find(wchar_t ch, int start) const {
  if (start < 0) start = 0;
  if (static_cast<std::size_t>(start) >= m_text.size()) return -1;
  const std::size_t pos = m_text.find(ch, static_cast<std::size_t>(start));
  return pos == std::wstring::npos ? -1 : ClampToInt(pos);
}

int CString::Find(const wchar_t* sub, int start) const {
  if (!sub) return -1;
  if (start < 0) start = 0;
  // Unlike the single-character search, start may equal the length here, since an empty sub is
  // found there: on "abc", searching for "" from 3 gives 3.
  if (static_cast<std::size_t>(start) > m_text.size()) return -1;
  const std::size_t pos = m_text.find(sub, static_cast<std::size_t>(start));
  return pos == std::wstring::npos ? -1 : ClampToInt(pos);
}

int CString::ReverseFind(wchar_t ch) const {
  const std::size_t pos = m_text.rfind(ch);
  return pos == std::wstring::npos ? -1 : ClampToInt(pos);
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(m_text.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const {
  if (first < 0) first = 0;
  if (static_cast<std::size_t>(first) >= m_text.size()) return CString();
  return CString(m_text.substr(static_cast<std::size_t>(first)));
}

// A negative first moves to 0 without shortening count. substr cuts a count that runs past the
// end: "hello" with first 3 and count 10 gives "lo". The test against the size is needed because
// substr throws when first lies beyond the end.
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count <= 0 || static_cast<std::size_t>(first) >= m_text.size()) return CString();
  return CString(m_text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  // The count is cut to the length first, or the subtraction below would wrap around. "hello" with
  // count 2 starts at 5 - 2 = 3 and gives "lo".
  const std::size_t n = std::min(m_text.size(), static_cast<std::size_t>(count));
  return CString(m_text.substr(m_text.size() - n));
}

CString& CString::MakeUpper() {
  // Each unit is replaced by one unit, so the length stays the same.
  for (wchar_t& c : m_text) c = FoldUpper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (wchar_t& c : m_text) c = FoldLower(c);
  return *this;
}

CString& CString::Trim() {
  // b and e enclose the part to keep. For a string of blanks only, b runs up to e, the second loop
  // stops at once, and the result is empty.
  std::size_t b = 0, e = m_text.size();
  while (b < e && IsTrimSpace(m_text[b])) ++b;
  while (e > b && IsTrimSpace(m_text[e - 1])) --e;
  m_text = m_text.substr(b, e - b);
  return *this;
}

// Builds the new text in result, copying the stretch before each hit and then the replacement. The
// search goes on in the old text after the hit, so inserted text is not searched again and hits do
// not overlap: replacing "aa" by "b" in "aaa" gives "ba" and returns 1. A null or empty oldText
// changes nothing and returns 0; a null newText deletes the hits.
int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
  const std::size_t oldLen = Length(oldText);
  if (oldLen == 0) return 0;
  const std::wstring from(oldText, oldLen);
  const std::wstring to(newText ? newText : L"");
  std::wstring result;
  int count = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = m_text.find(from, pos);
    if (hit == std::wstring::npos) break;
    result.append(m_text, pos, hit - pos);
    result += to;
    pos = hit + oldLen;
    ++count;
  }
  if (count == 0) return 0;
  result.append(m_text, pos, std::wstring::npos);
  m_text.swap(result);
  return count;
}

CString& CString::operator+=(const CString& other) {
  m_text += other.m_text;
  return *this;
}
CString& CString::operator+=(const wchar_t* text) {
  if (text) m_text.append(text);
  return *this;
}
CString& CString::operator+=(wchar_t ch) {
  m_text.push_back(ch);
  return *this;
}

// Gives writable storage of at least minLength characters, padding with zeros and never shortening
// the text. Until ReleaseBuffer is called, GetLength counts the padding too. For example,
// GetBuffer(10) on "abc" makes the length 10; after "hello" and its zero are written,
// ReleaseBuffer(-1) sets it to 5. Any change of the string in between may invalidate the pointer.
wchar_t* CString::GetBuffer(int minLength) {
  if (minLength > 0 && static_cast<std::size_t>(minLength) > m_text.size())
    m_text.resize(static_cast<std::size_t>(minLength), L'\0');
  return &m_text[0];
}

void CString::ReleaseBuffer(int newLength) {
  std::size_t n;
  // A negative length means up to the first zero. An explicit one is capped at the current size,
  // so this can only shorten the text, and it keeps zeros inside that length.
  if (newLength < 0) n = std::wcslen(m_text.c_str());
  else n = std::min(m_text.size(), static_cast<std::size_t>(newLength));
  m_text.resize(n);
}

BOOL CString::LoadString(UINT id) { return LoadString(AfxGetResourceHandle(), id); }

std::string CString::ToUtf8() const {
  std::string out;
  EncodeUtf8(m_text.data(), m_text.size(), out);
  return out;
}

CString CString::FromUtf8(const char* text) {
  CString result;
  // The null end makes the decoder stop at the first zero byte; the std::string form below passes
  // a real end and so keeps zeros inside the text.
  if (text) DecodeUtf8(reinterpret_cast<const unsigned char*>(text), nullptr,
                       std::numeric_limits<std::size_t>::max(), result.m_text);
  return result;
}

CString CString::FromUtf8(const std::string& text) {
  CString result;
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  DecodeUtf8(b, b + text.size(), std::numeric_limits<std::size_t>::max(), result.m_text);
  return result;
}

// Converts one character at a time and stops once the result exceeds maxUnits, so a long string is
// not converted beyond the limit.
std::u16string CString::ToUtf16(std::size_t maxUnits) const {
  std::u16string units;
  units.reserve(std::min(m_text.size(), maxUnits));
  const auto unit = [this](std::size_t k) {
    // The cast to the unsigned type of the same width keeps a negative wchar_t from being
    // sign-extended where unsigned long is wider.
    return static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(m_text[k]));
  };
  for (std::size_t i = 0; i < m_text.size();) {
    unsigned long c = sizeof(wchar_t) == 2 ? NextUtf16(unit, m_text.size(), i) : unit(i++);
    if (c > 0x10FFFF) c = Platform::Detail::kReplacement;
    AppendUtf16(units, c);
    if (units.size() > maxUnits) {
      units.resize(maxUnits);
      // The cut may have split a pair, and its first half is then dropped. With maxUnits 1,
      // U+1F600 appends D83D DE00, is cut to D83D, and ends as an empty string.
      if (!units.empty() && IsHighSurrogate(units.back())) units.pop_back();
      break;
    }
  }
  return units;
}

CString CString::FromUtf16(const std::u16string& text) {
  CString result;
  result.m_text.reserve(text.size());
  const auto unit = [&text](std::size_t k) -> unsigned long { return text[k]; };
  // NextUtf16 moves i past one or two units. With a 32-bit wchar_t the pair D83D DE00 becomes the
  // single character 0x1F600, so the reserved size is enough in either case.
  for (std::size_t i = 0; i < text.size();) AppendScalar(result.m_text, NextUtf16(unit, text.size(), i));
  return result;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, const wchar_t* b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const wchar_t* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, wchar_t b) {
  CString r(a);
  r += b;
  return r;
}

bool operator==(const CString& a, const CString& b) { return a.Str() == b.Str(); }
// Goes through Compare, so a null pointer equals an empty string.
bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
bool operator!=(const wchar_t* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) {
  return CompareUnits(a.Str().data(), a.Str().size(), b.Str().data(), b.Str().size()) < 0;
}
bool operator>(const CString& a, const CString& b) { return b < a; }
