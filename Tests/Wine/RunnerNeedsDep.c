/* Imports RunnerDep.dll, so Wine loads it (and what it needs) before main. */
#include <stdio.h>

__declspec(dllimport) int RunnerDepValue(void);

int main(void) {
  printf("dep %d\n", RunnerDepValue());
  return 0;
}
