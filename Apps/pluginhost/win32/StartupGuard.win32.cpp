// Windows form of the start-up guard's crash handling: an unhandled-exception filter, and the
// run-time's SIGABRT (abort() raises it and would otherwise end the process with status 3); and
// the desktop host's message box.

#include "Platform/Process.h"
#include "StartupGuardOs.h"

#include <windows.h>

#include <csignal>

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER gSavedFilter = nullptr;
void (*gSavedAbort)(int) = SIG_DFL;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  char description[96];
  DescribeCrash(static_cast<int>(code), description, sizeof description);
  ReportStartupCrash(description);
  // The exception code as the exit status, as the system gives it to a crashed process; ended
  // here, so that no debugger or error dialog (Wine starts one) changes it.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) {
  ReportStartupCrash("abort() was called");
  // The status the run-time's abort gives.
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace

namespace StartupGuardOs {

void InstallCrashHandlers() {
  gSavedFilter = SetUnhandledExceptionFilter(OnUnhandledException);
  gSavedAbort = std::signal(SIGABRT, OnAbort);
}

void RestoreCrashHandlers() {
  SetUnhandledExceptionFilter(gSavedFilter);
  std::signal(SIGABRT, gSavedAbort == SIG_ERR ? SIG_DFL : gSavedAbort);
}

void WriteError(const char* text, std::size_t length) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  std::size_t written = 0;
  while (written < length) {
    DWORD n = 0;
    if (!WriteFile(error, text + written, static_cast<DWORD>(length - written), &n, nullptr) || n == 0)
      return;
    written += n;
  }
}

void ShowMessage(const char* text) {
  // No allocation: this may run in the exception filter.
  wchar_t wide[2048];
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, sizeof wide / sizeof wide[0]) <= 0)
    return;
  // The system's own box: the platform's MessageBoxW goes to the host's presenter.
  ::MessageBoxW(nullptr, wide, L"pluginhost", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace StartupGuardOs
