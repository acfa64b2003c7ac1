#pragma once
// POSIX backend: the check of a shared library's file before the system loader maps it. The
// loader trusts the file's headers: a segment that reaches past the end of a cut file is mapped
// all the same, and the first read of it ends the process with SIGBUS. So LoadLibraryW hands the
// loader only a file whose headers describe what the file really holds.

#include "Platform/Error.h"

#include <string>

namespace Platform::Detail {

struct ElfVerdict {
  // ERROR_SUCCESS: the loader may map the file. ERROR_BAD_EXE_FORMAT: no library of this process's
  // kind (no ELF file, another machine, class, byte order or system). ERROR_FILE_CORRUPT: a
  // library whose headers point past its end or outside its own parts.
  DWORD code = ERROR_SUCCESS;
  // What is wrong, in one line without the path: "cut short: segment 2 ends at byte 53,416 of a
  // 26,708-byte file".
  std::string reason;
};

// Reads the ELF header, the program headers and the dynamic section of the open file fd with
// bounded reads, and says whether the loader would find everything it reads from them inside the
// file and inside the segments it maps. A library crafted to attack the loader can still pass:
// relocations and symbols are not looked at. Any thread; fd's offset is not moved.
ElfVerdict CheckElfImage(int fd);

// n with its thousands grouped by commas ("53,416"), as the reasons write their numbers.
std::string GroupedNumber(unsigned long long n);

}  // namespace Platform::Detail
