#include "Platform/String.h"

#include "CaseFold.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <vector>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsScalarValue(unsigned long long c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Simple one-to-one case mapping from a fixed table (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic), so that case-insensitive comparison gives the same answer whatever the locale.
wchar_t FoldLower(wchar_t c) {
  const unsigned u = static_cast<unsigned>(c);
  if (u < 0x80) return (u >= 'A' && u <= 'Z') ? static_cast<wchar_t>(u + 0x20) : c;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x100 && u <= 0x17F) {
    if (u == 0x130) return L'i';
    if (u == 0x178) return 0xFF;
    if (u == 0x17F) return L's';
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
      return (u & 1) ? static_cast<wchar_t>(u + 1) : c;
    if (u == 0x131 || u == 0x138 || u == 0x149) return c;
    return (u & 1) ? c : static_cast<wchar_t>(u + 1);
  }
  if (u >= 0x370 && u <= 0x3FF) {
    if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return static_cast<wchar_t>(u + 0x20);
    if (u == 0x386) return 0x3AC;
    if (u >= 0x388 && u <= 0x38A) return static_cast<wchar_t>(u + 0x25);
    if (u == 0x38C) return 0x3CC;
    if (u == 0x38E || u == 0x38F) return static_cast<wchar_t>(u + 0x3F);
    if (u == 0x3C2) return 0x3C3;  // final sigma folds with sigma
    return c;
  }
  if (u >= 0x400 && u <= 0x52F) {
    if (u <= 0x40F) return static_cast<wchar_t>(u + 0x50);
    if (u <= 0x42F) return static_cast<wchar_t>(u + 0x20);
    if (u < 0x460) return c;
    if ((u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || u >= 0x4D0)
      return (u & 1) ? c : static_cast<wchar_t>(u + 1);
    if (u == 0x4C0) return 0x4CF;
    if (u >= 0x4C1 && u <= 0x4CE) return (u & 1) ? static_cast<wchar_t>(u + 1) : c;
    return c;
  }
  return c;
}

wchar_t FoldUpper(wchar_t c) {
  const unsigned u = static_cast<unsigned>(c);
  if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<wchar_t>(u - 0x20) : c;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<wchar_t>(u - 0x20);
  if (u == 0xFF) return 0x178;
  if (u >= 0x100 && u <= 0x17F) {
    if (u == 0x131) return L'I';
    if (u == 0x17F) return L'S';
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
      return (u & 1) ? c : static_cast<wchar_t>(u - 1);
    if (u == 0x130 || u == 0x138 || u == 0x149 || u == 0x178) return c;
    return (u & 1) ? static_cast<wchar_t>(u - 1) : c;
  }
  if (u >= 0x370 && u <= 0x3FF) {
    if (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) return static_cast<wchar_t>(u - 0x20);
    if (u == 0x3C2) return 0x3A3;
    if (u == 0x3AC) return 0x386;
    if (u >= 0x3AD && u <= 0x3AF) return static_cast<wchar_t>(u - 0x25);
    if (u == 0x3CC) return 0x38C;
    if (u == 0x3CD || u == 0x3CE) return static_cast<wchar_t>(u - 0x3F);
    return c;
  }
  if (u >= 0x400 && u <= 0x52F) {
    if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 0x50);
    if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 0x20);
    if (u < 0x460) return c;
    if ((u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || u >= 0x4D0)
      return (u & 1) ? static_cast<wchar_t>(u - 1) : c;
    if (u == 0x4CF) return 0x4C0;
    if (u >= 0x4C1 && u <= 0x4CE) return (u & 1) ? c : static_cast<wchar_t>(u - 1);
    return c;
  }
  return c;
}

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
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

int ClampToInt(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Decodes UTF-8 from text. With end == nullptr the text ends at its first zero byte, and no
// byte after it is read. Each maximal ill-formed subsequence becomes one U+FFFD. Stops after
// maxChars characters.
void DecodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t maxChars,
                std::wstring& out) {
  auto more = [&](const unsigned char* q) { return end ? q < end : *q != 0; };
  std::size_t produced = 0;
  while (produced < maxChars && more(p)) {
    const unsigned b = *p++;
    ++produced;
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      continue;
    }
    unsigned need;
    unsigned lo = 0x80, hi = 0xBF;
    std::uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out.push_back(kReplacement);
      continue;
    }
    bool ok = true;
    for (unsigned k = 0; k < need; ++k) {
      // A zero byte is never a continuation byte, so a terminated text is not read past its end.
      if (!(end ? p < end : true)) { ok = false; break; }
      const unsigned c = *p;
      if (c < lo || c > hi) { ok = false; break; }
      lo = 0x80;
      hi = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
      ++p;
    }
    out.push_back(ok ? static_cast<wchar_t>(cp) : kReplacement);
  }
}

