// Windows backend: message boxes. May contain: MessageBoxW (routed to the presenter) and the
// default presenter, which is the system's message box.

#include "Platform/Dialog.h"

#include "Presenter.h"

int PlatformMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return Platform::Detail::PresentMessageBox(owner, text, caption, style);
}

// From here on MessageBoxW is the system's.
#undef MessageBoxW

int Platform::DefaultMessageBoxPresenter(HWND owner, const CString& text, const CString& caption, UINT style, void*) {
  return MessageBoxW(owner, text.GetString(), caption.GetString(), style);
}
