// Arbitrary bytes as a library file for the check LoadLibraryW makes before the loader sees a
// file: it must read only inside the file whatever its headers say, and give one of its three
// verdicts, a refusal always with a one-line reason.

#include "posix/ElfImage.posix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_elf_image: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz_elf_image", MFD_CLOEXEC);
  if (fd < 0) Fail("no memory file");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Fail("cannot write the memory file");
    done += static_cast<std::size_t>(n);
  }
  const Platform::Detail::ElfVerdict verdict = Platform::Detail::CheckElfImage(fd);
  close(fd);
  if (verdict.code == ERROR_SUCCESS) {
    if (!verdict.reason.empty()) Fail("an accepted file with a reason");
    return 0;
  }
  if (verdict.code != ERROR_BAD_EXE_FORMAT && verdict.code != ERROR_FILE_CORRUPT) Fail("an unexpected code");
  if (verdict.reason.empty()) Fail("a refusal without a reason");
  if (verdict.reason.find_first_of("\r\n") != std::string::npos) Fail("a reason of more than one line");
  return 0;
}
