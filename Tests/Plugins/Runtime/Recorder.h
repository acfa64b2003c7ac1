#pragma once
// What the runtime test plug-ins report to the tests: a process-wide list of events in a library
// that stays loaded while the plug-ins come and go. All functions are thread-safe.

#ifdef __cplusplus
#define RUNTIME_RECORDER_API extern "C" __attribute__((visibility("default")))
#else
#define RUNTIME_RECORDER_API __attribute__((visibility("default")))
#endif

// One event: who (a plug-in's name or "host"), what, and two numbers.
RUNTIME_RECORDER_API void RecorderAdd(const char* who, const char* what, long long a, long long b);
// The Platform's id of the calling thread, as the tests' GetCurrentThreadId gives it: for a
// plug-in of the C interface, which links nothing of the Platform.
RUNTIME_RECORDER_API unsigned long RecorderThreadId(void);
RUNTIME_RECORDER_API int RecorderCount(void);
// Copies event index into the buffers (truncated to size); 0 when there is no such event.
RUNTIME_RECORDER_API int RecorderGet(int index, char* who, int whoSize, char* what, int whatSize, long long* a,
                                     long long* b);
RUNTIME_RECORDER_API void RecorderClear(void);
// Blocks until at least count events named what are there, or timeoutMs has passed; returns
// whether they are. Serves no messages: for threads that nothing sends to.
RUNTIME_RECORDER_API int RecorderWaitFor(const char* what, int count, int timeoutMs);

// Thread message that the test posts to a runtime plug-in: wParam one of these, lParam an argument.
#define RUNTIME_COMMAND_MSG (0x8000u + 1u)
#define RUNTIME_PROGRESS_MSG (0x8000u + 2u)
#define RUNTIME_JOB_STEPS 5
#define RUNTIME_JOB_FAILURE (-5)
// The worker job's runs: RUNTIME_JOB_STEPS steps with progress, then event "job-done"; the same
// failing with RUNTIME_JOB_FAILURE at step 3 (event "job-failed"); steps until it is asked to
// stop (event "job-aborted", a: the steps done), at most for a long while.
enum JobMode { JOB_COMPLETES = 0, JOB_FAILS = 1, JOB_UNTIL_ABORT = 2 };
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
  CMD_JOB,            // begins its worker job, lParam one of JobMode; its progress goes to the
                      // host's main window as RUNTIME_PROGRESS_MSG (wParam the step, lParam steps)
  CMD_JOB_ABORT,      // asks the worker job to stop
};
