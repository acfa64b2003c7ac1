// The desktop host's frame saved as a PNG file (pluginhost gui --screenshot).

#include "GuiApp.win32.h"
#include "GuiPng.h"

#include "Console.h"

bool CGuiApp::SaveScreenshot() {
  RECT client;
  HWND frame = mFrame.GetSafeHwnd();
  if (!GetClientRect(frame, &client) || client.right <= 0 || client.bottom <= 0)
    return false;
  const int width = client.right;
  const int height = client.bottom;
  // Everything on the screen is drawn before it is read back.
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC source = GetDC(frame);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool saved = false;
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY)) {
      GdiFlush();
      const auto* bgra = static_cast<const std::uint8_t*>(bits);
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
      for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
      }
      saved = WritePng(mOptions.screenshot, width, height, rgb);
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(frame, source);
  if (saved)
    Console::Print(L"pluginhost: the frame is saved in " + CString::FromUtf8(mOptions.screenshot) + L".");
  else
    Console::PrintError(L"pluginhost: the frame could not be saved in " + CString::FromUtf8(mOptions.screenshot) +
                        L".");
  return saved;
}
