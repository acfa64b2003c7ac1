#include "SampleWindow.h"

#include "SampleProtocol.h"

#include "MessageLibrary.h"

#include <new>

namespace {

const UINT kCaptionID = 1;

void Notify(HWND window, WPARAM what, HWND source) {
  HWND parent = GetParent(window);
  if (parent != nullptr)
    PostMessageW(parent, MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG, what, reinterpret_cast<LPARAM>(source));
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
  Notify(window->m_hWnd, SAMPLE_SHOW_CAPTION, window->mCaption.m_hWnd);
  Notify(window->m_hWnd, SAMPLE_SHOW_OUTPUT, window->m_hWnd);
  return window;
}

void CSampleWindow::ShowOutput(HWND window, const CString& text) {
  if (!IsWindow(window))
    return;
  SetWindowTextW(window, text);
  Notify(window, SAMPLE_SHOW_OUTPUT, window);
}

void CSampleWindow::ShowCaption(HWND caption, const CString& text) {
  if (!IsWindow(caption))
    return;
  SetWindowTextW(caption, text);
  // The caption window is a child of the plug-in window, whose parent is the view.
  Notify(::GetParent(caption), SAMPLE_SHOW_CAPTION, caption);
}

LRESULT CSampleWindow::OnDestroyRequest(WPARAM, LPARAM) {
  DestroyWindow();
  return 0;
}

void CSampleWindow::PostNcDestroy() { delete this; }
