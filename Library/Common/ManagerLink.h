#pragma once
// Internal: the one link from the layers below the manager up to it. The Plugin layer may not
// include the manager, yet a failed worker job's warning box is captioned with the loaded
// plug-in's name, which only the manager knows. The manager implements this interface and
// registers itself while it lives; without a registered manager every answer is empty.

#include "Platform/String.h"
#include "Platform/Types.h"

class ManagerLink {
public:
  // The loaded plug-in's name; empty when none is loaded. Any thread.
  virtual CString LoadedPluginName() = 0;
  // The host's main window that requests go to (named, or the application's); null for none.
  // Any thread.
  virtual HWND HostMainWindow() = 0;
  // A start or stop of the manager's has reached the plug-in's thread, whose id is thread: it is
  // no longer waiting. False when it is moot, that thread's plug-in being unloaded. That thread.
  virtual bool TakePluginCommand(DWORD thread) = 0;

protected:
  ~ManagerLink() = default;
};

// Makes link the manager that answers, in place of any before it: the manager registers itself
// as it is made. Any thread.
void RegisterManagerLink(ManagerLink* link);
// Ends link's registration if it is still the registered one: the manager, before its records
// go. Returns once no call is answering through link. Any thread.
void UnregisterManagerLink(ManagerLink* link);
// The registered manager's answer, or an empty name. The registration cannot end while a call
// runs. Any thread.
CString LoadedPluginNameOfManager();
// The same for HostMainWindow (null without a manager) and TakePluginCommand (true without one:
// a plug-in that no manager drives serves what reaches it).
HWND HostMainWindowOfManager();
bool TakePluginCommandOfManager(DWORD thread);
