// What the desktop host shows of the framework's state (the buttons, the title, the status line
// and the focus), and the news that changes it: a click, the plug-in's caption, output, progress
// and icon, a granted request.

#include "GuiApp.win32.h"
#include "GuiTextIds.h"

#include "ErrorLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

void CGuiApp::OnButton(UINT id) {
  PluginManager* manager = mCore.Manager();
  if (manager == nullptr || id < ID_LOAD || id > ID_UNLOAD)
    return;
  // A disabled button cannot be pressed; a click that comes anyway (Enter, a message from
  // outside) does nothing either.
  if (!IsWindowEnabled(mhButtons[id - ID_LOAD]))
    return;
  msNotice.Empty();
  if (id == ID_LOAD) {
    const int row = SelectedRow();
    if (row >= 0 && Load(mOrder[row]) != ErrorLibrary::SUCCESSFUL) {
      msNotice.Format(Text(IDS_GUI_NOT_LOADED), static_cast<LPCWSTR>(manager->GetPluginName(mOrder[row])));
    }
  } else if (id == ID_START) {
    mCore.Start();
  } else if (id == ID_STOP) {
    mCore.Stop();
  } else if (id == ID_UNLOAD) {
    Unload();
  }
  RefreshState();
}

void CGuiApp::OnCaption(const CString& text) {
  msCaption = text;
  UpdateTitle();
  UpdateStatus();
}

void CGuiApp::OnOutput(const CString& text) {
  msOutput = text;
  UpdateView();
}

void CGuiApp::OnProgress(int done, int total) {
  msProgress.Format(Text(IDS_GUI_PROGRESS), done, total);
  UpdateStatus();
}

void CGuiApp::OnIconChanged(HICON) { InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE); }

void CGuiApp::OnGrantedRequest(CHostMainWindow::Request request) {
  // A box's own loop serves the next request: that one waits for the box before it, so they
  // come one after the other, in the order they arrived.
  mAnnouncements.push_back(request);
  if (mbAnnouncing)
    return;
  mbAnnouncing = true;
  while (!mAnnouncements.empty()) {
    const CHostMainWindow::Request next = mAnnouncements.front();
    mAnnouncements.pop_front();
    MessageBoxW(mFrame.GetSafeHwnd(),
                Text(next == CHostMainWindow::RESTART ? IDS_GUI_RESTART_GRANTED : IDS_GUI_SHUTDOWN_GRANTED),
                L"pluginhost", MB_OK | MB_ICONINFORMATION);
  }
  mbAnnouncing = false;
}

void CGuiApp::RefreshState() {
  PluginManager* manager = mCore.Manager();
  CString loaded;
  bool running = false;
  if (manager != nullptr) {
    if (const PluginMetadata* record = manager->GetLoadedPluginMetadata())
      loaded = record->GetID();
    running = !loaded.IsEmpty() && manager->IsAPluginRunning();
    const CString error = manager->GetLastPluginFramworkError();
    if (error != msLastError)
      msLastError = error;
  }
  if (loaded != msShownLoaded || running != mbShownRunning) {
    const CString before = msShownLoaded;
    msShownLoaded = loaded;
    mbShownRunning = running;
    for (std::size_t row = 0; row < mOrder.size(); ++row)
      if (mOrder[row] == before || mOrder[row] == loaded)
        UpdateRow(row);
  }
  UpdateButtons();
  UpdateTitle();
  UpdateStatus();
  UpdateView();
}

void CGuiApp::UpdateButtons() {
  const bool loaded = mCore.IsLoaded() && !msShownLoaded.IsEmpty();
  const bool enabled[4] = {SelectedRow() >= 0, loaded && !mbShownRunning, loaded && mbShownRunning, loaded};
  HWND focus = GetFocus();
  for (int i = 0; i < 4; ++i)
    if ((IsWindowEnabled(mhButtons[i]) != FALSE) != enabled[i])
      EnableWindow(mhButtons[i], enabled[i] ? TRUE : FALSE);
  // A button that goes grey while it has the focus hands it on, as in a dialog.
  if (focus != nullptr && !IsWindowEnabled(focus) && IsChild(mFrame.GetSafeHwnd(), focus)) {
    HWND next = GetNextDlgTabItem(mFrame.GetSafeHwnd(), focus, FALSE);
    SetFocus(next != nullptr ? next : mhList);
  }
}

void CGuiApp::UpdateTitle() {
  const CString title = mCore.IsLoaded() && !msCaption.IsEmpty() ? L"pluginhost - " + msCaption : CString(L"pluginhost");
  if (WindowText(mFrame.GetSafeHwnd()) != title)
    mFrame.SetWindowText(title);
}

void CGuiApp::UpdateStatus() {
  CString text;
  if (!mCore.IsLoaded())
    text = Text(IDS_GUI_NOTHING_LOADED);
  else
    text.Format(Text(IDS_GUI_CAPTION),
                static_cast<LPCWSTR>(msCaption.IsEmpty() ? Text(IDS_GUI_NO_CAPTION) : msCaption));
  if (!msNotice.IsEmpty())
    text += L"   |   " + msNotice;
  if (mCore.IsLoaded() && !msProgress.IsEmpty())
    text += L"   |   " + msProgress;
  CString error;
  error.Format(Text(IDS_GUI_LAST_ERROR),
               static_cast<LPCWSTR>(msLastError.IsEmpty() ? Text(IDS_GUI_NO_ERROR) : msLastError));
  text += L"   |   " + error;
  if (text != msStatus) {
    msStatus = text;
    SetWindowTextW(mhStatus, text);
  }
}

void CGuiApp::RememberFocus() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(mFrame.GetSafeHwnd(), focus))
    mhFocus = focus;
}

void CGuiApp::RestoreFocus() {
  HWND target = mhFocus != nullptr && IsWindow(mhFocus) && IsWindowEnabled(mhFocus) ? mhFocus : mhList;
  if (target != nullptr)
    SetFocus(target);
}
