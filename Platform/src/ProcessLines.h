#pragma once
// The child process's channels carry lines; both OS forms of Process.h cut them the same way.

#include <string>

namespace Platform::Detail {

// Moves the first whole line of pending, without its line end ("\n" or "\r\n"), into line; false
// while pending holds no whole line.
inline bool TakeLine(std::string& pending, std::string& line) {
  const std::size_t end = pending.find('\n');
  if (end == std::string::npos)
    return false;
  line = pending.substr(0, end);
  pending.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

}  // namespace Platform::Detail
