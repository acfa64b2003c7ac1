// Windows has no pseudo-terminal that a test could start a program at (ProgramsRunAtAPseudoTerminal
// is false), so this terminal never starts and says so to a test that uses it all the same.

#include "TestSupport/Terminal.h"

#include <gtest/gtest.h>

namespace TestSupport {

Terminal::Terminal(const Program&) {}

Terminal::~Terminal() = default;

void Terminal::Type(const std::string&) { ADD_FAILURE() << "no pseudo-terminal on this system"; }

int Terminal::Wait() { return -1; }

bool Terminal::ReadSome(int) { return false; }

}  // namespace TestSupport
