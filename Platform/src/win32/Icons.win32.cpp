// Windows backend: the icon helpers of Resources.h over the system's own icons (LoadImageW,
// DestroyIcon). An icon's image is read back through GetIconInfo and GetDIBits.

#include "Platform/Resources.h"

#include "IconFile.h"

#include <cstring>
#include <vector>

namespace {

// An icon's pixels as the system holds them: BGRA rows, top row first, and a mask with one
// 32-bit word a pixel (non-zero: transparent).
struct IconBits {
  int width = 0;
  int height = 0;
  std::vector<BYTE> bgra;
  std::vector<DWORD> mask;
  bool hasAlpha = false;
};

// The bitmaps that GetIconInfo hands over belong to the caller.
class IconInfo {
public:
  IconInfo() = default;
  IconInfo(const IconInfo&) = delete;
  IconInfo& operator=(const IconInfo&) = delete;
  ~IconInfo() {
    if (m_info.hbmColor) DeleteObject(m_info.hbmColor);
    if (m_info.hbmMask) DeleteObject(m_info.hbmMask);
  }
  bool Get(HICON icon) {
    // Some failures set no error code; an unknown handle is what they mean.
    SetLastError(ERROR_SUCCESS);
    if (icon != nullptr && GetIconInfo(icon, &m_info)) return true;
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return false;
  }
  const ICONINFO* operator->() const { return &m_info; }

private:
  ICONINFO m_info{};
};

class MemoryDc {
public:
  MemoryDc() : m_dc(CreateCompatibleDC(nullptr)) {}
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  ~MemoryDc() {
    if (m_dc) DeleteDC(m_dc);
  }
  HDC Get() const { return m_dc; }

private:
  HDC m_dc;
};

bool BitmapSize(HBITMAP bitmap, int& width, int& height) {
  BITMAP header{};
  if (GetObjectW(bitmap, sizeof header, &header) != sizeof header || header.bmWidth <= 0 || header.bmHeight <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  width = header.bmWidth;
  height = header.bmHeight;
  return true;
}

// The whole bitmap as 32-bit pixels, top row first, whatever its own format (a DIB or a
// bitmap of the screen's depth).
bool ReadRows(HDC dc, HBITMAP bitmap, int width, int rows, void* out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetLastError(ERROR_SUCCESS);
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(rows), out, &info, DIB_RGB_COLORS) != rows) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

bool ReadIcon(HICON icon, IconBits& bits) {
  IconInfo info;
  if (!info.Get(icon)) return false;
  MemoryDc dc;
  if (dc.Get() == nullptr) return false;

  int maskWidth = 0, maskHeight = 0;
  if (!BitmapSize(info->hbmMask, maskWidth, maskHeight)) return false;
  // A monochrome icon keeps its AND mask above its XOR image in one bitmap of twice the height.
  const bool monochrome = info->hbmColor == nullptr;
  if (monochrome) {
    if (maskHeight % 2 != 0) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    bits.width = maskWidth;
    bits.height = maskHeight / 2;
  } else if (!BitmapSize(info->hbmColor, bits.width, bits.height)) {
    return false;
  }
  if (maskWidth != bits.width || (!monochrome && maskHeight != bits.height)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }

  const std::size_t pixels = static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.height);
  std::vector<DWORD> mask(pixels * (monochrome ? 2 : 1));
  if (!ReadRows(dc.Get(), info->hbmMask, maskWidth, maskHeight, mask.data())) return false;
  bits.bgra.resize(pixels * 4);
  if (monochrome) {
    std::memcpy(bits.bgra.data(), mask.data() + pixels, pixels * 4);
    mask.resize(pixels);
  } else if (!ReadRows(dc.Get(), info->hbmColor, bits.width, bits.height, bits.bgra.data())) {
    return false;
  }
  bits.mask.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) bits.mask[i] = mask[i] & 0x00FFFFFF;
  // As when the system draws it: an image whose alpha is zero everywhere is drawn through its mask.
  for (std::size_t i = 0; i < pixels && !bits.hasAlpha; ++i) bits.hasAlpha = bits.bgra[i * 4 + 3] != 0;
  return true;
}

BYTE AlphaOf(const IconBits& bits, std::size_t pixel) {
  if (bits.hasAlpha) return bits.bgra[pixel * 4 + 3];
  return bits.mask[pixel] != 0 ? 0 : 255;
}

// The icon's pixels as RGBA, top row first.
std::vector<BYTE> Rgba(const IconBits& bits) {
  const std::size_t pixels = bits.mask.size();
  std::vector<BYTE> rgba(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba[i * 4] = bits.bgra[i * 4 + 2];
    rgba[i * 4 + 1] = bits.bgra[i * 4 + 1];
    rgba[i * 4 + 2] = bits.bgra[i * 4];
    rgba[i * 4 + 3] = AlphaOf(bits, i);
  }
  return rgba;
}

}  // namespace

HICON CreateIconFromPixels(int cx, int cy, const BYTE* rgba) {
  if (rgba == nullptr || cx < 1 || cy < 1 || cx > 256 || cy > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The system makes an icon from the image as an icon resource stores it.
  std::vector<BYTE> dib = Platform::Detail::IconDib32(cx, cy, rgba);
  return CreateIconFromResourceEx(dib.data(), static_cast<DWORD>(dib.size()), TRUE, 0x00030000, cx, cy,
                                  LR_DEFAULTCOLOR);
}

BOOL GetIconSize(HICON icon, int* cx, int* cy) {
  IconInfo info;
  if (!info.Get(icon)) return FALSE;
  int width = 0, height = 0;
  if (info->hbmColor != nullptr) {
    if (!BitmapSize(info->hbmColor, width, height)) return FALSE;
  } else {
    if (!BitmapSize(info->hbmMask, width, height)) return FALSE;
    height /= 2;
  }
  if (cx) *cx = width;
  if (cy) *cy = height;
  return TRUE;
}

BOOL GetIconPixels(HICON icon, BYTE* rgba, std::size_t bytes) {
  IconBits bits;
  if (!ReadIcon(icon, bits)) return FALSE;
  if (rgba == nullptr || bytes / 4 < bits.mask.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const std::vector<BYTE> pixels = Rgba(bits);
  std::memcpy(rgba, pixels.data(), pixels.size());
  return TRUE;
}

BOOL SaveIconFile(HICON icon, LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  IconBits bits;
  if (!ReadIcon(icon, bits)) return FALSE;
  // Sizes in the file are 32-bit.
  if (static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.height) > 0x3FFFFFF) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return FALSE;
  }
  // One 32-bit image with alpha and its AND mask.
  const std::vector<Platform::Detail::IconFileImage> images = {
      {bits.width, bits.height, 32, 0, Platform::Detail::IconDib32(bits.width, bits.height, Rgba(bits).data())}};
  // The run-time library opens the file with CreateFileW, whose error is then the thread's;
  // ERROR_OPEN_FAILED where it left none.
  SetLastError(ERROR_SUCCESS);
  const Platform::Detail::IconFileResult written = Platform::Detail::WriteIconFile(path, images);
  if (written.failure == Platform::Detail::IconFileFailure::NotOpened && GetLastError() == ERROR_SUCCESS) {
    SetLastError(ERROR_OPEN_FAILED);
  }
  if (written.failure == Platform::Detail::IconFileFailure::NotWritten) SetLastError(ERROR_DISK_FULL);
  return written ? TRUE : FALSE;
}
