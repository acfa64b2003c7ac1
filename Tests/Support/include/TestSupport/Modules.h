#pragma once
// Libraries asked of the operating system's loader directly: whether the process has one mapped,
// so that a test can see a FreeLibrary really unload, and loading one past the platform layer.

#include <string>

namespace TestSupport {

// True while the library at path is mapped into the process. Maps nothing itself.
bool IsLibraryMapped(const std::string& path);

// The system's own loader, past the platform layer, for tests that need a second module
// without the platform's module records. OpenLibrary gives null with the loader's reason in
// *error.
void* OpenLibrary(const std::string& path, std::string* error);
void* FindLibrarySymbol(void* library, const char* name);
bool CloseLibrary(void* library);

}  // namespace TestSupport
