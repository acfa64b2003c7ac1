// POSIX backend: the user's language settings from the environment. May contain:
// GetOsUserLanguages (Os.h) and nothing with state, since the tests link it directly.

#include "Os.h"

#include <algorithm>
#include <cstdlib>

namespace Platform::Detail {

// LANGUAGE (split at ':'), LC_ALL, LC_MESSAGES, LANG, in this order.
std::vector<std::string> GetOsUserLanguages() {
  std::vector<std::string> settings;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string all(list);
    std::size_t start = 0;
    while (start <= all.size()) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      if (end > start) settings.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') settings.emplace_back(value);
  }
  return settings;
}

}  // namespace Platform::Detail
