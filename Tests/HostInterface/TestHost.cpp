// The C++ side of the C host test (TestHost.h).

#include "TestHost.h"

#include "ErrorTexts.h"
#include "PluginManager.h"
#include "SampleProtocol.h"

#include "TestSupport/Files.h"
#include "TestSupport/Modules.h"
#include "TestSupport/TempFolder.h"

#include "Platform/Com.h"
#include "Platform/Files.h"
#include "Platform/Messages.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Readers {
  std::atomic<bool> stop{false};
  std::atomic<long> impossible{0};
  std::vector<std::string> ids;
  std::vector<std::thread> threads;
};
Readers gReaders;

void ReadLoaded() {
  PluginHostChar id[64];
  while (!gReaders.stop.load()) {
    PluginHost_IsPluginLoaded();
    PluginHost_GetLoadedPluginWindow();
    const std::size_t length = PluginHost_GetLoadedPluginId(id, 64);
    PluginHost_IsPluginRunning();
    const int messages = PluginHost_GetLoadedPluginMessageCount();
    for (int i = 0; i < messages; ++i)
      PluginHost_GetLoadedPluginMessage(i);
    std::string narrow;
    for (std::size_t i = 0; i < length && i < 63; ++i)
      narrow += static_cast<char>(id[i]);
    bool known = length == 0;
    for (const std::string& name : gReaders.ids)
      known = known || narrow == name;
    if (!known)
      ++gReaders.impossible;
  }
}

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

int TestHost_Apartment(void) {
  // A further entry of the same kind is counted and given back at once; an entry of the other
  // kind is refused and changes nothing.
  const HRESULT single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (single == S_FALSE) {
    CoUninitialize();
    return 1;
  }
  if (single == S_OK) {
    CoUninitialize();
    return 0;
  }
  return single == RPC_E_CHANGED_MODE ? 2 : -1;
}

namespace {

CString FullPath(const CString& path) {
  CFileStatus status;
  return CFile::GetStatus(path, status) ? status.m_szFullName : path;
}

CString CurrentDirectory() {
  wchar_t buffer[4096];
  const DWORD length = GetCurrentDirectoryW(4096, buffer);
  return length > 0 && length < 4096 ? CString(buffer, static_cast<int>(length)) : CString();
}

}  // namespace

int TestHost_SetCurrentDirectory(const char* path) { return SetCurrentDirectoryW(CString::FromUtf8(path)) ? 1 : 0; }

int TestHost_IsCurrentDirectory(const char* path) {
  return FullPath(CurrentDirectory()) == FullPath(CString::FromUtf8(path)) ? 1 : 0;
}

int TestHost_MakeEmptyFolder(char* buffer, size_t size) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::temp_directory_path(error);
  for (int attempt = 0; !error && attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        root / ("hostinterface-empty-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (!std::filesystem::create_directory(folder, error))
      continue;
    const std::string text = folder.string();
    if (text.size() + 1 > size)
      return 0;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return 1;
  }
  return 0;
}

void TestHost_RemoveFolder(const char* path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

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

int TestHost_IsText(const PluginHostChar* text, const char* which, const char* argument) {
  const CString given = argument != nullptr ? CString::FromUtf8(argument) : CString();
  const std::map<std::string, std::function<CString()>> texts = {
      {"HOST_NOTSTARTED", [] { return LoadErrorText(TEXT_HOST_NOTSTARTED); }},
      {"HOST_RUNNING", [] { return LoadErrorText(TEXT_HOST_RUNNING); }},
      {"HOST_WRONGTHREAD", [&] { return LoadErrorText(TEXT_HOST_WRONGTHREAD, given); }},
      {"HOST_CHANGING", [] { return LoadErrorText(TEXT_HOST_CHANGING); }},
      {"HOST_UNKNOWNID", [] { return LoadErrorText(TEXT_HOST_UNKNOWNID); }},
      {"HOST_NOVIEW", [] { return LoadErrorText(TEXT_HOST_NOVIEW); }},
      {"HOST_VIEWNOTWINDOW", [] { return LoadErrorText(TEXT_HOST_VIEWNOTWINDOW); }},
      {"HOST_NOFOLDER", [&] { return LoadErrorText(TEXT_HOST_NOFOLDER, given); }},
      {"HOST_EMPTYFOLDER", [&] { return LoadErrorText(TEXT_HOST_EMPTYFOLDER, given); }},
      {"HOST_NOTLOADED", [] { return LoadErrorText(TEXT_HOST_NOTLOADED); }},
      {"HOST_BADINDEX", [&] { return LoadErrorText(TEXT_HOST_BADINDEX, std::stoi(argument)); }},
      {"NAMEDCONFIGURATIONMISSING", [&] { return LoadErrorText(TEXT_NAMEDCONFIGURATIONMISSING, given); }},
  };
  const auto found = texts.find(which);
  if (found == texts.end())
    return 0;
  const CString expected = found->second();
  return !expected.IsEmpty() && FromHost(text) == expected ? 1 : 0;
}

void TestHost_SetLastError(const char* text) { PluginManager::msLastError = CString::FromUtf8(text); }

// The one folder of TestHost_CopyToAFolderEveryoneMayWrite, removed when it goes.
static std::optional<TestSupport::TempFolder> gOpenFolder;

int TestHost_CopyToAFolderEveryoneMayWrite(const char* from, char* folder, size_t size) {
  namespace fs = std::filesystem;
  try {
    gOpenFolder.emplace("hostc-open");
    const fs::path made = gOpenFolder->Path();
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(from)))
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), made / entry.path().filename());
    const std::string text = made.u8string();
    if (!TestSupport::LetEveryoneWrite(made) || text.size() >= size)
      return 0;
    text.copy(folder, text.size());
    folder[text.size()] = '\0';
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

void TestHost_RemoveOpenFolder(void) { gOpenFolder.reset(); }

int TestHost_TextNames(const PluginHostChar* text, const char* folder) {
  return FromHost(text).Find(CString::FromUtf8(folder)) >= 0 ? 1 : 0;
}

void TestHost_StartReaders(int count, const char* const* ids, int idCount) {
  gReaders.stop = false;
  gReaders.impossible = 0;
  gReaders.ids.assign(ids, ids + idCount);
  for (int i = 0; i < count && i < 8; ++i)
    gReaders.threads.emplace_back(ReadLoaded);
}

long TestHost_StopReaders(void) {
  gReaders.stop = true;
  for (std::thread& thread : gReaders.threads)
    thread.join();
  gReaders.threads.clear();
  return gReaders.impossible.load();
}
