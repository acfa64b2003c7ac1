#pragma once
// What the runtime test plug-ins report to the tests: a process-wide list of events in a library
// that stays loaded while the plug-ins come and go. All functions are thread-safe.

#define RUNTIME_RECORDER_API extern "C" __attribute__((visibility("default")))

// One event: who (a plug-in's name or "host"), what, and two numbers.
RUNTIME_RECORDER_API void RecorderAdd(const char* who, const char* what, long long a, long long b);
RUNTIME_RECORDER_API int RecorderCount();
// Copies event index into the buffers (truncated to size); 0 when there is no such event.
RUNTIME_RECORDER_API int RecorderGet(int index, char* who, int whoSize, char* what, int whatSize, long long* a,
                                     long long* b);
RUNTIME_RECORDER_API void RecorderClear();
// Blocks until at least count events named what are there, or timeoutMs has passed; returns
// whether they are. Serves no messages: for threads that nothing sends to.
RUNTIME_RECORDER_API int RecorderWaitFor(const char* what, int count, int timeoutMs);

// Thread message that the test posts to a runtime plug-in: wParam one of these, lParam an argument.
#define RUNTIME_COMMAND_MSG (0x8000u + 1u)
enum RuntimeCommand {
  CMD_START = 1,      // RequestStart(lParam, 99)
  CMD_STOP,           // RequestStop()
  CMD_UNLOAD,         // RequestUnload(lParam != 0)
  CMD_RESTART,        // RequestRestart()
  CMD_EXIT,           // RequestExitApp()
  CMD_SHUTDOWN,       // RequestShutdown()
  CMD_ICON,           // RequestChangeApplicationIcon(its icon 999), or null with lParam != 0
  CMD_SELF_UNLOAD,    // status LOADEDNOTRESPONSIVE, then end its own loop
  CMD_NULL_SENDER,    // a stop request with lParam 0
  CMD_SET_STATUS,     // SetStatus(lParam)
  CMD_REPORT_ERROR,   // records GetLastPluginError() as event "last-error" (a: its length)
  CMD_PING_LOOP,      // lParam start requests in a row, each made by the OnStart of the one before;
                      // then event "pings-done"
  CMD_HOLD,           // event "holding", then its thread serves nothing until an event "release"
                      // is recorded (or 60 s have passed)
};
