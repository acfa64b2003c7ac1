// LoadLibraryW / GetProcAddress / FreeLibrary / GetModuleFileNameW against real test libraries.

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/String.h"

#include "TestSupport/Files.h"
#include "TestSupport/Modules.h"
#include "TestSupport/Strings.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::IsLibraryMapped;
using TestSupport::Wide;
namespace fs = std::filesystem;

// A test library's file name on this system (the prefix is the same on both).
std::string Library(const char* stem) { return stem + CString(Platform::kLibrarySuffix).ToUtf8(); }
CString WideLibrary(const char* stem) { return Wide(Library(stem).c_str()); }

// A path as the system writes it (the separator is its own).
CString SystemPath(const std::string& path) { return CString(fs::absolute(fs::path(path)).make_preferred().wstring().c_str()); }

std::wstring SystemText(DWORD code) {
  LPWSTR text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (n == 0) return std::wstring();
  std::wstring result(text, n);
  LocalFree(text);
  return result;
}

// Runs each test in a directory of its choosing and goes back afterwards.
class ModuleTest : public ::testing::Test {
protected:
  void SetUp() override { m_saved = fs::current_path(); }
  void TearDown() override { fs::current_path(m_saved); }
  fs::path m_saved;
};

TEST_F(ModuleTest, BareNameAndRelativePathResolveAgainstTheCurrentDirectory) {
  fs::current_path(PLUGIN_TEST_DIR);
  HMODULE bare = LoadLibraryW(WideLibrary("libPluginTestStrings"));
  ASSERT_NE(bare, nullptr) << GetLastError();
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(bare, path, MAX_PATH), 0u);
  EXPECT_EQ(CString(path), SystemPath(PLUGIN_TEST_DIR "/" + Library("libPluginTestStrings")));

  auto value = reinterpret_cast<int (*)()>(GetProcAddress(bare, "PluginTestStringsValue"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 107);

  // The same file by another name is the same module.
  fs::current_path("..");
  HMODULE relative = LoadLibraryW(Wide(("platform/" + Library("libPluginTestStrings")).c_str()));
  EXPECT_EQ(relative, bare);
  EXPECT_TRUE(FreeLibrary(relative));
  EXPECT_TRUE(FreeLibrary(bare));
  EXPECT_FALSE(IsLibraryMapped(PLUGIN_TEST_STRINGS));
}

