// Windows backend: the module calls by which a module announces itself. May contain:
// AcquireModuleOf and ReleaseModule; loading and the rest of the module calls are the system's.

#include "Platform/Module.h"
#include "Platform/ModuleState.h"

namespace Platform {

// The system's handle of a module is valid for as long as the module is mapped, and the module
// state that asks lives inside that module, so no reference needs to be held.
HINSTANCE AcquireModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

void ReleaseModule(HINSTANCE) {}

}  // namespace Platform
