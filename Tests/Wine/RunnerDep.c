/* RunnerDep.dll in three builds: plain; RUNNER_DEP_NEEDS_INNER, which imports RunnerInner.dll;
   RUNNER_DEP_INIT_FAILS, whose DllMain refuses the process. */
#include <windows.h>

#ifdef RUNNER_DEP_NEEDS_INNER
__declspec(dllimport) int RunnerInnerValue(void);
#endif

__declspec(dllexport) int RunnerDepValue(void) {
#ifdef RUNNER_DEP_NEEDS_INNER
  return RunnerInnerValue();
#else
  return 42;
#endif
}

#ifdef RUNNER_DEP_INIT_FAILS
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  return reason != DLL_PROCESS_ATTACH;
}
#endif