TEST_F(ModuleTest, NameFoundOnlyThroughTheSearchPathIsNotLoaded) {
  // The loader itself would find it by searching (on Windows it is even loaded already).
#ifdef _WIN32
  const char* const searchedName = "kernel32.dll";
  ASSERT_NE(::GetModuleHandleW(L"kernel32.dll"), nullptr);
#else
  const char* const searchedName = "libm.so.6";
  void* searched = dlopen(searchedName, RTLD_NOW);
  ASSERT_NE(searched, nullptr);
  dlclose(searched);
#endif

  const TestSupport::TempFolder folder("module-test");
  fs::current_path(folder.Path());
  EXPECT_EQ(LoadLibraryW(Wide(searchedName)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
#ifndef _WIN32
  // The POSIX loader's reason joins the text; on Windows the text is the system's alone.
  EXPECT_NE(SystemText(GetLastError()).find(Wide(searchedName).GetString()), std::wstring::npos);
#endif
}

struct LoadFailure {
  const char* file;
  DWORD code;
  // What the text must name: a library (this system's suffix is added), or a symbol or folder.
  const wchar_t* reason;
  bool library = true;
  // What it names on Windows instead, when not the same: the system's loader names no symbol.
  const wchar_t* windowsReason = nullptr;
};

void PrintTo(const LoadFailure& c, std::ostream* out) { *out << (*c.file != '\0' ? c.file : "(the folder itself)"); }

class LoadFailureTest : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(LoadFailureTest, FailsWithACodeWhoseTextNamesTheReason) {
  const LoadFailure& c = GetParam();
  if (TestSupport::RunningUnderWine() && std::string(c.file) == "libPluginTestUnresolved") {
    GTEST_SKIP() << "Wine loads a DLL whose import the named DLL does not export (it binds a stub that fails "
                    "when called); Windows refuses the load with ERROR_PROC_NOT_FOUND";
  }
  const std::string path = std::string(PLUGIN_TEST_DIR) + "/" + (*c.file != '\0' ? Library(c.file) : std::string());
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadLibraryW(Wide(path.c_str())), nullptr);
  ASSERT_EQ(GetLastError(), c.code);

  const std::wstring text = SystemText(c.code);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
  EXPECT_EQ(text.find(L'\r'), text.size() - 2) << "one line";
  // The loader's reason joins the text of the code.
  std::wstring reason = c.library ? std::wstring(c.reason) + Platform::kLibrarySuffix : std::wstring(c.reason);
#ifdef _WIN32
  if (c.windowsReason != nullptr)
    reason = std::wstring(c.windowsReason) + Platform::kLibrarySuffix;
#endif
  EXPECT_NE(text.find(reason), std::wstring::npos) << CString(text.c_str()).ToUtf8();
  // Whatever the loader named (a dependency, a symbol, or nothing), the text names the library.
  EXPECT_NE(text.find(Wide(TestSupport::WithSystemSeparators(path).c_str()).GetString()), std::wstring::npos)
      << CString(text.c_str()).ToUtf8();
  EXPECT_EQ(text.find(L'%'), std::wstring::npos) << "an insert left unfilled: " << CString(text.c_str()).ToUtf8();
  // The reason belongs to that failure: on another thread the code has the plain text.
  std::wstring elsewhere;
  std::thread([&] { elsewhere = SystemText(c.code); }).join();
  EXPECT_EQ(elsewhere.find(reason), std::wstring::npos) << CString(elsewhere.c_str()).ToUtf8();
#ifndef _WIN32
  // And so does the same code set anew (on Windows SetLastError is the system's, which keeps no
  // reason to drop).
  SetLastError(c.code);
  EXPECT_EQ(SystemText(c.code).find(c.reason), std::wstring::npos);
#endif
  EXPECT_FALSE(IsLibraryMapped(path));
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LoadFailureTest,
    ::testing::Values(LoadFailure{"libPluginTestNoSuchFile", ERROR_MOD_NOT_FOUND, L"libPluginTestNoSuchFile"},
                      LoadFailure{"libPluginTestNotALibrary", ERROR_BAD_EXE_FORMAT, L"libPluginTestNotALibrary"},
                      LoadFailure{"libPluginTestMissingDep", ERROR_MOD_NOT_FOUND, L"libPluginTestGone"},
                      LoadFailure{"libPluginTestUnresolved", ERROR_PROC_NOT_FOUND, L"PluginTestNowhereDefined", false,
                                  L"libPluginTestUnresolved"},
                      LoadFailure{"libPluginTestInitFail", ERROR_DLL_INIT_FAILED, L"libPluginTestInitFail"},
                      LoadFailure{"", ERROR_BAD_EXE_FORMAT, L"platform", false}));

#ifdef _WIN32
// A folder or a device is refused before the loader opens it.
TEST(LoadLibraryOfAFileThatIsNoRegularFile, IsRefusedAtOnce) {
  TestSupport::TempFolder folder("module-kinds");
  const fs::path directory = folder.Path() / Library("libPluginTestFolder");
  ASSERT_TRUE(fs::create_directory(directory));
  for (const std::wstring& name : {directory.wstring(), std::wstring(L"\\\\.\\NUL"), std::wstring(L"NUL")}) {
    SCOPED_TRACE(CString(name.c_str()).ToUtf8());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  }
}
#else
// A FIFO or a directory is refused before the loader opens it: opening a FIFO would block until
// a writer comes.
TEST(LoadLibraryOfAFileThatIsNoRegularFile, IsRefusedAtOnceWithTheReason) {
  TestSupport::TempFolder folder("module-kinds");
  const std::string fifo = (folder.Path() / "libPluginTestFifo.so").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = (folder.Path() / "libPluginTestFolder.so").string();
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);

  for (const auto& c : {std::make_pair(fifo, L"a FIFO"), std::make_pair(directory, L"a directory")}) {
    SCOPED_TRACE(c.first);
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    // Should the load block after all, a writer ends the wait, so that the test fails instead of hanging.
    std::thread rescue([&] {
      std::unique_lock<std::mutex> guard(lock);
      if (!changed.wait_for(guard, std::chrono::seconds(10), [&] { return returned; })) {
        const int fd = open(c.first.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
          close(fd);
      }
    });
    SetLastError(ERROR_SUCCESS);
    const HMODULE module = LoadLibraryW(Wide(c.first.c_str()));
    const DWORD code = GetLastError();
    const std::wstring text = SystemText(code);
    {
      std::lock_guard<std::mutex> guard(lock);
      returned = true;
    }
    changed.notify_all();
    rescue.join();
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_NE(text.find(c.second), std::wstring::npos) << CString(text.c_str()).ToUtf8();
    EXPECT_NE(text.find(Wide(c.first.c_str()).GetString()), std::wstring::npos) << CString(text.c_str()).ToUtf8();
  }
}

#endif  // _WIN32

TEST(ModuleFileName, TruncatesTerminatedAndReportsTheBufferSize) {
  HMODULE module = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
  ASSERT_NE(module, nullptr);
  const CString full = SystemPath(PLUGIN_TEST_STRINGS);
  const DWORD length = static_cast<DWORD>(full.GetLength());
  wchar_t buffer[MAX_PATH];

  EXPECT_EQ(GetModuleFileNameW(module, buffer, length + 1), length);
  EXPECT_EQ(CString(buffer), full);

  for (DWORD size : {length, DWORD{5}, DWORD{1}}) {
    wmemset(buffer, L'#', MAX_PATH);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleFileNameW(module, buffer, size), size);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[size - 1], L'\0');
    EXPECT_EQ(CString(buffer), full.Left(static_cast<int>(size) - 1));
  }
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleFileName, NullModuleIsTheExecutable) {
#ifdef _WIN32
  wchar_t own[MAX_PATH];
  // Past the platform: the system's own answer.
#pragma push_macro("GetModuleFileNameW")
#undef GetModuleFileNameW
  ASSERT_GT(::GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
#pragma pop_macro("GetModuleFileNameW")
  const CString exe(own);
#else
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  ASSERT_GT(n, 0);
  path[n] = '\0';
  const CString exe = Wide(path);
#endif
  wchar_t buffer[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 0u);
  EXPECT_EQ(CString(buffer), exe);
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  ASSERT_GT(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, MAX_PATH), 0u);
  EXPECT_EQ(CString(buffer), exe);
}

