#pragma once
// How the sample plug-ins show things to a host. Windows here draw nothing, so a plug-in window
// "shows" text, and tells its parent (the host's view) when that text changed:
//
//  - Output: the plug-in window's own text. After changing it, the plug-in posts
//    UWM_PLGWNDTOAPP_UPDCAPTION_MSG to the parent with wParam SAMPLE_SHOW_OUTPUT and lParam the
//    plug-in window's handle.
//  - Caption: the text of a second window, a child of the plug-in window, which a host shows as
//    the title of the plug-in's page. After changing it, the same message with wParam
//    SAMPLE_SHOW_CAPTION and lParam that window's handle.
//  - Progress: a message that the plug-in declares with AddMessage (so the host learns it from
//    PluginManager::GetLoadedPluginMessages), posted to the parent with wParam the steps done and
//    lParam the steps in all.
//
// The host reads the text when the message arrives (window texts may be read on any thread), so
// a burst of changes shows at least the latest one. A message naming a window that is gone is
// ignored.

#include "Platform/Types.h"

enum SampleShow : WPARAM {
  SAMPLE_SHOW_OUTPUT = 0,
  SAMPLE_SHOW_CAPTION = 1,
};
