#pragma once
// How the POSIX helpers start a child, shared by the runner (Program.posix.cpp) and the terminal.

#include "TestSupport/Program.h"

#include <sys/types.h>

namespace TestSupport::Posix {

// The descriptors that become the child's standard streams; -1 leaves it the caller's. With
// terminal, in is a terminal's secondary side that becomes the child's controlling terminal
// and all three of its streams.
struct Streams {
  int in = -1;
  int out = -1;
  int err = -1;
  bool terminal = false;
};

// Starts program with streams: the child's id, or -1 when it could not be made. Descriptors
// that the caller wants the child to have none of must be close-on-exec.
pid_t StartChild(const Program& program, const Streams& streams);

}  // namespace TestSupport::Posix
