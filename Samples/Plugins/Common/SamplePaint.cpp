/*
 * Draws a sample window from a snapshot of its face: WM_PAINT asks the source for it and lays out
 * background, caption strip, optional bar and output text. Size changes and RepaintSample only
 * invalidate the window, so the drawing itself waits for the next WM_PAINT. Outside Windows the
 * handler claims no message and the repaint does nothing.
 */
#include "SamplePaint.h"

#ifdef _WIN32

namespace {

const int kCaptionHeight = 30;
const COLORREF kBarColour = RGB(0xe0, 0x8a, 0x1e);

// The caller owns the returned font and must delete it. If the system query fails, the zeroed
// LOGFONTW names no face and GDI picks one.
HFONT MakeFont(int height, bool bold) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font = {};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    font = metrics.lfMessageFont;
  // A negative height asks for the character height, without the internal leading.
  font.lfHeight = -height;
  font.lfWidth = 0;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  return CreateFontIndirectW(&font);
}

void Paint(HWND window, const SampleFace& face) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);

  RECT strip = {0, 0, client.right, kCaptionHeight};
  FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
  HFONT captionFont = MakeFont(16, true);
  HGDIOBJ previous = SelectObject(dc, captionFont);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT captionText = {10, 0, client.right - 10, kCaptionHeight};
  DrawTextW(dc, face.caption, -1, &captionText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);

  const int width = client.right;
  const int height = client.bottom - kCaptionHeight;
  RECT body = {10, kCaptionHeight + 10, client.right - 10, client.bottom - 10};
  if (face.look == SampleLook::PROGRESS) {
    // The bar in the middle, the text above it.
    const int barHeight = 28;
    const int top = kCaptionHeight + height / 2;
    RECT frame = {20, top, width - 20, top + barHeight};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWTEXT));
    // An empty total would divide by zero below, and a frame of two pixels has no inside left
    // between its borders.
    if (face.total > 0 && frame.right - frame.left > 2) {
      const int inner = frame.right - frame.left - 2;
      const int done = face.done < 0 ? 0 : (face.done > face.total ? face.total : face.done);
      // In a client area 320 wide the frame runs from 20 to 300, so inner is 278; 10 of 40 steps
      // fill 278 * 10 / 40 = 69 pixels.
      RECT filled = {frame.left + 1, frame.top + 1, frame.left + 1 + inner * done / face.total, frame.bottom - 1};
      HBRUSH brush = CreateSolidBrush(kBarColour);
      FillRect(dc, &filled, brush);
      DeleteObject(brush);
    }
    body.bottom = top - 8;
  }
  int textHeight = 18;
  if (face.look == SampleLook::LARGE_TEXT) {
    // The smaller limit wins, so the text fits both ways: 320 by 200 gives min(170 / 3, 320 / 6) =
    // 53.
    textHeight = height / 3 < width / 6 ? height / 3 : width / 6;
    if (textHeight < 18)
      textHeight = 18;
  }
  HFONT textFont = MakeFont(textHeight, face.look == SampleLook::LARGE_TEXT);
  SelectObject(dc, textFont);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const UINT format = face.look == SampleLook::TEXT ? DT_CENTER | DT_WORDBREAK | DT_NOPREFIX
                                                    : DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (face.look == SampleLook::TEXT) {
    // Word-wrapped text centred as a block.
    RECT measure = body;
    // DT_CALCRECT only measures and draws nothing; it is needed because DT_VCENTER works for
    // single lines only.
    DrawTextW(dc, face.output, -1, &measure, format | DT_CALCRECT);
    const int shift = ((body.bottom - body.top) - (measure.bottom - measure.top)) / 2;
    // Text taller than the body keeps its top edge, so its beginning stays visible.
    if (shift > 0)
      body.top += shift;
  }
  DrawTextW(dc, face.output, -1, &body, format);
  // Puts the original font back first, as a font still selected into a device context must not be
  // deleted.
  SelectObject(dc, previous);
  DeleteObject(textFont);
  DeleteObject(captionFont);
  EndPaint(window, &paint);
}

}  // namespace

bool HandleSamplePaint(HWND window, UINT message, const SampleFaceSource& source, LRESULT& result) {
  switch (message) {
    case WM_PAINT:
      Paint(window, source.Face());
      result = 0;
      return true;
    case WM_ERASEBKGND:
      result = 1;  // WM_PAINT fills every pixel
      return true;
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      result = 0;
      return true;
    default:
      return false;
  }
}

void RepaintSample(HWND window) { InvalidateRect(window, nullptr, FALSE); }

#else

bool HandleSamplePaint(HWND, UINT, const SampleFaceSource&, LRESULT&) { return false; }

void RepaintSample(HWND) {}

#endif
