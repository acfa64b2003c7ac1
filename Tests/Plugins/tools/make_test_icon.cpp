// Writes .ico files for the resource tests: make_test_icon <out.ico> <spec>...
// A spec is <size>:<bits> for a DIB image (bits 4, 8, 24 or 32) or <size>:png for a PNG image.
// Every pixel is (red = size, green = 255 - size, blue = bits, opaque), except the top-left
// pixel, which is transparent, so a reader's size, colours and mask handling can be checked.

#include "IconFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using BYTE = unsigned char;
using Bytes = std::vector<BYTE>;

void Le16(Bytes& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
// The low half goes first, so 0x11223344 is stored as 44 33 22 11.
void Le32(Bytes& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}
// PNG lengths, sizes and checksums are big-endian, unlike the DIB fields.
void Be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
}

Bytes Dib(int size, int bits) {
  // Size 256 doesn't fit a byte: red wraps to 0 and green to 255.
  const unsigned char red = static_cast<unsigned char>(size), green = static_cast<unsigned char>(255 - size),
                      blue = static_cast<unsigned char>(bits);
  // DIB rows are padded to whole 32-bit words. With size 17 and 4 bits, 68 + 31 = 99, 99 / 32 = 3,
  // so a row takes 12 bytes although its pixels fill only 9.
  const std::size_t xorStride = ((static_cast<std::size_t>(size) * bits + 31) / 32) * 4;
  const std::size_t andStride = ((static_cast<std::size_t>(size) + 31) / 32) * 4;
  const unsigned paletteCount = bits <= 8 ? (1u << bits) : 0;
  Bytes out;
  Le32(out, 40);
  Le32(out, static_cast<std::uint32_t>(size));
  // An icon's DIB states twice the image height, because the colour rows and the mask rows are
  // counted together.
  Le32(out, static_cast<std::uint32_t>(size * 2));
  Le16(out, 1);
  Le16(out, static_cast<unsigned>(bits));
  Le32(out, 0);
  Le32(out, static_cast<std::uint32_t>((xorStride + andStride) * static_cast<std::size_t>(size)));
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, 0);
  for (unsigned i = 0; i < paletteCount; ++i) {
    // Entry 1 is the image's colour; the others are decoys.
    const bool colour = i == 1;
    out.push_back(colour ? blue : 0x11);
    out.push_back(colour ? green : 0x22);
    out.push_back(colour ? red : 0x33);
    out.push_back(0);
  }
  for (int y = 0; y < size; ++y) {
    // Bottom-up: the last stored row is the top row.
    const bool topRow = y == size - 1;
    Bytes row(xorStride, 0);
    for (int x = 0; x < size; ++x) {
      const std::size_t ux = static_cast<std::size_t>(x);
      if (bits == 32) {
        row[ux * 4] = blue;
        row[ux * 4 + 1] = green;
        row[ux * 4 + 2] = red;
        // At 32 bits the alpha byte marks the transparent pixel too, in agreement with the mask
        // below.
        row[ux * 4 + 3] = (topRow && x == 0) ? 0 : 255;
      } else if (bits == 24) {
        row[ux * 3] = blue;
        row[ux * 3 + 1] = green;
        row[ux * 3 + 2] = red;
      } else {
        const std::size_t bit = ux * static_cast<std::size_t>(bits);
        // Sets palette index 1, leftmost pixel in the highest bits. At 4 bits, x = 0 shifts by 4
        // and gives 0x10, x = 1 shifts by 0 and adds 0x01; at 8 bits the shift is 0 throughout.
        row[bit / 8] |= static_cast<unsigned char>(1u << (8 - bits - bit % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = 0; y < size; ++y) {
    Bytes row(andStride, 0);
    // A set mask bit means transparent, and the top bit of the first byte is the leftmost pixel.
    // At 4, 8 and 24 bits this is the sole mark of transparency.
    if (y == size - 1) row[0] = 0x80;
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::uint32_t Crc32(const unsigned char* data, std::size_t n, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from zero gives all ones or zero, so the polynomial is applied only
    // when a one is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, while the checksum also covers the four type characters, so
// even an empty chunk has one.
void Chunk(Bytes& out, const char* type, const Bytes& data) {
  Be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Be32(out, Crc32(body.data(), body.size()));
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For 10, 20, 15 the
// estimate is 15, so c wins.
BYTE PaethOf(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<BYTE>(a);
  return static_cast<BYTE>(pb <= pc ? b : c);
}

// A compressed RGBA PNG; row y uses filter y % 5, so a reader meets every filter.
Bytes Png(int size) {
  const std::size_t rowBytes = static_cast<std::size_t>(size) * 4;
  Bytes previous(rowBytes, 0), raw;
  for (int y = 0; y < size; ++y) {
    Bytes row;
    for (int x = 0; x < size; ++x) {
      row.push_back(static_cast<BYTE>(size));
      row.push_back(static_cast<BYTE>(255 - size));
      row.push_back(0);
      row.push_back((x == 0 && y == 0) ? 0 : 255);
    }
    const int filter = y % 5;
    raw.push_back(static_cast<BYTE>(filter));
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // Four bytes back is the same channel of the pixel to the left; neighbours outside the image
      // count as 0.
      const int left = i >= 4 ? row[i - 4] : 0, up = previous[i], upLeft = i >= 4 ? previous[i - 4] : 0;
      const int predictor = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2
                          : filter == 4 ? PaethOf(left, up, upLeft) : 0;
      // With size 16, red at x = 0 in row 3 is predicted as (0 + 16) / 2 = 8, so 8 is stored.
      raw.push_back(static_cast<BYTE>(row[i] - predictor));
    }
    // Prediction works on unfiltered bytes, so the plain row is kept, not the filtered one.
    previous = row;
  }
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(length);
  if (compress2(z.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) std::exit(1);
  // compress2 has replaced the upper bound in length with the real size; the unused tail must go
  // before the split.
  z.resize(length);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Be32(header, static_cast<std::uint32_t>(size));
  Be32(header, static_cast<std::uint32_t>(size));
  // Eight bits per channel, colour type 6 (RGBA), then standard compression and filtering, no
  // interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(out, "IHDR", header);
  // Split image data over two chunks, as writers may.
  const std::size_t half = z.size() / 2;
  Chunk(out, "IDAT", Bytes(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(half)));
  Chunk(out, "IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(half), z.end()));
  Chunk(out, "IEND", Bytes());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_test_icon <out.ico> <size>:<bits|png>...\n");
    return 2;
  }
  std::vector<Platform::Detail::IconFileImage> images;
  for (int i = 2; i < argc; ++i) {
    const std::string spec = argv[i];
    const std::size_t colon = spec.find(':');
    if (colon == std::string::npos) return 2;
    const int size = std::atoi(spec.substr(0, colon).c_str());
    const std::string kind = spec.substr(colon + 1);
    // Text that is not a number becomes 0 in atoi and is refused here too.
    if (size <= 0 || size > 256) return 2;
    if (kind == "png") {
      images.push_back({size, size, 32, 0, Png(size)});
    } else {
      const int bits = std::atoi(kind.c_str());
      if (bits != 4 && bits != 8 && bits != 24 && bits != 32) return 2;
      images.push_back({size, size, bits, bits <= 8 ? 1u << bits : 0u, Dib(size, bits)});
    }
  }
  // Writing comes last, so a bad spec returns 2 before any output is written; a failed write
  // returns 1.
  return Platform::Detail::WriteIconFile(argv[1], images) ? 0 : 1;
}
