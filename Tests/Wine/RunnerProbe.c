/* A program for the runner's test: what it does is chosen by its first argument.
     exit N         prints "probe N" and exits with N
     load FILE [N]  LoadLibrary of FILE, which fails: prints the error code, exits with N (0)
     prompt         asks for a name on standard error without ending the line, then greets it
     map-fails FILE N  the first N starts (counted in FILE) end as Wine does when it cannot map
                    its shared user data; the next one prints how many starts there were */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "exit") == 0) {
    printf("probe %s\n", argv[2]);
    return atoi(argv[2]);
  }
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "load") == 0) {
    HMODULE module = LoadLibraryA(argv[2]);
    printf("load %s %lu\n", module ? "loaded" : "failed", module ? 0ul : GetLastError());
    return argc == 4 ? atoi(argv[3]) : 0;
  }
  if (argc == 2 && strcmp(argv[1], "prompt") == 0) {
    char name[64] = "";
    fputs("name? ", stderr);
    fflush(stderr);
    if (!fgets(name, sizeof name, stdin)) return 2;
    name[strcspn(name, "\r\n")] = 0;
    printf("hello %s\n", name);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "map-fails") == 0) {
    int starts = 1;
    FILE* count = fopen(argv[2], "r");
    if (count) {
      if (fscanf(count, "%d", &starts) == 1) ++starts;
      fclose(count);
    }
    count = fopen(argv[2], "w");
    if (!count) return 2;
    fprintf(count, "%d\n", starts);
    fclose(count);
    if (starts <= atoi(argv[3])) {
      fputs("err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n", stderr);
      return 1;
    }
    printf("started %d times\n", starts);
    return 0;
  }
  fputs("usage: RunnerProbe exit N | load FILE [N] | prompt | map-fails FILE N\n", stderr);
  return 2;
}
