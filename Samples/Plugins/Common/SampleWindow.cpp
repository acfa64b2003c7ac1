#include "SampleWindow.h"

#include "SampleProtocol.h"

#include "MessageLibrary.h"

#include <new>

namespace {

const UINT kCaptionID = 1;

// What the window shows goes to its parent, the host's view, with the text itself.
void Notify(HWND window, SampleShow what, const CString& text) {
  HWND parent = GetParent(window);
  if (parent != nullptr)
    PostSampleText(parent, what, text);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSampleWindow, CWnd)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, OnDestroyRequest)
END_MESSAGE_MAP()

CSampleWindow* CSampleWindow::CreateIn(CWnd* parent, const CString& output, const CString& caption) {
  if (parent == nullptr)
    return nullptr;
  CSampleWindow* window = new (std::nothrow) CSampleWindow;
  if (window == nullptr)
    return nullptr;
  const RECT rect = {0, 0, 320, 200};
  if (!window->Create(nullptr, output, WS_CHILD | WS_VISIBLE, rect, parent, 0)) {
    delete window;
    return nullptr;
  }
  if (!window->mCaption.Create(nullptr, caption, WS_CHILD, rect, window, kCaptionID)) {
    window->DestroyWindow();
    return nullptr;
  }
  Notify(window->m_hWnd, SAMPLE_SAY_CAPTION, caption);
  Notify(window->m_hWnd, SAMPLE_SAY_OUTPUT, output);
  return window;
}

void CSampleWindow::ShowOutput(HWND window, const CString& text) {
  if (!IsWindow(window))
    return;
  ::SetWindowTextW(window, text);
  Notify(window, SAMPLE_SAY_OUTPUT, text);
}

void CSampleWindow::ShowCaption(HWND caption, const CString& text) {
  if (!IsWindow(caption))
    return;
  ::SetWindowTextW(caption, text);
  // The caption window is a child of the plug-in window, whose parent is the view.
  Notify(::GetParent(caption), SAMPLE_SAY_CAPTION, text);
}

LRESULT CSampleWindow::OnDestroyRequest(WPARAM, LPARAM) {
  DestroyWindow();
  return 0;
}

void CSampleWindow::PostNcDestroy() { delete this; }
