#pragma once
// The process-wide table of module records behind HMODULE / HINSTANCE (one per loaded ELF
// object that the platform knows of). Internal to the POSIX implementation.
//
// Locking rule: the table lock is never held across a call into the dynamic loader (dlopen,
// dlclose, dladdr, dlsym), because the loader runs module constructors and destructors under its
// own lock and those call back into the table.

#include "Platform/Types.h"

#include <cstddef>
#include <functional>
#include <string>

namespace Platform {

struct ResourceFile;

// The executable's handle (never null, never released).
HINSTANCE ExecutableModule();

// Calls visit with the parsed embedded resources of module (null: the executable) while the
// module cannot go away. Returns false with a last error when the handle names no module
// (ERROR_INVALID_HANDLE) or the module has no resources (ERROR_RESOURCE_DATA_NOT_FOUND). visit
// must not call back into the module table or the loader.
bool VisitModuleResources(HINSTANCE module, const std::function<void(const ResourceFile&)>& visit);

// Full path of module, UTF-8; false when the handle names no module.
bool ModulePath(HINSTANCE module, std::string& path);

// Classifies a failed dlopen of path from the loader's message: ERROR_MOD_NOT_FOUND,
// ERROR_BAD_EXE_FORMAT, ERROR_PROC_NOT_FOUND or ERROR_ACCESS_DENIED.
DWORD ClassifyLoadFailure(const std::string& path, const std::string& loaderMessage);

}  // namespace Platform
