// The fixed case table behind CompareNoCase, MakeUpper, MakeLower and the file name patterns.

#include "CaseFold.h"

namespace Platform::Detail {

// Simple one-to-one case mapping from a fixed table (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic), so that case-insensitive comparison gives the same answer whatever the locale.
wchar_t FoldLower(wchar_t c) {
  // Going through unsigned keeps the range tests right where wchar_t is signed: a negative value
  // becomes a large one, misses every block and comes back unchanged.
  const unsigned u = static_cast<unsigned>(c);
  if (u < 0x80) return (u >= 'A' && u <= 'Z') ? static_cast<wchar_t>(u + 0x20) : c;
  // 0xD7, the multiplication sign, sits among the capitals but is no letter; without the exclusion
  // it would fold to the division sign 0xF7.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x100 && u <= 0x17F) {
    if (u == 0x130) return L'i';
    if (u == 0x178) return 0xFF;
    if (u == 0x17F) return L's';
    // In these two runs capitals have odd codes (0x139 gives 0x13A), while in the rest of the
    // block they are even (0x100 gives 0x101), so the parity test flips.
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
      return (u & 1) ? static_cast<wchar_t>(u + 1) : c;
    // Has to precede the parity rule: 0x138 is even and would otherwise turn into the unrelated
    // capital 0x139.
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
    // This pair lies apart from its neighbours, 0x4C0 with 0x4CF, which shifts the pairs between
    // them to odd capitals: 0x4C1 gives 0x4C2.
    if (u == 0x4C0) return 0x4CF;
    if (u >= 0x4C1 && u <= 0x4CE) return (u & 1) ? static_cast<wchar_t>(u + 1) : c;
    return c;
  }
  return c;
}

// Not an exact inverse of FoldLower: several letters can share one capital. Both sigmas, 0x3C3 and
// 0x3C2, give 0x3A3, and 0x17F gives S, whose lower case is plain s.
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
    // Guards the parity rule below: 0x149 is odd and would otherwise become 0x148.
    if (u == 0x130 || u == 0x138 || u == 0x149 || u == 0x178) return c;
    return (u & 1) ? static_cast<wchar_t>(u - 1) : c;
  }
  if (u >= 0x370 && u <= 0x3FF) {
    // 0x3C2 is left out because subtracting 0x20 would give 0x3A2, which is no letter; the next
    // line handles it.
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

}  // namespace Platform::Detail
