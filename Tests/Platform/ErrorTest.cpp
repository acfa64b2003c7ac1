// Per-thread last error and system texts.

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/String.h"

#ifndef _WIN32
#include "posix/LastError.posix.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

std::wstring Text(DWORD code, DWORD* result = nullptr) {
  LPWSTR text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (result) *result = n;
  if (n == 0) return std::wstring();
  std::wstring copy(text, n);
  EXPECT_EQ(LocalFree(text), nullptr);
  return copy;
}

TEST(LastError, IsPerThread) {
  // Each side sets and reads its error with no other call in between: on Windows the run-time's
  // own thread calls (start, join, waits) set the error too. The hand-over is a spin for that.
  std::atomic<int> step{0};
  DWORD seenByOther = 1;
  DWORD keptByFirst = 1;
  std::thread first([&] {
    SetLastError(ERROR_ACCESS_DENIED);
    step = 1;
    while (step.load() != 2) {
    }
    keptByFirst = GetLastError();
  });
  std::thread other([&] {
    while (step.load() != 1) {
    }
    seenByOther = GetLastError();
    SetLastError(ERROR_INVALID_HANDLE);
    step = 2;
  });
  first.join();
  other.join();
  EXPECT_NE(seenByOther, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(keptByFirst, static_cast<DWORD>(ERROR_ACCESS_DENIED));
#ifndef _WIN32
  // A thread the platform starts begins with no error; Windows promises nothing about that.
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
#endif
}

TEST(SystemText, KnownCodesHaveOneLineEndingInALineBreak) {
  for (DWORD code : {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
                     ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_MOD_NOT_FOUND,
                     ERROR_PROC_NOT_FOUND, ERROR_BAD_EXE_FORMAT, ERROR_RESOURCE_DATA_NOT_FOUND,
                     ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_INVALID_WINDOW_HANDLE,
                     ERROR_INVALID_THREAD_ID, ERROR_DLL_INIT_FAILED, ERROR_ALREADY_EXISTS, ERROR_DISK_FULL}) {
    SetLastError(ERROR_SUCCESS);
    const std::wstring text = Text(code);
    ASSERT_GT(text.size(), 3u) << code;
    EXPECT_EQ(text.find(L"\r\n"), text.size() - 2) << code;
  }
#ifndef _WIN32
  // The system's own wording on Windows (and Wine's under Wine).
  EXPECT_EQ(Text(ERROR_ACCESS_DENIED), L"Access is denied.\r\n");
#endif
}

TEST(SystemText, UnknownCodeFails) {
  DWORD n = 1;
  EXPECT_EQ(Text(0xE0001234u, &n), L"");
  EXPECT_EQ(n, 0u);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST(SystemText, CallerBufferMustHoldTextAndTerminator) {
  const std::wstring expected = Text(ERROR_ACCESS_DENIED);
  ASSERT_LT(expected.size(), 64u);
  wchar_t buffer[64];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, static_cast<DWORD>(expected.size()), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, static_cast<DWORD>(expected.size() + 1), nullptr),
            expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
#ifndef _WIN32
  // Only the system's texts exist (Windows formats strings too).
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"x", 0, 0, buffer, 64, nullptr), 0u);
#endif
}

// The POSIX loader's reason joins the text of its code; the Windows text of a code is the
// system's alone.
#ifndef _WIN32
TEST(SystemText, LoaderFailureNamesItsReasonOnItsThreadOnly) {
  EXPECT_EQ(LoadLibraryW(L"/nonexistent-folder/libPluginTestAbsent.so"), nullptr);
  ASSERT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  const std::wstring plain = Text(ERROR_MOD_NOT_FOUND);
  EXPECT_NE(plain.find(L"The specified module could not be found. ("), std::wstring::npos);
  EXPECT_NE(plain.find(L"libPluginTestAbsent.so"), std::wstring::npos);

  std::wstring elsewhere;
  std::thread([&] { elsewhere = Text(ERROR_MOD_NOT_FOUND); }).join();
  EXPECT_EQ(elsewhere, L"The specified module could not be found.\r\n");
  // Another error replaces the reason.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(Text(ERROR_MOD_NOT_FOUND), L"The specified module could not be found.\r\n");
}

TEST(ErrorFromErrno, MapsTheCommonValues) {
  EXPECT_EQ(Platform::Detail::ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Platform::Detail::ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Platform::Detail::ErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Platform::Detail::ErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
  EXPECT_EQ(Platform::Detail::ErrorFromErrno(ENAMETOOLONG), ERROR_FILENAME_EXCED_RANGE);
  // Every mapped code has a text.
  for (int e = 0; e < 134; ++e) EXPECT_FALSE(Platform::Detail::SystemErrorText(Platform::Detail::ErrorFromErrno(e)).empty()) << e;
}
#endif  // _WIN32

TEST(LocalMemory, AllocatesZeroedAndFrees) {
  auto* p = static_cast<unsigned char*>(LocalAlloc(LPTR, 32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
