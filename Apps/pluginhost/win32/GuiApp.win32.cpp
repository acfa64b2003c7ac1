// The desktop host's application: it starts the framework, loads and unloads plug-ins, runs the
// message loop until the frame is closed, and tears down.

#include "GuiApp.win32.h"

#include "Console.h"

#include "ErrorLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include <shlwapi.h>

namespace {

const UINT kStatePollMilliseconds = 100;

}  // namespace

CString WindowText(HWND window) {
  CString text;
  const int length = window != nullptr ? GetWindowTextLengthW(window) : 0;
  if (length > 0) {
    GetWindowTextW(window, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
  }
  return text;
}

bool CGuiApp::StartFramework() {
  PluginManager* manager = mCore.StartFramework();
  if (manager == nullptr)
    return false;
  mOrder.clear();
  for (const CString& id : manager->GetPluginOrder())
    if (manager->GetPluginMetadata(id) != nullptr)
      mOrder.push_back(id);
  // Each row's height is measured as it goes in (WM_MEASUREITEM), so the records must be there.
  for (std::size_t row = 0; row < mOrder.size(); ++row)
    SendMessageW(mhList, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(RowText(row))));
  if (mCore.IsLoaded()) {
    // A plug-in that force loading kept.
    if (const PluginMetadata* record = manager->GetPluginMetadata(mCore.LoadedID()))
      msCaption = record->GetCaptionText();
    msOutput = WindowText(mCore.LoadedWindow());
    FitPluginWindow();
  }
  RefreshState();
  return true;
}

int CGuiApp::Load(const CString& id) {
  if (mCore.IsLoaded())
    Unload();
  // What the framework says from here on is about this plug-in.
  PluginManager::msLastError = CString();
  msLastError.Empty();
  const int result = mCore.Load(id);
  if (result == ErrorLibrary::SUCCESSFUL) {
    if (const PluginMetadata* record = mCore.Manager()->GetPluginMetadata(id))
      msCaption = record->GetCaptionText();
    msOutput = WindowText(mCore.LoadedWindow());
    FitPluginWindow();
  }
  for (std::size_t row = 0; row < mOrder.size(); ++row)
    if (mOrder[row] == id)
      SendMessageW(mhList, LB_SETCURSEL, row, 0);
  RefreshState();
  return result;
}

void CGuiApp::Unload() {
  PluginManager::msLastError = CString();
  msLastError.Empty();
  mCore.Unload();
  ForgetPlugin();
}

void CGuiApp::ForgetPlugin() {
  msCaption.Empty();
  msOutput.Empty();
  msProgress.Empty();
  // A plug-in's icon in the title bar went with it.
  mFrame.SetIcon(mhAppIcon, FALSE);
  RefreshState();
}

void CGuiApp::CheckPluginGone() {
  // A plug-in that unloaded itself took its window with it.
  if (!mCore.IsLoaded() || !mCore.LoadedPluginGone())
    return;
  mCore.ForgetLoaded();
  ForgetPlugin();
}

void CGuiApp::OnTimer(UINT_PTR id) {
  if (id == TIMER_SCREENSHOT) {
    KillTimer(mFrame.GetSafeHwnd(), TIMER_SCREENSHOT);
    mnStatus = SaveScreenshot() ? 0 : 1;
    mbCloseAsked = true;
    return;
  }
  CheckPluginGone();
  RefreshState();
}

void CGuiApp::Dispatch(MSG& msg) {
  if (msg.hwnd == nullptr) {
    DispatchThreadMessage(&msg);
  } else if (IsWindow(msg.hwnd) && !IsDialogMessageW(mFrame.GetSafeHwnd(), &msg)) {
    // The system's dialog navigation takes the frame's keys first: Tab, arrows, Enter, Space and
    // the buttons' access keys.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int CGuiApp::TearDown() {
  KillTimer(mFrame.GetSafeHwnd(), TIMER_STATE);
  // The libraries of every record, to check that none stays loaded once the manager is gone; by
  // file name, so that a copy loaded from anywhere counts.
  std::vector<CString> libraries;
  if (PluginManager* manager = mCore.Manager())
    for (const CString& id : mOrder)
      if (const PluginMetadata* record = manager->GetPluginMetadata(id))
        for (const CString& name : record->GetDLLNames())
          libraries.push_back(PathFindFileNameW(name));
  // The rows read the records while they paint; the records go with the manager.
  if (mhList != nullptr)
    SendMessageW(mhList, LB_RESETCONTENT, 0, 0);
  mOrder.clear();
  // Unloads the plug-in (its stop sequence first) and ends the manager's thread.
  mCore.StopFramework();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT)
      Dispatch(msg);
  if (IsWindow(mFrame.GetSafeHwnd()))
    mFrame.DestroyWindow();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT)
      Dispatch(msg);
  int status = mnStatus;
  for (const CString& library : libraries) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, library, &module)) {
      Console::PrintError(L"pluginhost: the plug-in library " + library + L" is still loaded after the manager ended.");
      status = 1;
    }
  }
  for (HFONT* font : {&mhOutputFont, &mhBoldFont, &mhFont}) {
    if (*font != nullptr && *font != GetStockObject(DEFAULT_GUI_FONT) && (font == &mhFont || *font != mhFont))
      DeleteObject(*font);
    *font = nullptr;
  }
  if (mhTexts != nullptr) {
    FreeLibrary(mhTexts);
    mhTexts = nullptr;
  }
  return status;
}

int CGuiApp::Execute() {
  LoadTexts();
  if (!CreateWindows() || !StartFramework()) {
    TearDown();
    return 1;
  }
  Layout();
  ShowWindow(mFrame.GetSafeHwnd(), SW_SHOW);
  UpdateWindow(mFrame.GetSafeHwnd());
  SetFocus(mhList);
  if (!mOptions.load.empty()) {
    const CString id = CString::FromUtf8(mOptions.load);
    if (mCore.Manager()->GetPluginMetadata(id) == nullptr) {
      Console::PrintError(L"pluginhost: there is no registered plug-in with the id \"" + id + L"\".");
      TearDown();
      return 1;
    }
    const int result = Load(id);
    if (result != ErrorLibrary::SUCCESSFUL) {
      Console::PrintError(L"pluginhost: the plug-in \"" + id + L"\" could not be loaded: " +
                          mCore.Manager()->GetLastPluginFramworkError());
      TearDown();
      return 1;
    }
    if (mOptions.start)
      mCore.Start();
  }
  SetTimer(mFrame.GetSafeHwnd(), TIMER_STATE, kStatePollMilliseconds, nullptr);
  if (!mOptions.screenshot.empty())
    SetTimer(mFrame.GetSafeHwnd(), TIMER_SCREENSHOT,
             mOptions.after > 0 ? static_cast<UINT>(mOptions.after) * 1000u : USER_TIMER_MINIMUM, nullptr);
  MSG msg;
  while (!mbCloseAsked) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0)
      break;
    Dispatch(msg);
  }
  return TearDown();
}

int RunDesktopHost(const GuiOptions& options) {
  CGuiApp app(options);
  return app.Execute();
}
