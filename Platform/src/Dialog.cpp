// The message box presenter that a host installs, and the presentation of a box through it.

#include "Platform/Dialog.h"

#include "Presenter.h"

#include <mutex>

namespace {

struct Presenter {
  Platform::MessageBoxPresenter function = &Platform::DefaultMessageBoxPresenter;
  void* context = nullptr;
};

std::mutex& PresenterLock() {
  static std::mutex lock;
  return lock;
}

Presenter& CurrentPresenter() {
  static Presenter presenter;
  return presenter;
}

}  // namespace

Platform::MessageBoxPresenter Platform::SetMessageBoxPresenter(MessageBoxPresenter presenter, void* context,
                                                               void** previousContext) {
  std::lock_guard<std::mutex> guard(PresenterLock());
  Presenter& current = CurrentPresenter();
  const Presenter previous = current;
  current.function = presenter ? presenter : &DefaultMessageBoxPresenter;
  current.context = presenter ? context : nullptr;
  if (previousContext) *previousContext = previous.context;
  return previous.function;
}

int Platform::Detail::PresentMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  Presenter presenter;
  {
    std::lock_guard<std::mutex> guard(PresenterLock());
    presenter = CurrentPresenter();
  }
  // The presenter runs without the lock: it may block for as long as a user takes to answer.
  return presenter.function(owner, CString(text), CString(caption ? caption : L"Error"), style, presenter.context);
}
