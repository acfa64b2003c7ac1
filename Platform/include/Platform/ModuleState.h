#pragma once
// Module state: which module the calling code belongs to and which module the calling thread
// currently reads its resources from.
//
// Every module (executable, framework, plug-in) has its own static module state, reached with
// AfxGetStaticModuleState() from code compiled into that module. AFX_MANAGE_STATE makes a module
// state the calling thread's current one for a scope:
//   extern "C" AbstractPlugin* CreatePlugin() {
//     AFX_MANAGE_STATE(AfxGetStaticModuleState());
//     return new MyPlugin;  // its constructor sees AfxGetResourceHandle() == this library
//   }
// Libraries using it are built with hidden visibility, so each keeps its own state.

#include "Platform/Export.h"
#include "Platform/Types.h"

struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle;
  HINSTANCE m_hCurrentResourceHandle;
};

// The calling thread's current module state; the executable's (process-wide) when the thread has
// none in effect. Thread-safe.
PLATFORM_API AFX_MODULE_STATE* AfxGetModuleState();
// The calling thread's current resource module (default: the executable). Thread-safe.
PLATFORM_API HINSTANCE AfxGetResourceHandle();
// Sets the resource module of the calling thread's current module state. Call it while no other
// thread uses that state (start-up, or inside the thread's own AFX_MANAGE_STATE scope).
PLATFORM_API void AfxSetResourceHandle(HINSTANCE resource);
// The module of the calling thread's current module state (default: the executable).
PLATFORM_API HINSTANCE AfxGetInstanceHandle();

namespace Platform {
// Makes state the calling thread's current module state (null: the executable's); returns the
// previous one, for restoring.
PLATFORM_API AFX_MODULE_STATE* SwapThreadModuleState(AFX_MODULE_STATE* state);
// Module handle of the module that contains address, held until ReleaseModule.
PLATFORM_API HINSTANCE AcquireModuleOf(const void* address);
PLATFORM_API void ReleaseModule(HINSTANCE module);

// The per-module state behind AfxGetStaticModuleState.
class StaticModuleState {
public:
  StaticModuleState() {
    m_state.m_hCurrentInstanceHandle = AcquireModuleOf(this);
    m_state.m_hCurrentResourceHandle = m_state.m_hCurrentInstanceHandle;
  }
  ~StaticModuleState() { ReleaseModule(m_state.m_hCurrentInstanceHandle); }
  StaticModuleState(const StaticModuleState&) = delete;
  StaticModuleState& operator=(const StaticModuleState&) = delete;
  AFX_MODULE_STATE m_state;
};
}  // namespace Platform

#if defined(__GNUC__)
#define PLATFORM_MODULE_LOCAL __attribute__((visibility("hidden")))
#else
#define PLATFORM_MODULE_LOCAL
#endif

// The state of the module that the calling code is compiled into (one per module, since the
// function is local to each module).
PLATFORM_MODULE_LOCAL inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static Platform::StaticModuleState state;
  return &state.m_state;
}

// Scope guard of AFX_MANAGE_STATE; one thread only (the one that made it).
class AFX_MAINTAIN_STATE2 {
public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_pPrevious(Platform::SwapThreadModuleState(state)) {}
  ~AFX_MAINTAIN_STATE2() { Platform::SwapThreadModuleState(m_pPrevious); }
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
  AFX_MODULE_STATE* m_pPrevious;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _afxManageStateGuard(p)
