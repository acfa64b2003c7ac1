#pragma once
// What the test helpers need from the operating system; each OS folder implements all of it.

#include "TestSupport/Program.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport::System {

// The folder for temporary files that the environment names (TMPDIR on POSIX).
std::filesystem::path TemporaryRoot();

// Creates a new, empty folder in parent whose name starts with prefix, readable only by the
// user. Throws std::runtime_error with the reason when it cannot.
std::filesystem::path CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix);

// The process's environment, NAME=value entries in UTF-8.
std::vector<std::string> Environment();

// Whether variable names that differ only in case name the same variable.
bool EnvironmentIgnoresCase();

// Whether a program finds the libraries it links through PATH, and the separator of its folders.
bool LibrariesAreFoundOnPath();
char PathListSeparator();

// Portable (Program.cpp): the environment a child of program gets, from the caller's.
std::vector<std::string> ChildEnvironment(const Program& program);

}  // namespace TestSupport::System