TEST(ProcAddress, FindsOnlySymbolsOfThatVeryModule) {
  HMODULE strings = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
  ASSERT_NE(strings, nullptr);
#ifndef _WIN32
  // A lookup on the loader's handle finds the dependency's symbol...
  void* raw = dlopen(PLUGIN_TEST_STRINGS, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(raw, nullptr);
  EXPECT_NE(dlsym(raw, "PluginTestDependencyOnly"), nullptr);
  dlclose(raw);
#endif
  // ...the module's own lookup does not.
  EXPECT_EQ(GetProcAddress(strings, "PluginTestDependencyOnly"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(strings, "NoSuchSymbolAnywhere"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  HMODULE dependency = LoadLibraryW(Wide(PLUGIN_TEST_DEPENDENCY));
  ASSERT_NE(dependency, nullptr);
  auto only = reinterpret_cast<int (*)()>(GetProcAddress(dependency, "PluginTestDependencyOnly"));
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only(), 7);
  EXPECT_TRUE(FreeLibrary(dependency));
  EXPECT_TRUE(FreeLibrary(strings));
}

TEST(LoadCount, EachLoadIsMatchedByOneFreeAndTheLastFreeUnloads) {
  HMODULE first = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
  HMODULE second = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(IsLibraryMapped(PLUGIN_TEST_STRINGS));
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_FALSE(IsLibraryMapped(PLUGIN_TEST_STRINGS));
  EXPECT_FALSE(IsLibraryMapped(PLUGIN_TEST_DEPENDENCY));

  // A stale handle names nothing, not even the same file loaded anew. Windows makes no such
  // promise: a module handle is the address it is mapped at, which the next load may use again.
  if (!TestSupport::HandleValuesAreNeverReused()) return;
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  wchar_t buffer[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(first, buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetProcAddress(first, "PluginTestStringsValue"), nullptr);
  HMODULE again = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST(LoadCount, ConcurrentLoadsReadsAndFreesKeepTheCountRight) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 50; ++i) {
        HMODULE module = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
        CString text;
        if (module == nullptr || !text.LoadString(module, 3000) || text != CString(L"Neutral text")) wrong++;
        if (module != nullptr && !FreeLibrary(module)) wrong++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_FALSE(IsLibraryMapped(PLUGIN_TEST_STRINGS));
}

TEST(PathFindExtension, PointsAtTheLastDotOfTheFileNameOrTheEnd) {
  const struct {
    const wchar_t* path;
    const wchar_t* extension;
  } cases[] = {
      {L"/opt/app/libPluginFramework.so", L".so"},
      {L"archive.tar.gz", L".gz"},
      {L"/opt/app.d/plugin", L""},
      {L"/opt/app/.hidden", L".hidden"},
      {L"name.", L"."},
      {L"", L""},
  };
  // The paths are written with the system's separator (on Windows '/' is no separator here).
  const auto separated = [](const wchar_t* text) {
    std::wstring path(text);
    for (wchar_t& ch : path) {
      if (ch == L'/') ch = Platform::kPathSeparator;
    }
    return path;
  };
  for (const auto& c : cases) {
    const std::wstring path = separated(c.path);
    const wchar_t* found = PathFindExtensionW(path.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CString(found), CString(c.extension)) << CString(c.path).ToUtf8();
    EXPECT_EQ(found + std::wcslen(found), path.c_str() + path.size());
  }
  // The framework's use: the extension replaced by a pattern.
  wchar_t path[MAX_PATH];
  lstrcpyW(path, separated(L"/opt/app/libPluginFramework.so").c_str());
  lstrcpyW(PathFindExtensionW(path), L"%s.so");
  EXPECT_EQ(CString(path), CString(separated(L"/opt/app/libPluginFramework%s.so").c_str()));
}

}  // namespace
