/*
 * Makes text fit for display in one pass over its UTF-8 bytes, copying ordinary bytes and putting
 * an ASCII escape in place of each control character or reordering mark.
 */
#include "VisibleText.h"

#include <cstdio>
#include <string>

namespace {

// The code point of a reordering mark that starts utf8 at i (its UTF-8 form is length bytes), or 0.
unsigned ReorderingMark(const std::string& utf8, std::size_t i, std::size_t& length) {
  // Reads beyond the end give 0, so a sequence cut off at the end of the text matches no mark.
  const auto byte = [&](std::size_t k) { return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0u; };
  if (byte(0) == 0xD8 && byte(1) == 0x9C) {  // U+061C
    length = 2;
    return 0x061C;
  }
  if (byte(0) != 0xE2 || (byte(1) != 0x80 && byte(1) != 0x81))
    return 0;
  // Six bits come from each following byte: E2 80 AE gives 0x2000 + 0 + 0x2E = 0x202E, an
  // override.
  const unsigned c = 0x2000 + ((byte(1) & 0x3F) << 6) + (byte(2) & 0x3F);
  length = 3;
  const bool reorders = c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  return reorders ? c : 0;
}

}  // namespace

CString VisibleText(const CString& text) {
  const std::string utf8 = text.ToUtf8();
  std::string shown;
  shown.reserve(utf8.size());
  char escape[12];
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      length = 1;
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {  // C1
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(utf8[i + 1]));
      length = 2;
    } else if (const unsigned mark = ReorderingMark(utf8, i, length)) {
      std::snprintf(escape, sizeof escape, "\\u%04X", mark);
    } else {
      // Bytes of other multi-byte characters pass here one by one and come out unchanged.
      shown += utf8[i++];
      continue;
    }
    shown += escape;
    i += length;
  }
  return CString::FromUtf8(shown);
}
