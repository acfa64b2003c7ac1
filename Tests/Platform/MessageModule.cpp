// A module of its own for the messaging tests (loaded past the platform layer and unloaded again).

#include "Platform/Messages.h"
#include "Platform/Thread.h"

namespace {

const UINT UWM_MODULE_SHARED = RegisterWindowMessageW(L"PlatformTest.Shared");
const UINT UWM_MODULE_ONLY = RegisterWindowMessageW(L"PlatformTest.ModuleOnly");

// Answers every UWM_MODULE_SHARED with a post of wParam + 1 to the thread id in lParam.
class CModuleThread : public CWinThread {
protected:
  void OnShared(WPARAM wParam, LPARAM lParam) {
    ::PostThreadMessageW(static_cast<DWORD>(lParam), UWM_MODULE_SHARED, wParam + 1, 0);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModuleThread, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(UWM_MODULE_SHARED, OnShared)
END_MESSAGE_MAP()

}  // namespace

#ifdef _WIN32
#define MESSAGE_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define MESSAGE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

MESSAGE_MODULE_EXPORT UINT ModuleSharedId() { return UWM_MODULE_SHARED; }
MESSAGE_MODULE_EXPORT UINT ModuleOnlyId() { return UWM_MODULE_ONLY; }
MESSAGE_MODULE_EXPORT CWinThread* ModuleCreateThread() { return new CModuleThread; }
