// The .ico writer of IconFile.h.

#include "IconFile.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

namespace Platform::Detail {
namespace {

// Builds icon files in memory and writes them to disk. IconDib32 turns RGBA pixels into the data
// of one image, and IconFileBytes puts a directory before any number of such images. Both
// WriteIconFile forms pass through Write, which creates the file and applies the failure rule, and
// differ in how they name and remove the file. Numbers are put out byte by byte, lowest first, so
// the result does not depend on the byte order of the machine.
void Le16(IconBytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Le32(IconBytes& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

// The directory keeps sizes and palette counts in a byte; 0 stands for 256.
std::uint8_t DirectoryByte(unsigned value) { return static_cast<std::uint8_t>(value >= 256 ? 0 : value); }

std::error_code LastErrno() {
  // A stream may fail without setting errno, and an error code of 0 would read as success.
  return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

// A device or pipe named by the path is never taken away. A narrow name that does not convert
// to the library's form of a path counts as no plain file.
bool IsPlainFile(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}
bool IsPlainFile(const char* path) {
  try {
    return IsPlainFile(std::filesystem::path(path));
  } catch (const std::exception&) {
    return false;
  }
}

// The one failure rule: a plain file that could not be written in full is removed.
template <typename Path, typename Remove>
IconFileResult Write(const Path& path, const std::vector<IconFileImage>& images, Remove remove) {
  // The bytes are complete before the open truncates an existing file, so running out of memory
  // here leaves that file as it was.
  const IconBytes bytes = IconFileBytes(images);
  IconFileResult result;
  // Cleared so that LastErrno cannot report an older, unrelated error.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    result.failure = IconFileFailure::NotOpened;
    result.error = LastErrno();
    return result;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only now; the stream is
  // checked after it.
  out.close();
  if (!out) {
    result.failure = IconFileFailure::NotWritten;
    // Read before the file is examined and removed, as those calls may change errno.
    result.error = LastErrno();
    if (IsPlainFile(path)) remove();
  }
  return result;
}

}  // namespace

IconBytes IconDib32(int width, int height, const std::uint8_t* rgba) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // Mask rows hold one bit per pixel, padded to four bytes: a width of 48 needs 6 bytes and takes
  // 8.
  const std::size_t maskStride = ((w + 31) / 32) * 4;
  IconBytes out;
  out.reserve(40 + (w * 4 + maskStride) * h);
  Le32(out, 40);
  Le32(out, static_cast<std::uint32_t>(w));
  Le32(out, static_cast<std::uint32_t>(h * 2));  // colour rows and mask rows
  Le16(out, 1);
  Le16(out, 32);
  Le32(out, 0);  // uncompressed
  Le32(out, static_cast<std::uint32_t>((w * 4 + maskStride) * h));
  for (int i = 0; i < 4; ++i) Le32(out, 0);
  // The test comes before the decrement, so the unsigned counter runs from h - 1 down to 0 and
  // stops.
  for (std::size_t row = h; row-- > 0;) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* pixel = rgba + (row * w + x) * 4;
      out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
    }
  }
  for (std::size_t row = h; row-- > 0;) {
    IconBytes line(maskStride, 0);
    for (std::size_t x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (rgba[(row * w + x) * 4 + 3] == 0) line[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

IconBytes IconFileBytes(const std::vector<IconFileImage>& images) {
  IconBytes file;
  Le16(file, 0);
  Le16(file, 1);  // an icon
  Le16(file, static_cast<unsigned>(images.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry. For two images the first is
  // at 38; if it has 4264 bytes, the second is at 4302.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const IconFileImage& image : images) {
    file.push_back(DirectoryByte(static_cast<unsigned>(image.width)));
    file.push_back(DirectoryByte(static_cast<unsigned>(image.height)));
    file.push_back(DirectoryByte(image.colourCount));
    file.push_back(0);
    Le16(file, 1);
    Le16(file, static_cast<unsigned>(image.bitCount));
    Le32(file, static_cast<std::uint32_t>(image.data.size()));
    Le32(file, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  // Must keep the order of the directory loop, which computed the offsets from it.
  for (const IconFileImage& image : images) file.insert(file.end(), image.data.begin(), image.data.end());
  return file;
}

IconFileResult WriteIconFile(const char* path, const std::vector<IconFileImage>& images) {
  return Write(path, images, [path] { std::remove(path); });
}

IconFileResult WriteIconFile(const wchar_t* path, const std::vector<IconFileImage>& images) {
  const std::filesystem::path file(path);
  return Write(file, images, [&file] {
    // The error code form does not throw, so a failed removal leaves the write error as the
    // result.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  });
}

}  // namespace Platform::Detail
