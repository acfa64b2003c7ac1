#pragma once
// How the sample plug-ins show things to a host. Windows here draw nothing, so a plug-in window
// "shows" text, and tells its parent (the host's view) what it shows:
//
//  - Output: the plug-in window's own text. After changing it, the plug-in sends
//    UWM_PLGWNDTOAPP_UPDCAPTION_MSG to the parent with wParam SAMPLE_SHOW_OUTPUT and lParam the
//    window.
//  - Caption: the text of a second window, a child of the plug-in window, which a host shows as
//    the title of the plug-in's page. After changing it, the same message with wParam
//    SAMPLE_SHOW_CAPTION and lParam the caption window.
//  - Progress: a message that the plug-in declares with AddMessage (so the host learns it from
//    PluginManager::GetLoadedPluginMessages), posted to the parent with wParam the steps done and
//    lParam the steps in all.
//
// The host reads the text with GetWindowTextW of the window in lParam, which every host can do,
// in C as in C++, and nothing crosses for it to free. The message is sent, not posted, so the
// text it reads is the one the note is about: the plug-in waits until the host has read it, and
// neither a later change nor the window's destruction comes between. A host's thread that waits
// for a plug-in (an unload) serves sent messages, so a note never holds it up.

#include "MessageLibrary.h"

#include "Platform/Messages.h"
#include "Platform/Types.h"

enum SampleShow : WPARAM {
  SAMPLE_SHOW_OUTPUT = 0,   // lParam: the window
  SAMPLE_SHOW_CAPTION = 1,  // lParam: the caption window
};

// Any thread: tells parent that window's text, the what of the plug-in, has changed. Returns once
// the parent's thread has handled it; at once when parent is no window.
inline void SendSampleNote(HWND parent, SampleShow what, HWND window) {
  if (parent != nullptr)
    SendMessageW(parent, MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG, what, reinterpret_cast<LPARAM>(window));
}
