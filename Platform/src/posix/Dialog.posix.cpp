// POSIX backend: message boxes without a desktop. May contain: MessageBoxW and the default
// presenter (a line on standard error).

#include "Platform/Dialog.h"

#include "Presenter.h"

#include <cstdio>
#include <string>

int Platform::DefaultMessageBoxPresenter(HWND, const CString& text, const CString& caption, UINT, void*) {
  // One write per box, so that boxes from several threads do not interleave.
  const std::string line = caption.ToUtf8() + ": " + text.ToUtf8() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return IDOK;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return Platform::Detail::PresentMessageBox(owner, text, caption, style);
}