void EncodeUtf8(const wchar_t* text, std::size_t n, std::string& out) {
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// ---- Format ----------------------------------------------------------------------------------

using Platform::FormatArg;

constexpr int kMaxWidth = 4096;  // so that a pattern cannot ask for a huge allocation

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  int bits = 32;       // integer size the length modifier names
  bool narrow = false, wide = false;  // h/hs/S and l/w for strings and characters
  wchar_t conv = 0;
};

bool IsIntegerKind(FormatArg::Kind k) {
  return k == FormatArg::Signed || k == FormatArg::Unsigned || k == FormatArg::Char;
}

unsigned long long RawBits(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Signed: return static_cast<unsigned long long>(a.i);
    case FormatArg::Pointer: return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.p));
    case FormatArg::WideString: return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.ws));
    case FormatArg::NarrowString: return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.s));
    default: return a.u;
  }
}

void Pad(std::wstring& out, std::size_t count) { out.append(count, L' '); }

void AppendJustified(std::wstring& out, const Spec& spec, const wchar_t* text, std::size_t n) {
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t fill = width > n ? width - n : 0;
  if (!spec.left) Pad(out, fill);
  out.append(text, n);
  if (spec.left) Pad(out, fill);
}

void AppendAscii(std::wstring& out, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
}

// Builds a narrow printf pattern from validated pieces; only the C library's number formatting
// is used, never its argument handling.
std::string NumberPattern(const Spec& spec, const char* length, char conv) {
  std::string p = "%";
  if (spec.left) p += '-';
  if (spec.plus) p += '+';
  if (spec.space) p += ' ';
  if (spec.alt) p += '#';
  if (spec.zero) p += '0';
  if (spec.width > 0) p += std::to_string(spec.width);
  if (spec.precision >= 0) p += '.' + std::to_string(spec.precision);
  p += length;
  p += conv;
  return p;
}

template <typename T>
void AppendNumber(std::wstring& out, const Spec& spec, const char* length, char conv, T value) {
  const std::string pattern = NumberPattern(spec, length, conv);
  char small[128];
  const int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    AppendAscii(out, small, static_cast<std::size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::snprintf(big.data(), big.size(), pattern.c_str(), value);
  AppendAscii(out, big.data(), static_cast<std::size_t>(n));
}

void AppendInteger(std::wstring& out, const Spec& spec, wchar_t conv, unsigned long long raw) {
  const unsigned long long mask = spec.bits >= 64 ? ~0ULL : ((1ULL << spec.bits) - 1);
  unsigned long long value = raw & mask;
  if (conv == L'd' || conv == L'i') {
    long long s;
    if (spec.bits < 64 && (value >> (spec.bits - 1)) != 0)
      s = static_cast<long long>(value | ~mask);  // sign-extend from the modifier's width
    else
      s = static_cast<long long>(value);
    AppendNumber(out, spec, "ll", 'd', s);
    return;
  }
  AppendNumber(out, spec, "ll", static_cast<char>(conv), value);
}

void AppendDouble(std::wstring& out, const Spec& spec, wchar_t conv, double value) {
  AppendNumber(out, spec, "", static_cast<char>(conv), value);
}

void AppendChar(std::wstring& out, const Spec& spec, unsigned long long code) {
  wchar_t c = IsScalarValue(code) ? static_cast<wchar_t>(code) : kReplacement;
  AppendJustified(out, spec, &c, c == 0 ? 0 : 1);
}

void AppendString(std::wstring& out, const Spec& spec, const FormatArg& a) {
  const std::size_t limit =
      spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : std::numeric_limits<std::size_t>::max();
  if (a.kind == FormatArg::WideString && a.ws) {
    std::size_t n = 0;
    while (n < limit && a.ws[n] != 0) ++n;  // never reads past the precision
    AppendJustified(out, spec, a.ws, n);
  } else if (a.kind == FormatArg::NarrowString && a.s) {
    std::wstring text;
    DecodeUtf8(reinterpret_cast<const unsigned char*>(a.s), nullptr, limit, text);
    AppendJustified(out, spec, text.data(), text.size());
  } else {
    static const wchar_t kNull[] = L"(null)";
    AppendJustified(out, spec, kNull, std::min<std::size_t>(6, limit));
  }
}

void AppendPointer(std::wstring& out, const Spec& spec, unsigned long long raw) {
  char digits[2 * sizeof(void*) + 1];
  std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                raw & static_cast<unsigned long long>(UINTPTR_MAX));
  std::wstring text;
  AppendAscii(text, digits, std::strlen(digits));
  AppendJustified(out, spec, text.data(), text.size());
}

