// CString::FormatList with arbitrary patterns and arguments of arbitrary kinds: patterns come from
// resource files that translators edit, so no pattern may read memory it was not given.
//
// Input: the pattern as UTF-8 up to the first zero byte, then argument records, each a kind byte
// followed by its payload (missing bytes read as zero):
//   0 signed (8 bytes)   1 unsigned (8)   2 double (8, raw bits)   3 wide string (length, 2 bytes a
//   character)   4 narrow string (length, bytes)   5 pointer (8, never valid)   6 character (4)
//   7 null string (1: wide or narrow)   8 wide string (length, 4 bytes a character, any value)
// Every string lives in a heap block of exactly its length plus terminator, and the argument array
// in a block of exactly its count, so a read past either is a sanitizer report. A pattern with one
// integer conversion given an integer is also compared with the C library's rendering.

#include "Platform/String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kMaxArgs = 64;
constexpr std::size_t kMaxField = 4096;  // the limit on widths and precisions

class Input {
public:
  Input(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Done() const { return m_offset >= m_size; }
  uint64_t Bytes(std::size_t n) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const uint64_t byte = m_offset < m_size ? m_data[m_offset++] : 0;
      value |= byte << (8 * i);
    }
    return value;
  }
  std::size_t Remaining() const { return m_offset < m_size ? m_size - m_offset : 0; }

private:
  const uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_offset = 0;
};

// Strings owned for the duration of one call; each block is exactly as long as its text.
struct Storage {
  std::vector<std::unique_ptr<wchar_t[]>> wide;
  std::vector<std::unique_ptr<char[]>> narrow;
  std::size_t characters = 0;

  const wchar_t* Wide(Input& in, std::size_t unitBytes) {
    const std::size_t length = std::min<std::size_t>(in.Bytes(1), in.Remaining() / unitBytes);
    wide.emplace_back(new wchar_t[length + 1]);
    wchar_t* text = wide.back().get();
    for (std::size_t i = 0; i < length; ++i) {
      text[i] = static_cast<wchar_t>(static_cast<uint32_t>(in.Bytes(unitBytes)));
      // An embedded terminator would only shorten the string; keep the length honest.
      if (text[i] == 0) text[i] = L'?';
    }
    text[length] = 0;
    characters += length;
    return text;
  }
  const char* Narrow(Input& in) {
    const std::size_t length = std::min<std::size_t>(in.Bytes(1), in.Remaining());
    narrow.emplace_back(new char[length + 1]);
    char* text = narrow.back().get();
    for (std::size_t i = 0; i < length; ++i) {
      text[i] = static_cast<char>(in.Bytes(1));
      if (text[i] == 0) text[i] = '?';
    }
    text[length] = 0;
    characters += length;
    return text;
  }
};

Platform::FormatArg NextArg(Input& in, Storage& storage) {
  switch (in.Bytes(1) % 9) {
    case 0: return Platform::FormatArg(static_cast<long long>(in.Bytes(8)));
    case 1: return Platform::FormatArg(static_cast<unsigned long long>(in.Bytes(8)));
    case 2: {
      const uint64_t bits = in.Bytes(8);
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return Platform::FormatArg(value);
    }
    case 3: return Platform::FormatArg(storage.Wide(in, 2));
    case 4: return Platform::FormatArg(storage.Narrow(in));
    case 5: return Platform::FormatArg(reinterpret_cast<const int*>(static_cast<uintptr_t>(in.Bytes(8))));
    case 6: return Platform::FormatArg(static_cast<wchar_t>(static_cast<uint32_t>(in.Bytes(4))));
    case 7:
      if (in.Bytes(1) & 1) return Platform::FormatArg(static_cast<const wchar_t*>(nullptr));
      return Platform::FormatArg(static_cast<const char*>(nullptr));
    default: return Platform::FormatArg(storage.Wide(in, 4));
  }
}

