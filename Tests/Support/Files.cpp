/*
 * Streams each file in binary mode, so line ends and zero bytes pass unchanged on both systems,
 * and converts path separators one character at a time.
 */
#include "TestSupport/Files.h"

#include "Platform/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace TestSupport {

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::filesystem::path& path, const std::string& content) {
  std::error_code error;
  // A bare file name has no parent to create. The error is not looked at here, because a folder
  // that could not be made shows up as the failed open below.
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out << content;
  // Closing flushes the buffer, so the check below also sees a write error that appears only then.
  out.close();
  if (!out)
    ADD_FAILURE() << "cannot write " << path;
}

std::string WithSystemSeparators(std::string path) {
  for (char& ch : path) {
    if (ch == '/') ch = static_cast<char>(Platform::kPathSeparator);
  }
  return path;
}

}  // namespace TestSupport
