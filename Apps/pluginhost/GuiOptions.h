#pragma once
// What pluginhost gui is asked to do at start, from its command line.

#include <string>
#include <vector>

struct GuiOptions {
  std::string load;        // a plug-in id to load into the view at start; empty: none
  bool start = false;      // and to start it
  std::string screenshot;  // a PNG file to save the frame into; empty: none
  long after = 0;          // seconds after the start at which the screenshot is taken
};

// The frame window and its loop until the frame is closed; the exit status. Windows build only.
int RunDesktopHost(const GuiOptions& options);