// For a pattern of literal text around one integer conversion (flags, digit width and precision,
// a length modifier, d i u x X o) and an integer first argument: what printf renders for the
// value cut to the modifier's size, the way the platform's patterns read it.
std::optional<std::wstring> ExpectedInteger(const std::wstring& pattern, const Platform::FormatArg& arg) {
  if (arg.kind != Platform::FormatArg::Signed && arg.kind != Platform::FormatArg::Unsigned)
    return std::nullopt;
  const std::size_t percent = pattern.find(L'%');
  if (percent == std::wstring::npos)
    return std::nullopt;
  std::size_t p = percent + 1;
  std::wstring spec = L"%";
  while (p < pattern.size() && std::wcschr(L"-+ #0", pattern[p]) && pattern[p] != 0)
    spec += pattern[p++];
  auto number = [&](std::wstring& out) {
    unsigned long value = 0;
    bool any = false;
    while (p < pattern.size() && pattern[p] >= L'0' && pattern[p] <= L'9') {
      value = std::min<unsigned long>(value * 10 + (pattern[p++] - L'0'), kMaxField);
      any = true;
    }
    if (any)
      out += std::to_wstring(value);
  };
  number(spec);
  if (p < pattern.size() && pattern[p] == L'.') {
    spec += pattern[p++];
    number(spec);
  }
  int bits = 32;
  static const std::pair<const wchar_t*, int> kModifiers[] = {
      {L"I64", 64}, {L"I32", 32}, {L"hh", 8}, {L"ll", 64}, {L"h", 16}, {L"l", 32},
      {L"I", 64},   {L"z", 64},   {L"j", 64}, {L"t", 64}};
  for (const auto& [text, size] : kModifiers) {
    if (pattern.compare(p, std::wcslen(text), text) == 0) {
      p += std::wcslen(text);
      bits = size;
      break;
    }
  }
  if (p >= pattern.size() || !std::wcschr(L"diuxXo", pattern[p]) || pattern[p] == 0)
    return std::nullopt;
  const wchar_t conversion = pattern[p++];
  if (pattern.find(L'%', p) != std::wstring::npos)
    return std::nullopt;

  const unsigned long long raw = arg.kind == Platform::FormatArg::Signed ? static_cast<unsigned long long>(arg.i) : arg.u;
  const unsigned long long mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
  unsigned long long value = raw & mask;
  if ((conversion == L'd' || conversion == L'i') && bits < 64 && (value >> (bits - 1)) & 1)
    value |= ~mask;  // sign extension
  spec += L"ll";
  spec += conversion;
  std::vector<wchar_t> buffer(2 * kMaxField + 64);
  const int written = std::swprintf(buffer.data(), buffer.size(), spec.c_str(), value);
  if (written < 0)
    return std::nullopt;
  return pattern.substr(0, percent) + std::wstring(buffer.data(), static_cast<std::size_t>(written)) + pattern.substr(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const void* zero = std::memchr(data, 0, size);
  const std::size_t patternBytes = zero ? static_cast<const uint8_t*>(zero) - data : size;
  const std::string utf8(reinterpret_cast<const char*>(data), patternBytes);
  const CString pattern = CString::FromUtf8(utf8);

  Input in(data + patternBytes + (zero ? 1 : 0), size - patternBytes - (zero ? 1 : 0));
  Storage storage;
  std::vector<Platform::FormatArg> decoded;
  while (!in.Done() && decoded.size() < kMaxArgs)
    decoded.push_back(NextArg(in, storage));

  // Exactly count arguments: the block ends where the last one does.
  const std::size_t count = decoded.size();
  auto* args = static_cast<Platform::FormatArg*>(::operator new(count * sizeof(Platform::FormatArg)));
  for (std::size_t i = 0; i < count; ++i)
    new (&args[i]) Platform::FormatArg(decoded[i]);

  CString result(L"previous content");
  result.FormatList(pattern.GetString(), args, count);
  ::operator delete(args);

  if (count > 0) {
    if (const std::optional<std::wstring> expected = ExpectedInteger(pattern.Str(), decoded[0]);
        expected && *expected != result.Str()) {
      std::fprintf(stderr, "fuzz_format: \"%ls\" rendered \"%ls\", printf renders \"%ls\"\n", pattern.GetString(),
                   result.GetString(), expected->c_str());
      std::abort();
    }
  }

  // Each conversion takes at least two pattern characters and renders at most a limited width
  // around a limited precision plus the number's own digits; strings add at most their length.
  const std::size_t length = static_cast<std::size_t>(pattern.GetLength());
  const std::size_t conversions = length / 2 + 1;
  const std::size_t bound = length + conversions * (2 * kMaxField + 512) + storage.characters;
  if (static_cast<std::size_t>(result.GetLength()) > bound) {
    std::fprintf(stderr, "fuzz_format: result of %d characters exceeds the bound %zu\n", result.GetLength(), bound);
    std::abort();
  }
  return 0;
}
