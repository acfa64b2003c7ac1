// What Program.h does alike on every system: the child's environment.

#include "System.h"

#include <cctype>
#include <filesystem>

namespace TestSupport {

namespace {

// The '=' must come right after the name's length, so PATH does not match PATHEXT=x; the size
// check keeps that index inside entry.
bool Names(const std::string& entry, const std::string& name, bool ignoreCase) {
  if (entry.size() <= name.size() || entry[name.size()] != '=')
    return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // std::toupper is undefined for negative values, which a plain char of a UTF-8 entry can have.
    const unsigned char a = static_cast<unsigned char>(entry[i]), b = static_cast<unsigned char>(name[i]);
    if (ignoreCase ? std::toupper(a) != std::toupper(b) : a != b)
      return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> System::ChildEnvironment(const Program& program) {
  const bool ignoreCase = EnvironmentIgnoresCase();
  const bool path = !program.libraryFolders.empty() && LibrariesAreFoundOnPath();
  std::string searched;
  std::vector<std::string> environment;
  for (const std::string& entry : Environment()) {
    bool removed = false;
    for (const std::string& name : program.unset)
      removed = removed || Names(entry, name, ignoreCase);
    // The caller's PATH is held back here, its value kept in searched, so that the child gets a
    // single rebuilt entry with libraryFolders ahead of it.
    if (path && Names(entry, "PATH", ignoreCase)) {
      searched = entry.substr(entry.find('=') + 1);
      removed = true;
    }
    if (!removed)
      environment.push_back(entry);
  }
  if (path) {
    std::string folders;
    for (const std::string& folder : program.libraryFolders)
      folders += std::filesystem::absolute(std::filesystem::u8path(folder)).make_preferred().u8string() +
                 PathListSeparator();
    // Each folder was followed by a separator; with nothing to come after, the last one would
    // leave an empty entry in the list.
    if (searched.empty())
      folders.pop_back();
    environment.push_back("PATH=" + folders + searched);
  }
  environment.insert(environment.end(), program.set.begin(), program.set.end());
  return environment;
}

}  // namespace TestSupport
