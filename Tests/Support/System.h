#pragma once
// What the test helpers need from the operating system; each OS folder implements all of it.

#include <filesystem>
#include <string>

namespace TestSupport::System {

// The folder for temporary files that the environment names (TMPDIR on POSIX).
std::filesystem::path TemporaryRoot();

// Creates a new, empty folder in parent whose name starts with prefix, readable only by the
// user. Throws std::runtime_error with the reason when it cannot.
std::filesystem::path CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix);

}  // namespace TestSupport::System
