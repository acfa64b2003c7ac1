// The desktop host's plug-in list: a row per registered plug-in, in the configuration's order,
// with its icon, its name (and whether it is loaded or running) and its description.

#include "GuiApp.win32.h"
#include "GuiTextIds.h"

#include "PluginManager.h"
#include "PluginMetadata.h"

namespace {

const int kIconSize = 48;
const int kRowPadding = 6;
const int kTextLeft = kIconSize + 16;  // the name and description column of a row
const int kTextRight = 6;

}  // namespace

CString CGuiApp::RowText(std::size_t row) const {
  PluginManager* manager = mCore.Manager();
  const PluginMetadata* record = manager != nullptr ? manager->GetPluginMetadata(mOrder[row]) : nullptr;
  CString text = record != nullptr ? record->GetName() : mOrder[row];
  if (mOrder[row] == msShownLoaded)
    text += L"  " + Text(mbShownRunning ? IDS_GUI_RUNNING : IDS_GUI_LOADED);
  return text;
}

void CGuiApp::UpdateRow(std::size_t row) {
  if (row >= mOrder.size())
    return;
  // A list box changes a row's text only by taking it out and putting it in again.
  const LRESULT selected = SendMessageW(mhList, LB_GETCURSEL, 0, 0);
  const LRESULT top = SendMessageW(mhList, LB_GETTOPINDEX, 0, 0);
  SendMessageW(mhList, WM_SETREDRAW, FALSE, 0);
  SendMessageW(mhList, LB_DELETESTRING, row, 0);
  SendMessageW(mhList, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(RowText(row))));
  if (selected != LB_ERR)
    SendMessageW(mhList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SendMessageW(mhList, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  SendMessageW(mhList, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(mhList, nullptr, TRUE);
}

void CGuiApp::MeasureRow(MEASUREITEMSTRUCT& item) {
  const std::size_t row = item.itemID;
  PluginManager* manager = mCore.Manager();
  const PluginMetadata* record =
      row < mOrder.size() && manager != nullptr ? manager->GetPluginMetadata(mOrder[row]) : nullptr;
  // As if the scroll bar were there: many rows bring it, and then every row still fits.
  const int width = kListWidth - GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = GetDC(mhList);
  HGDIOBJ previous = SelectObject(dc, mhBoldFont);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  const int nameHeight = metrics.tmHeight;
  SelectObject(dc, mhFont);
  RECT text = {kTextLeft, 0, width - kTextRight, 0};
  int descriptionHeight = 0;
  if (record != nullptr && !record->GetDescription().IsEmpty())
    descriptionHeight = DrawTextW(dc, record->GetDescription(), -1, &text,
                                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, previous);
  ReleaseDC(mhList, dc);
  const int textHeight = kRowPadding + nameHeight + 2 + descriptionHeight + kRowPadding;
  const int iconHeight = kIconSize + 2 * kRowPadding;
  // A list box row is at most 255 pixels high.
  const int height = textHeight > iconHeight ? textHeight : iconHeight;
  item.itemHeight = static_cast<UINT>(height < 255 ? height : 255);
}

void CGuiApp::DrawRow(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  if (item.itemID == static_cast<UINT>(-1) || item.itemID >= mOrder.size()) {
    if ((item.itemState & ODS_FOCUS) != 0)
      DrawFocusRect(dc, &rect);
    return;
  }
  PluginManager* manager = mCore.Manager();
  const PluginMetadata* record = manager != nullptr ? manager->GetPluginMetadata(mOrder[item.itemID]) : nullptr;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  if (record != nullptr && record->GetIcon() != nullptr)
    DrawIconEx(dc, rect.left + 8, rect.top + kRowPadding, record->GetIcon(), kIconSize, kIconSize, 0, nullptr,
               DI_NORMAL);
  const int length = static_cast<int>(SendMessageW(mhList, LB_GETTEXTLEN, item.itemID, 0));
  CString name;
  if (length > 0) {
    SendMessageW(mhList, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(name.GetBuffer(length + 1)));
    name.ReleaseBuffer();
  }
  HGDIOBJ previous = SelectObject(dc, mhBoldFont);
  RECT nameRect = {rect.left + kTextLeft, rect.top + kRowPadding, rect.right - kTextRight, rect.bottom};
  const int nameHeight = DrawTextW(dc, name, -1, &nameRect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (record != nullptr) {
    SelectObject(dc, mhFont);
    RECT textRect = {rect.left + kTextLeft, rect.top + kRowPadding + nameHeight + 2, rect.right - kTextRight,
                     rect.bottom};
    DrawTextW(dc, record->GetDescription(), -1, &textRect, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  }
  SelectObject(dc, previous);
  if ((item.itemState & ODS_FOCUS) != 0)
    DrawFocusRect(dc, &rect);
}

int CGuiApp::SelectedRow() const {
  const LRESULT row = SendMessageW(mhList, LB_GETCURSEL, 0, 0);
  return row == LB_ERR || row < 0 || static_cast<std::size_t>(row) >= mOrder.size() ? -1 : static_cast<int>(row);
}

void CGuiApp::OnListNotice(UINT code) {
  if (code == LBN_SELCHANGE)
    UpdateButtons();
  else if (code == LBN_DBLCLK)
    OnButton(ID_LOAD);
}
