#pragma once
// The objects of CWnd::Attach, by window handle: the one FromHandle gives for a window that
// another maker's procedure serves. Kept apart from the backends' window records, which belong to
// the objects that created their windows. Any thread.

#include "Platform/Window.h"

namespace Platform::Detail {

// Makes wnd the object of hwnd and sets its m_hWnd; false if hwnd has an attached object already.
bool AddAttachment(HWND hwnd, CWnd& wnd);
// The object attached to hwnd, or null.
CWnd* FindAttachment(HWND hwnd);
// Whether wnd is attached to its m_hWnd.
bool IsAttached(const CWnd& wnd);
// Ends wnd's attachment: returns its handle and clears its m_hWnd; null if wnd was not attached.
HWND RemoveAttachment(CWnd& wnd);

}  // namespace Platform::Detail
