#pragma once
// A program at a pseudo-terminal, as a person at a terminal runs it: the test types keys and
// reads what the terminal shows. Only where ProgramsRunAtAPseudoTerminal (SystemFacts.h) holds;
// elsewhere it never starts. Not thread-safe: one thread drives it.

#include "TestSupport/Program.h"

#include <cstddef>
#include <string>

namespace TestSupport {

class Terminal {
public:
  // Starts program (its path, arguments, folder and environment) at a new terminal.
  explicit Terminal(const Program& program);
  // Kills the program when it has not been waited for.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Started() const { return mChild > 0 && mMain >= 0; }
  void Type(const std::string& keys);
  // Reads until what the terminal shows from position from on matches pattern, for a minute
  // at the most: the position after the match, or npos (and a failure of the test).
  std::size_t WaitFor(const std::string& pattern, std::size_t from = 0);
  // The exit status once the program has ended by itself; -1 when it did not in time.
  int Wait();
  // Everything the terminal has shown.
  const std::string& Out() const { return mOut; }

private:
  // Reads what comes within milliseconds; false when nothing came or the terminal is closed.
  bool ReadSome(int milliseconds);

  int mMain = -1;  // the terminal's side that the test holds
  long mChild = -1;
  bool mWaited = false;
  std::string mOut;
};

}  // namespace TestSupport