// The argument in the form its own kind prints in, for a conversion that does not fit it.
void AppendNatural(std::wstring& out, Spec spec, const FormatArg& a) {
  spec.bits = 64;
  switch (a.kind) {
    case FormatArg::Signed: spec.precision = -1; AppendInteger(out, spec, L'd', RawBits(a)); break;
    case FormatArg::Unsigned: spec.precision = -1; AppendInteger(out, spec, L'u', a.u); break;
    case FormatArg::Double: spec.precision = -1; AppendDouble(out, spec, L'g', a.d); break;
    case FormatArg::Char: AppendChar(out, spec, a.u); break;
    case FormatArg::WideString:
    case FormatArg::NarrowString: AppendString(out, spec, a); break;
    case FormatArg::Pointer:
      if (a.p == nullptr) AppendString(out, spec, a);
      else AppendPointer(out, spec, RawBits(a));
      break;
  }
}

void AppendConversion(std::wstring& out, const Spec& spec, const FormatArg& a) {
  switch (spec.conv) {
    case L'd': case L'i': case L'u': case L'x': case L'X': case L'o':
      if (IsIntegerKind(a.kind) || a.kind == FormatArg::Pointer) return AppendInteger(out, spec, spec.conv, RawBits(a));
      break;
    case L'c': case L'C':
      if (IsIntegerKind(a.kind)) return AppendChar(out, spec, a.kind == FormatArg::Signed ? RawBits(a) : a.u);
      break;
    case L's': case L'S':
      if (a.kind == FormatArg::WideString || a.kind == FormatArg::NarrowString ||
          (a.kind == FormatArg::Pointer && a.p == nullptr))
        return AppendString(out, spec, a);
      break;
    case L'p':
      if (a.kind != FormatArg::Double) return AppendPointer(out, spec, RawBits(a));
      break;
    default:  // floating conversions
      if (a.kind == FormatArg::Double) return AppendDouble(out, spec, spec.conv, a.d);
      if (a.kind == FormatArg::Signed) return AppendDouble(out, spec, spec.conv, static_cast<double>(a.i));
      if (a.kind == FormatArg::Unsigned) return AppendDouble(out, spec, spec.conv, static_cast<double>(a.u));
      break;
  }
  AppendNatural(out, spec, a);
}

bool IsConversion(wchar_t c) {
  return std::wcschr(L"diuxXocCsSpfFeEgGaA", c) != nullptr && c != 0;
}

}  // namespace

wchar_t Platform::FoldCase(wchar_t c) { return FoldLower(c); }

// ---- CString ---------------------------------------------------------------------------------

CString::CString() = default;
CString::CString(const CString& other) = default;
CString::CString(CString&& other) noexcept : m_text(std::move(other.m_text)) {}
CString::CString(const wchar_t* text) : m_text(text ? text : L"") {}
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
  if (index < 0 || static_cast<std::size_t>(index) >= m_text.size()) return 0;
  return m_text[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, wchar_t ch) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_text.size()) return;
  m_text[static_cast<std::size_t>(index)] = ch;
}

int CString::Compare(const wchar_t* other) const {
  return CompareUnits(m_text.data(), m_text.size(), other ? other : L"", Length(other));
}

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

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count <= 0 || static_cast<std::size_t>(first) >= m_text.size()) return CString();
  return CString(m_text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  const std::size_t n = std::min(m_text.size(), static_cast<std::size_t>(count));
  return CString(m_text.substr(m_text.size() - n));
}

CString& CString::MakeUpper() {
  for (wchar_t& c : m_text) c = FoldUpper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (wchar_t& c : m_text) c = FoldLower(c);
  return *this;
}

CString& CString::Trim() {
  std::size_t b = 0, e = m_text.size();
  while (b < e && IsTrimSpace(m_text[b])) ++b;
  while (e > b && IsTrimSpace(m_text[e - 1])) --e;
  m_text = m_text.substr(b, e - b);
  return *this;
}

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

