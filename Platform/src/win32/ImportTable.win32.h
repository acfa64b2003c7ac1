#pragma once
// Why a DLL did not load for want of another: the DLL names its image imports at load time,
// and the first of them (or of theirs) that the loader would not find. Windows only.

#include <string>
#include <vector>

namespace Platform::Detail {

// The DLL names that the PE image at path imports when it is loaded (not the delay-loaded
// ones), in the order of its import table; false when the file cannot be read as a PE image.
// Reads only the headers and the import table, each read bounded by the file's size.
bool ReadImportedLibraries(const std::wstring& path, std::vector<std::string>& names);

// For a library whose load failed with ERROR_MOD_NOT_FOUND: "C:\...\a.dll needs b.dll, which was
// not found ..." naming the import that resolves neither as a loaded module nor in the places the
// loader looks (the importing library's folder, the system folders, the current directory,
// PATH), following the imports of the libraries found beside it; when every import resolves,
// that the library or one it needs was not found.
std::wstring DescribeMissingImport(const std::wstring& path);

}  // namespace Platform::Detail
