#pragma once
// POSIX backend: file names between CString and the system's bytes. A name is bytes here, not
// necessarily UTF-8: what does not decode is kept as escaped bytes (Utf8.h's kEscapeBytes) and
// written back as the same bytes, so every name a folder lists can be opened again.

#include "Platform/String.h"
#include "Utf8.h"

#include <limits>
#include <string>

namespace Platform::Detail {

inline std::string ToOsPath(const CString& path) {
  std::string bytes;
  EncodeUtf8(path.GetString(), static_cast<std::size_t>(path.GetLength()), bytes, IllFormed::kEscapeBytes);
  return bytes;
}

inline CString FromOsPath(const char* bytes) {
  std::wstring wide;
  DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes), nullptr, std::numeric_limits<std::size_t>::max(), wide,
             IllFormed::kEscapeBytes);
  return CString(wide);
}

}  // namespace Platform::Detail
