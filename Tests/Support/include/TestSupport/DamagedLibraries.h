#pragma once
// Damaged copies of a built library, each with what loading it must give: the cuts of an
// interrupted copy, each header field of the system's library format made wrong, parts that
// point past the end, random bytes, an empty file and a folder; and harmful copies, whose damage
// takes down the process that loads them. The cuts, the random bytes, the empty file and the
// folder are made for every system; the header fields and the harmful damage are the system's
// own format's (posix/DamagedLibraries.posix.cpp, win32/DamagedLibraries.win32.cpp). The
// factory's and build record's damage needs a plug-in library.

#include "Platform/Types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

struct DamagedLibrary {
  std::string name;  // says the damage, and names the copy's file
  std::vector<unsigned char> bytes;
  bool folder = false;  // a folder of the library's name in place of a file
  // The outcome: ERROR_SUCCESS, the copy loads; else the load is refused with this code, and
  // (where the system's text carries the loader's reason) the text contains reason.
  DWORD code = 0;
  std::string reason;
  // Damage that only the load or the library's own code meets (relocations, symbols, hash
  // tables, RELRO, init code, code; import, export, resource and TLS tables): loading the copy
  // may crash, end or hang the process, so only a probe in another process may load it, and what
  // it gives there (code and reason say nothing) is not fixed. Whatever it gives, no host falls.
  bool harmful = false;
};

// The table for library, a shared library of this system built by the project.
std::vector<DamagedLibrary> DamagedCopiesOf(const std::filesystem::path& library);

// Writes the copy into folder under file (a folder for DamagedLibrary::folder).
void WriteDamagedCopy(const DamagedLibrary& copy, const std::filesystem::path& file);

// The file name of a copy: "libDamaged-<name>" and the system's library suffix.
std::string DamagedFileName(const DamagedLibrary& copy);

// n as the loader's reasons write numbers, thousands grouped by commas: "53,416".
std::string GroupedNumber(unsigned long long n);

}  // namespace TestSupport
