#pragma once
// The desktop host's classes (pluginhost gui, Windows build only): a frame window with the
// registered plug-ins on the left, the view on the right into which the manager puts the loaded
// plug-in's window, the buttons that drive it, and a status line. Everything runs on the main
// thread, which owns the windows; the plug-ins reach it through posted and sent messages, as in
// the terminal host. One file per part:
//   GuiApp.win32.cpp         start, load and unload, the message loop and the teardown
//   GuiFrameWindow.win32.cpp the frame: its children, where they go, what it hands on
//   GuiView.win32.cpp        the view and the output it draws for a plug-in that shows nothing
//   GuiPluginList.win32.cpp  the plug-in list: its rows' texts, heights and drawing
//   GuiState.win32.cpp       what the frame shows of the framework's state: buttons, title,
//                            status line, focus, and the news that changes them
//   GuiTexts.win32.cpp       the host's own words in the user's language
//   GuiScreenshot.win32.cpp  the frame saved as a PNG file

#include "GuiOptions.h"

#include "HostCore.h"

#include "Platform/App.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <deque>
#include <vector>

// The frame's geometry.
constexpr int kListWidth = 320;
constexpr int kButtonBarHeight = 40;
constexpr int kButtonHeight = 28;
constexpr int kButtonMinWidth = 80;
constexpr int kStatusHeight = 26;

// The frame's children; the tests find them by these ids.
enum : UINT { ID_LIST = 1, ID_VIEW = 2, ID_STATUS = 3, ID_LOAD = 100, ID_START, ID_STOP, ID_UNLOAD };
enum : UINT_PTR { TIMER_STATE = 1, TIMER_SCREENSHOT = 2 };

class CGuiApp;

// The view: the loaded plug-in's window fills it. A plug-in whose window shows nothing (a hidden
// window, or none) has its output drawn here instead; the view's own window text is that output.
class CGuiView : public CPluginView {
public:
  explicit CGuiView(CGuiApp& app) : mApp(app) {}

private:
  void OnPluginOutput(const CString& text) override;
  void OnPluginCaption(const CString& text) override;
  void OnPluginProgress(int done, int total) override;
  LRESULT OnSize(WPARAM, LPARAM);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM);
  CGuiApp& mApp;

  DECLARE_MESSAGE_MAP()
};

class CGuiFrame : public CHostMainWindow {
public:
  explicit CGuiFrame(CGuiApp& app) : mApp(app) {}

private:
  void OnGrantedRequest(Request request) override;
  void OnPluginRunning(bool running) override;
  void OnIconChanged(HICON icon) override;
  LRESULT OnSize(WPARAM, LPARAM);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnCommand(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnMeasureItem(WPARAM, LPARAM);
  LRESULT OnDrawItem(WPARAM, LPARAM);
  LRESULT OnGetDefaultId(WPARAM, LPARAM);
  LRESULT OnActivate(WPARAM, LPARAM);
  LRESULT OnSetFocus(WPARAM, LPARAM);
  LRESULT OnRefresh(WPARAM, LPARAM);
  void OnClose() override;
  CGuiApp& mApp;

  DECLARE_MESSAGE_MAP()
};

class CGuiApp : public CWinApp {
public:
  explicit CGuiApp(const GuiOptions& options)
      : CWinApp(L"pluginhost"), mOptions(options), mFrame(*this), mView(*this), mCore(mView) {}

  int Execute();

  // What the windows ask of the application; main thread.
  void OnButton(UINT id);
  void OnListNotice(UINT code);
  void OnCaption(const CString& text);
  void OnOutput(const CString& text);
  void OnProgress(int done, int total);
  void OnIconChanged(HICON icon);
  void OnGrantedRequest(CHostMainWindow::Request request);
  void OnTimer(UINT_PTR id);
  void OnCloseAsked() { mbCloseAsked = true; }
  void Layout();
  void FitPluginWindow();
  void MeasureRow(MEASUREITEMSTRUCT& item);
  void DrawRow(const DRAWITEMSTRUCT& item);
  void PaintView(HDC dc, const RECT& client);
  void RememberFocus();
  void RestoreFocus();

private:
  // The host's own words, in the language the framework's texts are in.
  void LoadTexts();
  CString Text(UINT id) const;
  bool CreateWindows();
  bool StartFramework();
  int Load(const CString& id);
  void Unload();
  // What the frame showed of a plug-in that is gone: its caption, output, progress and icon.
  void ForgetPlugin();
  void CheckPluginGone();
  // Reads the framework's state (which plug-in is loaded, whether it runs, its last error) and
  // shows what changed: rows, buttons, status line.
  void RefreshState();
  CString RowText(std::size_t row) const;
  void UpdateRow(std::size_t row);
  void UpdateButtons();
  void UpdateStatus();
  void UpdateTitle();
  void UpdateView();
  // The text the view draws itself: empty while the plug-in's window shows.
  CString ViewText() const;
  int SelectedRow() const;
  bool SaveScreenshot();
  void Dispatch(MSG& msg);
  int TearDown();

  GuiOptions mOptions;
  CGuiFrame mFrame;
  CGuiView mView;
  CHostCore mCore;
  HWND mhList = nullptr;
  HWND mhStatus = nullptr;
  HWND mhButtons[4] = {};
  HWND mhFocus = nullptr;  // the child that had the focus when the frame was last deactivated
  HFONT mhFont = nullptr;
  HFONT mhBoldFont = nullptr;
  HFONT mhOutputFont = nullptr;
  HICON mhAppIcon = nullptr;
  HINSTANCE mhTexts = nullptr;  // the satellite of the user's language; null: the executable's own
  std::vector<CString> mOrder;
  // What the frame shows of the framework's state.
  CString msShownLoaded;
  bool mbShownRunning = false;
  CString msCaption;
  CString msOutput;
  CString msLastError;  // the framework's
  CString msNotice;     // what the host says of a load that failed
  CString msProgress;
  CString msStatus;
  bool mbCloseAsked = false;
  std::deque<CHostMainWindow::Request> mAnnouncements;  // granted requests not yet shown
  bool mbAnnouncing = false;
  int mnStatus = 0;
};

// A window's text; empty for no window.
CString WindowText(HWND window);
