#pragma once
// The one place where a sample window draws. On Windows a sample window paints what it shows on
// WM_PAINT: its caption in a strip at the top, then its output (large for the clock), and a
// progress bar where it has one. Where windows draw nothing (the Platform's windows on Linux) a
// sample shows its output as window text only, and these functions do nothing.

#include "Platform/String.h"
#include "Platform/Types.h"

enum class SampleLook { TEXT, LARGE_TEXT, PROGRESS };

// What a sample window shows, read when it is painted.
struct SampleFace {
  SampleLook look = SampleLook::TEXT;
  CString caption;
  CString output;
  int done = 0;   // progress: steps done of total; total 0: none yet
  int total = 0;
};

class SampleFaceSource {
public:
  virtual SampleFace Face() const = 0;

protected:
  ~SampleFaceSource() = default;
};

// Owner thread: handles the painting messages of window (true, with the result) from source's
// face; false for every other message, and everywhere on systems whose windows draw nothing.
bool HandleSamplePaint(HWND window, UINT message, const SampleFaceSource& source, LRESULT& result);
// Any thread: what window shows has changed; it is painted again.
void RepaintSample(HWND window);
