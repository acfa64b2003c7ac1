#pragma once
// The window every sample plug-in shows in the host's view: its output as window text, a child
// window holding its caption, and the take-down on UWM_MGRTOPLGWND_DESTROY_MSG. See
// SampleProtocol.h for how a host learns of changes, SamplePaint.h for how it draws where
// windows draw.

#include "SamplePaint.h"

#include "Platform/String.h"
#include "Platform/Window.h"

class CSampleWindow : public CWnd, public SampleFaceSource {
public:
  // Creates the window in parent; the object deletes itself when its window is destroyed.
  // Null on failure. Host's thread (the plug-in's CreatePluginWindow).
  static CSampleWindow* CreateIn(CWnd* parent, const CString& output, const CString& caption,
                                 SampleLook look = SampleLook::TEXT);

  // Handle-based, so a plug-in's own thread and its worker threads may call them at any time,
  // also after the host has destroyed the window (they then do nothing). Any thread.
  static void ShowOutput(HWND window, const CString& text);
  static void ShowCaption(HWND caption, const CString& text);
  // The progress bar of a window that has one (posted, so a worker never waits for it).
  static void ShowProgress(HWND window, int done, int total);
  // The output the window draws, changed without telling the host: for a line that keeps step
  // with the window's own bar, whose steps the host hears of as progress.
  static void ShowOutputQuietly(HWND window, const CString& text);

  // The caption window's handle. Any thread while the window exists.
  HWND GetCaptionHandle() const { return mCaption.m_hWnd; }

  // Owner thread.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  SampleFace Face() const override;

protected:
  CSampleWindow() = default;
  LRESULT OnDestroyRequest(WPARAM wParam, LPARAM lParam);
  LRESULT OnProgress(WPARAM done, LPARAM total);
  void PostNcDestroy() override;

  CWnd mCaption;
  SampleLook mLook = SampleLook::TEXT;
  int mnDone = 0;  // owner thread
  int mnTotal = 0;

  DECLARE_MESSAGE_MAP()
};
