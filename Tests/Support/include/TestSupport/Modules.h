#pragma once
// Whether the process has a library mapped, asked of the operating system's loader directly, so
// that a test can see a FreeLibrary really unload.

#include <string>

namespace TestSupport {

// True while the library at path is mapped into the process. Maps nothing itself.
bool IsLibraryMapped(const std::string& path);

}  // namespace TestSupport
