/*
 * Builds the plug-in window with a child that holds the caption, and keeps both texts in the
 * windows themselves, so another thread needs only a handle to change them. A text change sets the
 * text, repaints and, unless made quietly, notifies the parent, which can read it during the sent
 * note. Progress goes as a posted message to the owner thread, which stores it for Face to hand to
 * the drawing code.
 */
#include "SampleWindow.h"

#include "SampleProtocol.h"

#include "MessageLibrary.h"

#include <new>

namespace {

const UINT kCaptionID = 1;
// wParam the steps done, lParam the steps in all.
const UINT UWM_SAMPLE_PROGRESS = RegisterWindowMessageW(L"PluginSamples.Window.Progress");

// What the window shows goes to its parent, the host's view: the window whose text changed.
// window is the plug-in window, source the window with the text (the window or its caption).
void Notify(HWND window, SampleShow what, HWND source) { SendSampleNote(GetParent(window), what, source); }

}  // namespace

BEGIN_MESSAGE_MAP(CSampleWindow, CWnd)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, OnDestroyRequest)
  ON_REGISTERED_MESSAGE(UWM_SAMPLE_PROGRESS, OnProgress)
END_MESSAGE_MAP()

CSampleWindow* CSampleWindow::CreateIn(CWnd* parent, const CString& output, const CString& caption,
                                       SampleLook look) {
  if (parent == nullptr)
    return nullptr;
  CSampleWindow* window = new (std::nothrow) CSampleWindow;
  if (window == nullptr)
    return nullptr;
  window->mLook = look;
  const RECT rect = {0, 0, 320, 200};
  if (!window->Create(nullptr, output, WS_CHILD | WS_VISIBLE, rect, parent, 0)) {
    delete window;
    return nullptr;
  }
  // Without WS_VISIBLE the child is not shown; it is there to hold text that a host can read by
  // handle.
  if (!window->mCaption.Create(nullptr, caption, WS_CHILD, rect, window, kCaptionID)) {
    // The window exists by now, so destroying it also frees the object through PostNcDestroy; a
    // delete here would free it twice.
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
  ::SetWindowTextW(window, text);
  RepaintSample(window);
  Notify(window, SAMPLE_SHOW_OUTPUT, window);
}

void CSampleWindow::ShowOutputQuietly(HWND window, const CString& text) {
  if (!IsWindow(window))
    return;
  ::SetWindowTextW(window, text);
  RepaintSample(window);
}

void CSampleWindow::ShowCaption(HWND caption, const CString& text) {
  if (!IsWindow(caption))
    return;
  ::SetWindowTextW(caption, text);
  // The caption window is a child of the plug-in window, whose parent is the view.
  HWND window = ::GetParent(caption);
  RepaintSample(window);
  Notify(window, SAMPLE_SHOW_CAPTION, caption);
}

void CSampleWindow::ShowProgress(HWND window, int done, int total) {
  // Only the message crosses threads: ShowProgress(window, 20, 40) reaches OnProgress as done 20
  // and total 40, so the counts are written on the owner thread and need no lock.
  if (IsWindow(window))
    ::PostMessageW(window, UWM_SAMPLE_PROGRESS, static_cast<WPARAM>(done), static_cast<LPARAM>(total));
}

LRESULT CSampleWindow::OnProgress(WPARAM done, LPARAM total) {
  mnDone = static_cast<int>(done);
  mnTotal = static_cast<int>(total);
  RepaintSample(m_hWnd);
  return 0;
}

LRESULT CSampleWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Messages the paint helper takes end here with its result; the rest go on to CWnd and the
  // message map.
  if (HandleSamplePaint(m_hWnd, message, *this, result))
    return result;
  return CWnd::WindowProc(message, wParam, lParam);
}

SampleFace CSampleWindow::Face() const {
  SampleFace face;
  face.look = mLook;
  mCaption.GetWindowText(face.caption);
  GetWindowText(face.output);
  face.done = mnDone;
  face.total = mnTotal;
  return face;
}

LRESULT CSampleWindow::OnDestroyRequest(WPARAM, LPARAM) {
  DestroyWindow();
  return 0;
}

// The object must come from new, as in CreateIn, and nothing may touch it after this call.
void CSampleWindow::PostNcDestroy() { delete this; }
