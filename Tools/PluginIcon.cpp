// plugin-icon <out.ico> [RRGGBB [size...]]: writes a plug-in icon, so that a plug-in's resource
// script can name one before its author has drawn one. Each image is a 32-bit DIB: a disc of the
// given colour (blue if none is given) with a white hand from the centre towards the top right, on
// a transparent background, in 16, 32 and 48 pixels unless sizes are given, so every size looks
// alike.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends byte by byte, low byte first, so the file does not depend on the host's byte order. Le32
// writes the low half first: 0x12345678 becomes 78 56 34 12.
void Le16(Bytes& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void Le32(Bytes& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

struct Colour {
  unsigned char r, g, b;
};

// Distance of (px, py) from the segment (0, 0)-(qx, qy).
double SegmentDistance(double px, double py, double qx, double qy) {
  // Projects the point onto the segment and clamps to its ends. If both ends coincide, 0/0 gives
  // NaN, which fmin drops in favour of 1.0, so the result is the distance from the origin; a
  // 1-pixel image relies on this.
  const double t = std::fmax(0.0, std::fmin(1.0, (px * qx + py * qy) / (qx * qx + qy * qy)));
  return std::hypot(px - t * qx, py - t * qy);
}

// Builds one icon image: a 40-byte header, the 32-bit colour rows, then the one-bit mask rows.
// Size 16 gives 40 + (64 + 4) * 16 = 1128 bytes.
Bytes Image(int size, Colour colour) {
  const std::size_t stride = static_cast<std::size_t>(size) * 4;
  // Mask rows are padded to whole 32-bit units: 16 pixels take 4 bytes, 48 take 8.
  const std::size_t maskStride = ((static_cast<std::size_t>(size) + 31) / 32) * 4;
  Bytes out;
  Le32(out, 40);
  Le32(out, static_cast<std::uint32_t>(size));
  Le32(out, static_cast<std::uint32_t>(size * 2));  // colour rows and mask rows
  Le16(out, 1);
  Le16(out, 32);
  Le32(out, 0);
  Le32(out, static_cast<std::uint32_t>((stride + maskStride) * static_cast<std::size_t>(size)));
  for (int i = 0; i < 4; ++i) Le32(out, 0);

  const double centre = size / 2.0, radius = size / 2.0 - 0.5;
  Bytes mask;
  for (int row = size - 1; row >= 0; --row) {  // bottom-up
    Bytes maskRow(maskStride, 0);
    for (int x = 0; x < size; ++x) {
      // Measures from pixel centres, with dy positive upwards although rows count downwards. At
      // size 16, row 0 gives 8 - 0.5 = 7.5.
      const double dx = x + 0.5 - centre, dy = centre - (row + 0.5);
      const double distance = std::hypot(dx, dy);
      const bool inside = distance <= radius;
      // The limit is half the hand's thickness: 1 pixel at size 16, 3 at 48. The floor of 0.8
      // applies below 13 pixels and keeps the hand visible.
      const bool hand = SegmentDistance(dx, dy, radius * 0.45, radius * 0.55) <= std::fmax(0.8, size / 16.0);
      Colour c = hand ? Colour{255, 255, 255} : colour;
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
      out.push_back(inside ? 255 : 0);
      // A set mask bit means transparent, and the highest bit is the leftmost pixel: x = 10 sets
      // 0x20 in byte 1. This repeats the alpha for readers that use only the mask.
      if (!inside) maskRow[static_cast<std::size_t>(x) / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    }
    mask.insert(mask.end(), maskRow.begin(), maskRow.end());
  }
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

bool ParseColour(const char* text, Colour& colour) {
  // Checking the digits first matters because strtoul would also accept spaces, a sign or a 0x
  // prefix.
  if (std::strlen(text) != 6 || std::strspn(text, "0123456789abcdefABCDEF") != 6)
    return false;
  const unsigned long rgb = std::strtoul(text, nullptr, 16);
  colour = Colour{static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                  static_cast<unsigned char>(rgb)};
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

// Returns 0 on success, 1 if writing fails and 2 for bad arguments. The arguments are checked
// before the file is opened, so a bad one leaves an existing file untouched.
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

  std::vector<Bytes> images;
  for (int size : sizes) images.push_back(Image(size, colour));
  Bytes file;
  Le16(file, 0);
  Le16(file, 1);  // icon
  Le16(file, static_cast<unsigned>(sizes.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry. With the default three sizes
  // the first image is at 54 and the second at 54 + 1128 = 1182.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    file.push_back(static_cast<unsigned char>(sizes[i]));
    file.push_back(static_cast<unsigned char>(sizes[i]));
    file.push_back(0);  // no palette
    file.push_back(0);
    Le16(file, 1);
    Le16(file, 32);
    Le32(file, static_cast<std::uint32_t>(images[i].size()));
    Le32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // Must keep the order of the entries, since their offsets were added up in that order.
  for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());

  const std::string path = argv[1];
  std::FILE* out = std::fopen(path.c_str(), "wb");
  // The result of fclose counts too, because buffered data may reach the disk only then.
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "plugin-icon: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
