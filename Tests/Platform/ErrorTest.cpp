// Per-thread last error and system texts.

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/String.h"

#include "posix/LastError.h"

#include <gtest/gtest.h>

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
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen = 1;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(ERROR_INVALID_HANDLE);
  }).join();
  EXPECT_EQ(seen, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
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
  EXPECT_EQ(Text(ERROR_ACCESS_DENIED), L"Access is denied.\r\n");
}

TEST(SystemText, UnknownCodeFails) {
  DWORD n = 1;
  EXPECT_EQ(Text(0xE0001234u, &n), L"");
  EXPECT_EQ(n, 0u);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST(SystemText, CallerBufferMustHoldTextAndTerminator) {
  const std::wstring expected = L"Access is denied.\r\n";
  wchar_t buffer[64];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, static_cast<DWORD>(expected.size()), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, static_cast<DWORD>(expected.size() + 1), nullptr),
            expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  // Only the system's texts exist.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"x", 0, 0, buffer, 64, nullptr), 0u);
}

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

TEST(LocalMemory, AllocatesZeroedAndFrees) {
  auto* p = static_cast<unsigned char*>(LocalAlloc(LPTR, 32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
