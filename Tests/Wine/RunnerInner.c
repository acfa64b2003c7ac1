/* Supplies the 43 that RunnerDep passes on instead of its own 42. */
__declspec(dllexport) int RunnerInnerValue(void) { return 43; }
