/*
 * Maps the registered destroy message to a handler that runs the optional hook and then destroys
 * the window.
 */
#include "TestSupport/DestroyOnRequestWindow.h"

#include "MessageLibrary.h"

namespace TestSupport {

BEGIN_MESSAGE_MAP(DestroyOnRequestWindow, CWnd)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, OnDestroyRequest)
END_MESSAGE_MAP()

LRESULT DestroyOnRequestWindow::OnDestroyRequest(WPARAM wParam, LPARAM lParam) {
  if (mOnRequest != nullptr)
    mOnRequest(wParam, lParam);
  // PostNcDestroy deletes this object once the window is gone, so no member may be touched after
  // this call.
  DestroyWindow();
  return 0;
}

}  // namespace TestSupport
