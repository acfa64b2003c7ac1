#pragma once
// Thread message that the fault and soak tests post to their plug-ins: wParam one of these,
// lParam an argument. Events go to the runtime tests' recorder (Recorder.h).

#define FAULT_COMMAND_MSG (0x8000u + 2u)
enum FaultCommand {
  FC_START = 1,     // RequestStart with its own thread id as wParam
  FC_STOP,          // RequestStop()
  FC_UNLOAD,        // RequestUnload(lParam != 0)
  FC_RESTART,       // RequestRestart()
  FC_EXIT,          // RequestExitApp()
  FC_SHUTDOWN,      // RequestShutdown()
  FC_ICON,          // RequestChangeApplicationIcon(its icon 999)
  FC_SELF_UNLOAD,   // status LOADEDNOTRESPONSIVE, then end its own loop
  FC_QUIT,          // end its own loop, status unchanged
  FC_SET_STATUS,    // SetStatus(lParam)
  FC_JOB_BEGIN,     // start its worker job unless it runs
  FC_JOB_SHUTDOWN,  // Shutdown() of its worker job
  FC_OTHER_STRING,  // event "other-string", a: length of GetStringResourceFromOtherDLL(1001, lParam)
};
