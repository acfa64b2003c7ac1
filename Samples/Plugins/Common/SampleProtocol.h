#pragma once
// How the sample plug-ins show things to a host. Windows here draw nothing, so a plug-in window
// "shows" text, and tells its parent (the host's view) what it shows:
//
//  - Output: the plug-in window's own text. After changing it, the plug-in posts
//    UWM_PLGWNDTOAPP_UPDCAPTION_MSG to the parent with wParam SAMPLE_SAY_OUTPUT and lParam a
//    copy of the text (PostSampleText).
//  - Caption: the text of a second window, a child of the plug-in window, which a host shows as
//    the title of the plug-in's page. After changing it, the same message with wParam
//    SAMPLE_SAY_CAPTION.
//  - Progress: a message that the plug-in declares with AddMessage (so the host learns it from
//    PluginManager::GetLoadedPluginMessages), posted to the parent with wParam the steps done and
//    lParam the steps in all.
//
// The text travels with the message, so the host gets everything a plug-in said, in the order
// it said it, also when the plug-in's window is gone by the time the host reads its queue. The
// receiver takes the text with TakeSampleText; a message that reaches no handler (its window
// was destroyed first) still owns its text, which the host's loop frees.
//
// The simpler form, for a plug-in that does not need that: wParam SAMPLE_SHOW_OUTPUT or
// SAMPLE_SHOW_CAPTION and lParam the window whose text changed. The host reads the text when the
// message arrives, so a burst of changes shows at least the latest one, and a message naming a
// window that is gone by then is ignored.

#include "MessageLibrary.h"

#include "Platform/Messages.h"
#include "Platform/String.h"
#include "Platform/Types.h"

#include <memory>
#include <new>

enum SampleShow : WPARAM {
  SAMPLE_SHOW_OUTPUT = 0,   // lParam: the window
  SAMPLE_SHOW_CAPTION = 1,  // lParam: the caption window
  SAMPLE_SAY_OUTPUT = 2,    // lParam: a CString* that the receiver deletes
  SAMPLE_SAY_CAPTION = 3,
};

// Any thread; what is SAMPLE_SAY_OUTPUT or SAMPLE_SAY_CAPTION. False when the text could not be
// posted (the parent is gone).
inline bool PostSampleText(HWND parent, SampleShow what, const CString& text) {
  CString* copy = new (std::nothrow) CString(text);
  if (copy == nullptr)
    return false;
  if (PostMessageW(parent, MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG, what, reinterpret_cast<LPARAM>(copy)))
    return true;
  delete copy;
  return false;
}

// Whether wParam of a UWM_PLGWNDTOAPP_UPDCAPTION_MSG says that its lParam owns a text.
inline bool CarriesSampleText(WPARAM what) { return what == SAMPLE_SAY_OUTPUT || what == SAMPLE_SAY_CAPTION; }

// The receiver of a SAMPLE_SAY_ message, once per message.
inline CString TakeSampleText(LPARAM lParam) {
  std::unique_ptr<CString> text(reinterpret_cast<CString*>(lParam));
  return text ? *text : CString();
}
