// The portable part of the child process: the lines of its channels and how a crash is named.

#include "Platform/Process.h"
#include "Os.h"

namespace {

// The first character at or after at that JoinFields escapes (split: that SplitFields reads), or
// npos.
std::size_t FindSpecial(const std::string& text, std::size_t at, bool split) {
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\\' || c == '\t' || (!split && (c == '\n' || c == '\r')))
      return at;
  }
  return std::string::npos;
}

}  // namespace

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0)
      line += '\t';
    const std::string& field = fields[i];
    // Runs without a character to escape are copied whole.
    for (std::size_t at = 0; at < field.size();) {
      const std::size_t special = FindSpecial(field, at, false);
      line.append(field, at, (special == std::string::npos ? field.size() : special) - at);
      if (special == std::string::npos)
        break;
      const char c = field[special];
      line += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
      at = special + 1;
    }
  }
  return line;
}

bool SplitFields(const std::string& line, std::vector<std::string>& fields) {
  std::vector<std::string> parts(1);
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t special = FindSpecial(line, at, true);
    parts.back().append(line, at, (special == std::string::npos ? line.size() : special) - at);
    if (special == std::string::npos)
      break;
    if (line[special] == '\t') {
      parts.emplace_back();
      at = special + 1;
      continue;
    }
    const char next = special + 1 < line.size() ? line[special + 1] : '\0';
    if (next == '\\')
      parts.back() += '\\';
    else if (next == 't')
      parts.back() += '\t';
    else if (next == 'n')
      parts.back() += '\n';
    else if (next == 'r')
      parts.back() += '\r';
    else
      return false;
    at = special + 2;
  }
  fields.swap(parts);
  return true;
}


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
