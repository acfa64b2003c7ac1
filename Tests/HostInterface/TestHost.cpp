// The C++ side of the C host test (TestHost.h).

#include "TestHost.h"

#include "ErrorTexts.h"
#include "PluginManager.h"
#include "SampleProtocol.h"

#include "TestSupport/Modules.h"

#include "Platform/Com.h"
#include "Platform/Messages.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <chrono>
#include <string>

namespace {

class CTestWindow : public CWnd {
public:
  CTestWindow(TestHostProcedure procedure, void* context) : mProcedure(procedure), mpContext(context) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    std::string text;
    bool hasText = false;
    if (message == MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG) {
      hasText = true;
      if (IsWindow(reinterpret_cast<HWND>(lParam))) {
        CString shown;
        CWnd* source = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        if (source != nullptr)
          source->GetWindowText(shown);
        text = shown.ToUtf8();
      }
    }
    if (mProcedure(mpContext, m_hWnd, message, wParam, lParam, hasText ? text.c_str() : nullptr))
      return 0;
    return CWnd::WindowProc(message, wParam, lParam);
  }

  // Destroyed by DestroyWindow's last step.
  void PostNcDestroy() override { delete this; }

private:
  TestHostProcedure mProcedure;
  void* mpContext;
};

}  // namespace

HWND TestHost_CreateWindow(HWND parent, TestHostProcedure procedure, void* context) {
  CTestWindow* window = new CTestWindow(procedure, context);
  const RECT rect{0, 0, 320, 240};
  const DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
  if (!window->Create(nullptr, L"C host test", style, rect, CWnd::FromHandle(parent), 0)) {
    delete window;
    return nullptr;
  }
  return window->GetSafeHwnd();
}

void TestHost_DestroyWindow(HWND window) { DestroyWindow(window); }

int TestHost_PumpUntil(int (*done)(void* context), void* context, unsigned int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    if (done == nullptr)
      return 1;
    if (done(context))
      return 1;
    if (std::chrono::steady_clock::now() >= deadline)
      return 0;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

UINT TestHost_RegisterMessage(const char* name) { return RegisterWindowMessageW(CString::FromUtf8(name)); }
UINT TestHost_CloseMessage(void) { return WM_CLOSE; }
UINT TestHost_SetIconMessage(void) { return WM_SETICON; }
int TestHost_IsCaption(uintptr_t wParam) { return wParam == SAMPLE_SHOW_CAPTION; }

int TestHost_IsLibraryMapped(const char* path) { return TestSupport::IsLibraryMapped(path) ? 1 : 0; }

int TestHost_EnterSingleThreadedApartment(void) {
  return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) ? 1 : 0;
}
void TestHost_LeaveApartment(void) { CoUninitialize(); }
long TestHost_ChangedModeResult(void) { return static_cast<long>(RPC_E_CHANGED_MODE); }

namespace {

CString FromHost(const PluginHostChar* text) {
  CString result;
  for (; *text != 0; ++text)
    result += static_cast<wchar_t>(*text);
  return result;
}

}  // namespace

int TestHost_IsNoMainWindowText(const PluginHostChar* text, const PluginHostChar* name) {
  return FromHost(text) == LoadErrorText(TEXT_NOHOSTWINDOW, FromHost(name)) ? 1 : 0;
}

void TestHost_SetLastError(const char* text) { PluginManager::msLastError = CString::FromUtf8(text); }
