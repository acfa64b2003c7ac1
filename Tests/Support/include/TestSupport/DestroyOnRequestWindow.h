#pragma once
// The window a test plug-in gives the host: a message target that destroys itself when the
// manager sends UWM_MGRTOPLGWND_DESTROY_MSG, and deletes its object once its window is gone.
// Allocate it with new and Create it as a child of the host's view.

#include "Platform/Window.h"

namespace TestSupport {

class DestroyOnRequestWindow : public CWnd {
public:
  // Called with the message's parameters before the window goes, on the window's thread.
  using RequestHook = void (*)(WPARAM wParam, LPARAM lParam);

  explicit DestroyOnRequestWindow(RequestHook onRequest = nullptr) : mOnRequest(onRequest) {}

protected:
  LRESULT OnDestroyRequest(WPARAM wParam, LPARAM lParam);
  void PostNcDestroy() override { delete this; }

private:
  RequestHook mOnRequest;

  DECLARE_MESSAGE_MAP()
};

}  // namespace TestSupport
