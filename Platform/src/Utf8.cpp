// UTF-8 to and from the wide characters of CString.

#include "Utf8.h"

#include <cstdint>

namespace Platform::Detail {

// Converts between UTF-8 bytes and wide characters, one character at a time. Decoding checks each
// sequence as it reads, then hands the value to AppendScalar or the bad bytes to ReplaceIllFormed.
// Encoding joins surrogate pairs where wchar_t has 16 bits, replaces what is no scalar value, and
// passes the rest to AppendUtf8. Both directions append to out and keep what it already holds.
bool IsScalarValue(unsigned long long c) { return c <= 0x10FFFF && !IsSurrogate(static_cast<unsigned long>(c)); }

void AppendScalar(std::wstring& out, unsigned long c) {
  if (sizeof(wchar_t) == 2) {
    AppendUtf16(out, c);
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

// The lead byte holds the length and the top bits, each later byte six more bits. U+20AC takes
// three bytes: E2, 82, AC. Surrogates are not rejected here, so callers replace them first.
void AppendUtf8(std::string& out, unsigned long c) {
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

namespace {

// The bytes [start, end) of a maximal ill-formed subsequence.
void ReplaceIllFormed(const unsigned char* start, const unsigned char* end, IllFormed illFormed, std::wstring& out) {
  if (illFormed == IllFormed::kReplace) {
    out.push_back(kReplacement);
    return;
  }
  // One wide character for each byte: FF becomes DC00 + FF = DCFF, which EncodeUtf8 can turn back.
  for (const unsigned char* q = start; q < end; ++q) out.push_back(static_cast<wchar_t>(kEscapedByte + *q));
}

}  // namespace

void DecodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t maxChars, std::wstring& out,
                IllFormed illFormed) {
  auto more = [&](const unsigned char* q) { return end ? q < end : *q != 0; };
  // maxChars limits only what this call appends, so the earlier length is subtracted.
  const std::size_t first = out.size();
  while (out.size() - first < maxChars && more(p)) {
    const unsigned char* const start = p;
    const unsigned b = *p++;
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      continue;
    }
    unsigned need;
    unsigned lo = 0x80, hi = 0xBF;
    std::uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      // A smaller second byte would encode a value below 0x800, which has a shorter form.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      ReplaceIllFormed(start, p, illFormed, out);
      continue;
    }
    bool ok = true;
    for (unsigned k = 0; k < need; ++k) {
      // A zero byte is never a continuation byte, so a terminated text is not read past its end.
      if (!(end ? p < end : true)) { ok = false; break; }
      const unsigned c = *p;
      // p stays on the offending byte, which is then read as a new start: E2 82 41 gives one
      // U+FFFD and then "A".
      if (c < lo || c > hi) { ok = false; break; }
      // The narrowed range applies only to the first continuation byte.
      lo = 0x80;
      hi = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
      ++p;
    }
    if (!ok) {
      ReplaceIllFormed(start, p, illFormed, out);
    } else if (sizeof(wchar_t) == 2 && cp > 0xFFFF && out.size() - first + 2 > maxChars) {
      break;  // half a pair is no character
    } else {
      AppendScalar(out, cp);
    }
  }
}

void EncodeUtf8(const wchar_t* text, std::size_t n, std::string& out, IllFormed illFormed) {
  out.reserve(out.size() + n);
  const auto unit = [text](std::size_t k) {
    return static_cast<unsigned long>(static_cast<std::uint32_t>(text[k]));
  };
  for (std::size_t i = 0; i < n;) {
    unsigned long c = sizeof(wchar_t) == 2 ? NextUtf16(unit, n, i) : unit(i++);
    // This must come before the scalar test, which would turn these lone surrogates into U+FFFD.
    if (illFormed == IllFormed::kEscapeBytes && c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF) {
      out.push_back(static_cast<char>(c - kEscapedByte));
      continue;
    }
    if (!IsScalarValue(c)) c = kReplacement;
    AppendUtf8(out, c);
  }
}

}  // namespace Platform::Detail
