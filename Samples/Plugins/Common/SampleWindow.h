#pragma once
// The window every sample plug-in shows in the host's view: its output as window text, a child
// window holding its caption, and the take-down on UWM_MGRTOPLGWND_DESTROY_MSG. See
// SampleProtocol.h for how a host learns of changes.

#include "Platform/String.h"
#include "Platform/Window.h"

class CSampleWindow : public CWnd {
public:
  // Creates the window in parent; the object deletes itself when its window is destroyed.
  // Null on failure. Host's thread (the plug-in's CreatePluginWindow).
  static CSampleWindow* CreateIn(CWnd* parent, const CString& output, const CString& caption);

  // Handle-based, so a plug-in's own thread and its worker threads may call them at any time,
  // also after the host has destroyed the window (they then do nothing). Any thread.
  static void ShowOutput(HWND window, const CString& text);
  static void ShowCaption(HWND caption, const CString& text);

  // The caption window's handle. Any thread while the window exists.
  HWND GetCaptionHandle() const { return mCaption.m_hWnd; }

protected:
  CSampleWindow() = default;
  LRESULT OnDestroyRequest(WPARAM wParam, LPARAM lParam);
  void PostNcDestroy() override;

  CWnd mCaption;

  DECLARE_MESSAGE_MAP()
};
