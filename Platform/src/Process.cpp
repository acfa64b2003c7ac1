// The portable part of the child process: how a crash is named.

#include "Platform/Process.h"
#include "Os.h"

void DescribeCrash(int code, char* text, std::size_t size) {
  if (size == 0)
    return;
  std::size_t length = 0;
  const auto add = [&](const char* part) {
    while (*part != '\0' && length + 1 < size)
      text[length++] = *part++;
  };
  add(CrashCodeMember());
  add(" ");
  const long long value = CrashCodeValue(code);
  // The digits are made here, from the last: no formatting call is safe in a signal handler.
  char number[24];
  char* first = number + sizeof number;
  *--first = '\0';
  if (Platform::Detail::OsCrashCodeIsHex()) {
    unsigned long long bits = static_cast<unsigned long long>(value);
    for (int i = 0; i < 8; ++i, bits >>= 4)
      *--first = "0123456789ABCDEF"[bits & 0xF];
    add("0x");
  } else {
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      *--first = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
      add("-");
  }
  add(first);
  if (const char* name = Platform::Detail::OsCrashName(code)) {
    add(", ");
    add(name);
  }
  text[length] = '\0';
}
