// What Terminal.h does alike on every system: waiting for what the terminal shows.

#include "TestSupport/Terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>

namespace TestSupport {

// Gives the offset in mOut just past the match, so a following call can start there, or npos after
// failing the test.
std::size_t Terminal::WaitFor(const std::string& pattern, std::size_t from) {
  const std::regex expression(pattern);
  // One deadline spans all reads, so a steady trickle of output cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::smatch match;
    // The whole tail is searched again after each read, since a match may arrive in pieces.
    const std::string tail = mOut.substr(std::min(from, mOut.size()));
    if (std::regex_search(tail, match, expression))
      return from + static_cast<std::size_t>(match.position(0) + match.length(0));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
      ADD_FAILURE() << "/" << pattern << "/ did not come; the terminal shows:\n" << mOut;
      return std::string::npos;
    }
  }
}

}  // namespace TestSupport
