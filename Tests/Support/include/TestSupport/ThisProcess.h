#pragma once
// This process's own environment, threads and memory, for tests that watch what the process
// keeps. Child processes are in Program.h.

namespace TestSupport {

// Sets a variable of the process's own environment, as getenv reads it.
void SetEnvironment(const char* name, const char* value);

// Threads of this process, the calling one included.
int ThreadCount();

// Bytes of the process's memory that are resident (the working set on Windows).
long long ResidentBytes();

}  // namespace TestSupport
