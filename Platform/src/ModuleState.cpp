// Module states and the chain of extension modules.

#include "Platform/ModuleState.h"

#include "Platform/Error.h"
#include "Platform/Module.h"

#include <algorithm>
#include <mutex>

namespace {

// The executable's state, in effect on every thread that has not made another one current.
AFX_MODULE_STATE& ApplicationState() {
  // Built by the first caller, with thread-safe static initialisation, and never deleted, so it
  // stays valid for code that runs during program shutdown.
  static AFX_MODULE_STATE* state = [] {
    auto* s = new AFX_MODULE_STATE;
    s->m_hCurrentInstanceHandle = GetModuleHandleW(nullptr);
    s->m_hCurrentResourceHandle = s->m_hCurrentInstanceHandle;
    return s;
  }();
  return *state;
}

// Null means that the thread uses the application's state.
thread_local AFX_MODULE_STATE* tModuleState = nullptr;

struct ExtensionChain {
  std::mutex lock;
  std::vector<CDynLinkLibrary*> links;  // most recent first
};

// Never deleted, so destructors of CDynLinkLibrary objects that run late can still lock and edit
// the chain.
ExtensionChain& Chain() {
  static ExtensionChain* chain = new ExtensionChain;
  return *chain;
}

}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() { return tModuleState ? tModuleState : &ApplicationState(); }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

// Changes the state in effect on the calling thread. If that is the application's state, every
// other thread that falls back to it sees the new handle too.
void AfxSetResourceHandle(HINSTANCE resource) { AfxGetModuleState()->m_hCurrentResourceHandle = resource; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

namespace Platform {

// Returns the raw previous value, which may be null, and not the application's state. Passing that
// value back later restores the thread exactly, including the fallback.
AFX_MODULE_STATE* SwapThreadModuleState(AFX_MODULE_STATE* state) {
  AFX_MODULE_STATE* previous = tModuleState;
  tModuleState = state;
  return previous;
}

}  // namespace Platform

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A repeated call for the same module leaves the record untouched, so a resource handle changed
  // in the meantime is kept.
  if (state.bInitialized && state.hModule == module) return TRUE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL /*all*/) {
  // The links are gathered under the lock but deleted after it is released: the destructor locks
  // the same non-recursive mutex and also erases from the vector being walked.
  std::vector<CDynLinkLibrary*> leaving;
  {
    ExtensionChain& chain = Chain();
    std::lock_guard<std::mutex> guard(chain.lock);
    for (CDynLinkLibrary* link : chain.links) {
      if (link->m_hModule == state.hModule) leaving.push_back(link);
    }
  }
  // Each destructor takes itself out of the chain.
  for (CDynLinkLibrary* link : leaving) delete link;
  state.bInitialized = FALSE;
}

// Copies the handles at construction, so AfxInitExtensionModule has to fill the record first.
// Inserting at the front puts the newest module first.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state) : m_hModule(state.hModule), m_hResource(state.hResource) {
  ExtensionChain& chain = Chain();
  std::lock_guard<std::mutex> guard(chain.lock);
  chain.links.insert(chain.links.begin(), this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  ExtensionChain& chain = Chain();
  std::lock_guard<std::mutex> guard(chain.lock);
  chain.links.erase(std::remove(chain.links.begin(), chain.links.end(), this), chain.links.end());
}

// Returns a copy made under the lock, so the caller can walk it while other threads change the
// chain.
std::vector<HMODULE> AfxGetExtensionModuleChain() {
  ExtensionChain& chain = Chain();
  std::lock_guard<std::mutex> guard(chain.lock);
  std::vector<HMODULE> modules;
  for (const CDynLinkLibrary* link : chain.links) modules.push_back(link->m_hModule);
  return modules;
}
