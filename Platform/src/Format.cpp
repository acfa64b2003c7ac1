// CString::Format: printf-style patterns rendered from arguments captured with their types, so
// that a pattern that does not fit its arguments never reads what was not passed (String.h).

#include "Platform/String.h"

#include "Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <vector>

namespace {

using Platform::Detail::DecodeUtf8;
using Platform::Detail::IsScalarValue;
using Platform::Detail::kReplacement;
using Platform::FormatArg;

// Renders a pattern in one pass. FormatList copies plain text, parses each conversion into a Spec
// and passes it with the next argument to AppendConversion, which chooses a renderer by the
// conversion letter and the argument's recorded kind; a pair that does not fit goes to
// AppendNatural. Numbers are formatted by snprintf through a rebuilt pattern, while strings,
// characters and pointers are padded by AppendJustified. Arguments are taken strictly in order,
// those for a star before the value they apply to.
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

// Signed values are widened to 64 bits, so -1 becomes all ones; AppendInteger cuts that back to
// the wanted size. Callers keep Double arguments away, since they have no meaningful bits here.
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

// Width is a minimum: longer text is never cut. "ab" with width 5 gets three spaces, in front
// unless the left flag is set. The zero flag has no effect here.
void AppendJustified(std::wstring& out, const Spec& spec, const wchar_t* text, std::size_t n) {
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t fill = width > n ? width - n : 0;
  if (!spec.left) Pad(out, fill);
  out.append(text, n);
  if (spec.left) Pad(out, fill);
}

void AppendAscii(std::wstring& out, const char* text, std::size_t n) {
  // The step through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
  // character.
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
  // A width of 0, which a star argument can give, is left out, as its digit would be read as the
  // zero flag.
  if (spec.width > 0) p += std::to_string(spec.width);
  if (spec.precision >= 0) p += '.' + std::to_string(spec.precision);
  p += length;
  p += conv;
  return p;
}

// T has to agree with length and conv, because snprintf trusts the pattern: "ll" goes with a
// 64-bit integer, an empty length with a double.
template <typename T>
void AppendNumber(std::wstring& out, const Spec& spec, const char* length, char conv, T value) {
  const std::string pattern = NumberPattern(spec, length, conv);
  char small[128];
  const int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
  if (n < 0) return;
  // snprintf returns the length needed without the terminator, so 128 no longer fits. A width of
  // 300 gives n = 300 and a second run into 301 bytes.
  if (static_cast<std::size_t>(n) < sizeof small) {
    AppendAscii(out, small, static_cast<std::size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::snprintf(big.data(), big.size(), pattern.c_str(), value);
  AppendAscii(out, big.data(), static_cast<std::size_t>(n));
}

void AppendInteger(std::wstring& out, const Spec& spec, wchar_t conv, unsigned long long raw) {
  // Shifting a 64-bit value by 64 is undefined, hence the separate case for full width.
  const unsigned long long mask = spec.bits >= 64 ? ~0ULL : ((1ULL << spec.bits) - 1);
  unsigned long long value = raw & mask;
  if (conv == L'd' || conv == L'i') {
    long long s;
    // With 16 bits, 40000 has its top bit set and prints as -25536. At the default 32 bits,
    // 4294967297 is masked to 1, so larger values need a 64-bit modifier.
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
  // A character above U+FFFF is a surrogate pair where wchar_t has 16 bits.
  std::wstring c;
  // Code 0 adds no character, only the padding, so the result gets no embedded terminator.
  if (code != 0)
    Platform::Detail::AppendScalar(c, IsScalarValue(code) ? static_cast<unsigned long>(code) : kReplacement);
  AppendJustified(out, spec, c.data(), c.size());
}

void AppendString(std::wstring& out, const Spec& spec, const FormatArg& a) {
  const std::size_t limit =
      spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : std::numeric_limits<std::size_t>::max();
  if (a.kind == FormatArg::WideString && a.ws) {
    std::size_t n = 0;
    while (n < limit && a.ws[n] != 0) ++n;  // never reads past the precision
    AppendJustified(out, spec, a.ws, n);
  } else if (a.kind == FormatArg::NarrowString && a.s) {
    // Decoded before padding, so the width counts wide characters and not bytes.
    std::wstring text;
    DecodeUtf8(reinterpret_cast<const unsigned char*>(a.s), nullptr, limit, text);
    AppendJustified(out, spec, text.data(), text.size());
  } else {
    static const wchar_t kNull[] = L"(null)";
    // The precision cuts this text as well: with precision 3 it prints as "(nu".
    AppendJustified(out, spec, kNull, std::min<std::size_t>(6, limit));
  }
}

void AppendPointer(std::wstring& out, const Spec& spec, unsigned long long raw) {
  char digits[2 * sizeof(void*) + 1];
  // Two digits per byte, zero-filled and without a prefix: with 8-byte pointers, 0x1234 prints as
  // 0000000000001234. The mask keeps a wider integer from needing more digits than the buffer
  // holds.
  std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                raw & static_cast<unsigned long long>(UINTPTR_MAX));
  std::wstring text;
  AppendAscii(text, digits, std::strlen(digits));
  AppendJustified(out, spec, text.data(), text.size());
}

// The argument in the form its own kind prints in, for a conversion that does not fit it.
void AppendNatural(std::wstring& out, Spec spec, const FormatArg& a) {
  // The modifier described another type, so the full value is printed. The numeric cases also drop
  // the precision, while strings keep it as their length limit.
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

// Each fitting pair returns from its case; a break leads to AppendNatural. So %s with the integer
// 42 prints 42, and %d with a string prints the string.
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
      // Strings are accepted too and print their address.
      if (a.kind != FormatArg::Double) return AppendPointer(out, spec, RawBits(a));
      break;
    // Integers are converted, so %f with 3 prints 3.000000. A Char argument is not and prints as a
    // character.
    default:  // floating conversions
      if (a.kind == FormatArg::Double) return AppendDouble(out, spec, spec.conv, a.d);
      if (a.kind == FormatArg::Signed) return AppendDouble(out, spec, spec.conv, static_cast<double>(a.i));
      if (a.kind == FormatArg::Unsigned) return AppendDouble(out, spec, spec.conv, static_cast<double>(a.u));
      break;
  }
  AppendNatural(out, spec, a);
}

bool IsConversion(wchar_t c) {
  // wcschr also finds the terminator of the list, so 0 has to be ruled out separately.
  return std::wcschr(L"diuxXocCsSpfFeEgGaA", c) != nullptr && c != 0;
}

}  // namespace

void CString::FormatList(const wchar_t* pattern, const Platform::FormatArg* args, std::size_t count) {
  std::wstring out;
  std::size_t next = 0;
  // With no argument array, conversions that need an argument are printed as written instead of
  // reading through null.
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
    // Remembers the percent sign so that a conversion which cannot be carried out can be copied
    // unchanged.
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
      // Unsigned values are capped before the change to signed; a huge one would otherwise turn
      // negative and be taken for a left-justified width.
      long long v = a.kind == FormatArg::Unsigned || a.kind == FormatArg::Char
                        ? static_cast<long long>(std::min<unsigned long long>(a.u, kMaxWidth))
                        : a.i;
      // A negative width means left-justified: -8 acts as the left flag with width 8. LLONG_MIN
      // cannot be negated without overflow, so it goes straight to the cap.
      if (&target == &spec.width && v < 0) {
        spec.left = true;
        v = v == LLONG_MIN ? kMaxWidth : -v;
      }
      // A negative precision counts as none given.
      target = v < 0 ? -1 : static_cast<int>(std::min<long long>(v, kMaxWidth));
    };
    auto readNumber = [&](int& target) {
      long long v = 0;
      while (*p >= L'0' && *p <= L'9') {
        // Capping after every digit keeps the sum from overflowing however many digits follow:
        // 99999 ends as 4096. With no digits the result is 0, so "%.f" means precision 0.
        v = std::min<long long>(v * 10 + (*p - L'0'), kMaxWidth);
        ++p;
      }
      target = static_cast<int>(v);
    };

    // Leading zeros are consumed here as flags, which is why a width starts with 1 to 9: "%08d"
    // gives the zero flag and width 8.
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
    // Prints a percent sign without using up a value argument.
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
    // For "%*d" with the single argument 5, the width takes it and nothing is left for the value,
    // so "%*d" itself is printed.
    if (missing || next >= count) {
      out.append(start, static_cast<std::size_t>(p - start));
      continue;
    }
    AppendConversion(out, spec, args[next++]);
  }
  // The old text is replaced only now, because the pattern or an argument may point into this very
  // string, as when a string is formatted into itself. Arguments left over are ignored.
  m_text.swap(out);
}
