#pragma once
// The .ico writer of the SDK's icon tool, the resource tests' icon tool and SaveIconFile on every
// backend. Standard C++ only, and no Platform header: the tools run during the build, so a cross
// build compiles this file for the build machine (cmake/HostTools.cmake).

#include <cstdint>
#include <system_error>
#include <vector>

namespace Platform::Detail {

typedef std::vector<std::uint8_t> IconBytes;

// One image of an icon file, stored as given: a DIB (BITMAPINFOHEADER, colour rows, AND mask) or
// a PNG.
struct IconFileImage {
  int width = 0;  // 1 to 256
  int height = 0;
  int bitCount = 0;
  unsigned colourCount = 0;  // palette entries; 0 for none
  IconBytes data;
};

// A 32-bit DIB from width * height RGBA pixels, top row first: the colour rows and an AND mask
// that is set where alpha is 0, both bottom-up.
IconBytes IconDib32(int width, int height, const std::uint8_t* rgba);

// The bytes of an .ico file: its directory, then the images in the given order.
IconBytes IconFileBytes(const std::vector<IconFileImage>& images);

enum class IconFileFailure { None, NotOpened, NotWritten };
struct IconFileResult {
  IconFileFailure failure = IconFileFailure::None;
  std::error_code error;  // the system's reason (errno), io_error when it gave none
  explicit operator bool() const { return failure == IconFileFailure::None; }
};

// Writes the icon file at path, replacing what is there. A write that fails leaves no
// half-written file: a plain file that could not be written in full is removed. A narrow path is
// in the encoding std::fopen takes (a program's arguments; UTF-8 on POSIX), a wide one is the
// system's wide form (Windows).
IconFileResult WriteIconFile(const char* path, const std::vector<IconFileImage>& images);
IconFileResult WriteIconFile(const wchar_t* path, const std::vector<IconFileImage>& images);

}  // namespace Platform::Detail
