// The POSIX form of System.h and of the checks in Modules.h: calls of the C library and the
// dynamic loader only, no test logic.

#include "System.h"

#include "TestSupport/Modules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dlfcn.h>
#include <unistd.h>

namespace TestSupport {

std::filesystem::path System::TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  return root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::path("/tmp");
}

std::filesystem::path System::CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
  return pattern;
}

bool IsLibraryMapped(const std::string& path) {
  // RTLD_NOLOAD maps nothing: it only answers for a library that is already there.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr)
    ::dlclose(handle);
  return handle != nullptr;
}

}  // namespace TestSupport
