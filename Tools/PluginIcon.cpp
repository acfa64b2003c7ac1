// plugin-icon <out.ico> [RRGGBB [size...]]: writes a plug-in icon, so that a plug-in's resource
// script can name one before its author has drawn one. Each image is a 32-bit DIB: a disc of the
// given colour (blue if none is given) with a white hand from the centre towards the top right, on
// a transparent background, in 16, 32 and 48 pixels unless sizes are given, so every size looks
// alike.

#include "IconFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Platform::Detail::IconFileImage;

struct Colour {
  std::uint8_t r, g, b;
};

// Distance of (px, py) from the segment (0, 0)-(qx, qy).
double SegmentDistance(double px, double py, double qx, double qy) {
  // Projects the point onto the segment and clamps to its ends. If both ends coincide, 0/0 gives
  // NaN, which fmin drops in favour of 1.0, so the result is the distance from the origin; a
  // 1-pixel image relies on this.
  const double t = std::fmax(0.0, std::fmin(1.0, (px * qx + py * qy) / (qx * qx + qy * qy)));
  return std::hypot(px - t * qx, py - t * qy);
}

// The image's pixels, top row first.
std::vector<std::uint8_t> Pixels(int size, Colour colour) {
  const double centre = size / 2.0, radius = size / 2.0 - 0.5;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int row = 0; row < size; ++row) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - centre, dy = centre - (row + 0.5);
      const double distance = std::hypot(dx, dy);
      const bool inside = distance <= radius;
      const bool hand = SegmentDistance(dx, dy, radius * 0.45, radius * 0.55) <= std::fmax(0.8, size / 16.0);
      const Colour c = hand ? Colour{255, 255, 255} : colour;
      rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(inside ? 255 : 0)});
    }
  }
  return rgba;
}

bool ParseColour(const char* text, Colour& colour) {
  if (std::strlen(text) != 6 || std::strspn(text, "0123456789abcdefABCDEF") != 6)
    return false;
  const unsigned long rgb = std::strtoul(text, nullptr, 16);
  colour = Colour{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb)};
  return true;
}

bool ParseSize(const char* text, int& size) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Refuses empty text and trailing characters; a number too large for long is clamped by strtol
  // and fails the range check. The directory entry stores a size in one byte, where 0 would mean
  // 256.
  if (end == text || *end != '\0' || value < 1 || value > 255)
    return false;
  size = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: plugin-icon <out.ico> [RRGGBB [size...]]\n"
                      "  writes an icon: a disc of the colour (default 2f6fd0) in 16, 32 and 48 pixels,\n"
                      "  or in the sizes given (1 to 255)\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  Colour colour{0x2f, 0x6f, 0xd0};
  if (argc > 2 && !ParseColour(argv[2], colour)) {
    std::fprintf(stderr, "plugin-icon: the colour \"%s\" is not six hexadecimal digits (RRGGBB)\n", argv[2]);
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 3; i < argc; ++i) {
    int size = 0;
    if (!ParseSize(argv[i], size)) {
      std::fprintf(stderr, "plugin-icon: the size \"%s\" is not a whole number from 1 to 255\n", argv[i]);
      return 2;
    }
    sizes.push_back(size);
  }
  if (sizes.empty())
    sizes = {16, 32, 48};

  std::vector<IconFileImage> images;
  for (int size : sizes) {
    images.push_back({size, size, 32, 0, Platform::Detail::IconDib32(size, size, Pixels(size, colour).data())});
  }
  const Platform::Detail::IconFileResult written = Platform::Detail::WriteIconFile(argv[1], images);
  if (!written) {
    std::fprintf(stderr, "plugin-icon: cannot write %s: %s\n", argv[1], written.error.message().c_str());
    return 1;
  }
  return 0;
}
