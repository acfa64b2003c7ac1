/*
 * Puts one damaged copy on disk and builds the strings around it: its file name and numbers with
 * grouped digits.
 */
#include "TestSupport/DamagedLibraries.h"

#include "TestSupport/Files.h"

#include "Platform/Module.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>

namespace TestSupport {

void WriteDamagedCopy(const DamagedLibrary& copy, const std::filesystem::path& file) {
  if (copy.folder) {
    std::filesystem::create_directories(file);
    return;
  }
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(copy.bytes.data()), static_cast<std::streamsize>(copy.bytes.size()));
  out.close();
  // A failed open, write or final flush in close all leave their mark on the stream, so one check
  // covers them.
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

std::string DamagedFileName(const DamagedLibrary& copy) {
  const wchar_t* suffix = Platform::kLibrarySuffix;
  return "libDamaged-" + copy.name + std::string(suffix, suffix + std::wcslen(suffix));
}

std::string GroupedNumber(unsigned long long n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the positions still to come unshifted: 1234567 gets a comma at 4,
  // then at 1, giving 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace TestSupport