wchar_t* CString::GetBuffer(int minLength) {
  if (minLength > 0 && static_cast<std::size_t>(minLength) > m_text.size())
    m_text.resize(static_cast<std::size_t>(minLength), L'\0');
  return &m_text[0];
}

void CString::ReleaseBuffer(int newLength) {
  std::size_t n;
  if (newLength < 0) n = std::wcslen(m_text.c_str());
  else n = std::min(m_text.size(), static_cast<std::size_t>(newLength));
  m_text.resize(n);
}

void CString::FormatList(const wchar_t* pattern, const Platform::FormatArg* args, std::size_t count) {
  std::wstring out;
  std::size_t next = 0;
  if (!args) count = 0;
  const wchar_t* p = pattern ? pattern : L"";
  while (*p) {
    if (*p != L'%') {
      const wchar_t* q = p;
      while (*q && *q != L'%') ++q;
      out.append(p, static_cast<std::size_t>(q - p));
      p = q;
      continue;
    }
    const wchar_t* start = p++;
    Spec spec;
    bool missing = false;
    auto takeInt = [&](int& target) {
      // '*' takes the next argument; one that is not an integer gives nothing.
      if (next >= count) {
        missing = true;
        return;
      }
      const FormatArg& a = args[next++];
      if (!IsIntegerKind(a.kind)) return;
      long long v = a.kind == FormatArg::Unsigned || a.kind == FormatArg::Char
                        ? static_cast<long long>(std::min<unsigned long long>(a.u, kMaxWidth))
                        : a.i;
      if (&target == &spec.width && v < 0) {
        spec.left = true;
        v = v == LLONG_MIN ? kMaxWidth : -v;
      }
      target = v < 0 ? -1 : static_cast<int>(std::min<long long>(v, kMaxWidth));
    };
    auto readNumber = [&](int& target) {
      long long v = 0;
      while (*p >= L'0' && *p <= L'9') {
        v = std::min<long long>(v * 10 + (*p - L'0'), kMaxWidth);
        ++p;
      }
      target = static_cast<int>(v);
    };

    for (;; ++p) {
      if (*p == L'-') spec.left = true;
      else if (*p == L'+') spec.plus = true;
      else if (*p == L' ') spec.space = true;
      else if (*p == L'#') spec.alt = true;
      else if (*p == L'0') spec.zero = true;
      else break;
    }
    if (*p == L'*') {
      ++p;
      takeInt(spec.width);
    } else if (*p >= L'1' && *p <= L'9') {
      readNumber(spec.width);
    }
    if (*p == L'.') {
      ++p;
      if (*p == L'*') {
        ++p;
        takeInt(spec.precision);
      } else {
        readNumber(spec.precision);
      }
    }
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      spec.bits = 64;
      p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
      spec.bits = 32;
      p += 3;
    } else if (p[0] == L'h' && p[1] == L'h') {
      spec.bits = 8;
      spec.narrow = true;
      p += 2;
    } else if (p[0] == L'l' && p[1] == L'l') {
      spec.bits = 64;
      p += 2;
    } else {
      switch (*p) {
        case L'h': spec.bits = 16; spec.narrow = true; ++p; break;
        case L'l': spec.bits = 32; spec.wide = true; ++p; break;  // long is 32 bits there
        case L'w': spec.wide = true; ++p; break;
        case L'I': case L'z': case L'j': case L't': spec.bits = 64; ++p; break;
        case L'L': ++p; break;
        default: break;
      }
    }
    spec.conv = *p;
    if (spec.conv == L'%') {
      out.push_back(L'%');
      ++p;
      continue;
    }
    if (spec.conv == 0 || !IsConversion(spec.conv)) {
      // Unknown conversions (and %n, which would write through an argument) print as written.
      const wchar_t* end = spec.conv == 0 ? p : p + 1;
      out.append(start, static_cast<std::size_t>(end - start));
      p = end;
      continue;
    }
    ++p;
    if (missing || next >= count) {
      out.append(start, static_cast<std::size_t>(p - start));
      continue;
    }
    AppendConversion(out, spec, args[next++]);
  }
  m_text.swap(out);
}

std::string CString::ToUtf8() const {
  std::string out;
  EncodeUtf8(m_text.data(), m_text.size(), out);
  return out;
}

CString CString::FromUtf8(const char* text) {
  CString result;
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
bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
bool operator!=(const wchar_t* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) {
  return CompareUnits(a.Str().data(), a.Str().size(), b.Str().data(), b.Str().size()) < 0;
}
bool operator>(const CString& a, const CString& b) { return b < a; }
