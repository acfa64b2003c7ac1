#pragma once
// Whole files read and written in one call. A write that fails fails the running test; a read
// of a file that cannot be read gives nothing, for the test's comparison to show.

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

std::string ReadFileText(const std::filesystem::path& path);
std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's content, creating the folders above it that are missing.
void WriteFileText(const std::filesystem::path& path, const std::string& content);

// Lets every user of the system write path besides what it allowed: the mode's bit for others on
// POSIX, an access entry for Everyone on Windows. False when the system refused.
bool LetEveryoneWrite(const std::filesystem::path& path);

// Makes a FIFO at path; false when it cannot (always where FoldersHoldFifos is false).
bool CreateFifo(const std::filesystem::path& path);

// A path written with '/' in the separator of the platform (Platform::kPathSeparator), for
// calls that take the system's own form.
std::string WithSystemSeparators(std::string path);

}  // namespace TestSupport
