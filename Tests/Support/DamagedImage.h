#pragma once
// What the systems' tables of damaged copies (DamagedLibraries.posix.cpp, .win32.cpp) make their
// damage with: typed reads and writes at file offsets, cuts and random bytes.

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace TestSupport::DamagedImage {

using Bytes = std::vector<unsigned char>;

template <typename T>
T Read(const Bytes& bytes, std::size_t at) {
  if (at > bytes.size() || sizeof(T) > bytes.size() - at)
    throw std::runtime_error("the library is smaller than its headers say");
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

template <typename T>
void Write(Bytes& bytes, std::size_t at, const T& value) {
  if (at > bytes.size() || sizeof(T) > bytes.size() - at)
    throw std::runtime_error("a damage aimed past the end of the library");
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

inline Bytes Cut(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

// Random bytes over [from, from + length), the same on every run: the engine's sequence is fixed
// by the language.
inline void Scramble(Bytes& bytes, std::size_t from, std::size_t length, unsigned seed) {
  std::mt19937 engine(seed);
  for (std::size_t i = from; i < from + length && i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(engine());
}

}  // namespace TestSupport::DamagedImage
