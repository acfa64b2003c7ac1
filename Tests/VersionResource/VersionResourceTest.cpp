// The version resource of each of the framework's modules, read back as the system's file
// properties read it.

#include "PluginFrameworkVersion.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One module to examine. The title becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct Module {
  const char* title;
  const wchar_t* path;
  DWORD fileType;
};

// The test's name shows the module's title, not the bytes of its pointers, which move with every
// build.
void PrintTo(const Module& module, std::ostream* os) { *os << module.title; }

// Looks in the one string table that the query names. A missing or empty value gives an empty
// string, which fails the comparisons in the test without reading through value.
std::wstring StringValue(const std::vector<BYTE>& data, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(data.data(), query.c_str(), &value, &length) || length == 0)
    return std::wstring();
  // Copies the text, because value points into data.
  return std::wstring(static_cast<const wchar_t*>(value));
}

class VersionResource : public ::testing::TestWithParam<Module> {};

TEST_P(VersionResource, NamesTheReleaseAndTheModule) {
  const Module& module = GetParam();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(module.path, &handle);
  ASSERT_NE(size, 0u) << GetLastError();
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(module.path, 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The fixed block is not copied either: fixed points into data, which must stay unchanged while
  // it is read.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half holds two numbers: version 3.2.1 has 0x00030002 in the upper half and 1 in the high
  // word of the lower.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), PLUGINFRAMEWORK_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), PLUGINFRAMEWORK_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), PLUGINFRAMEWORK_VERSION_PATCH);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, module.fileType);

  // Widens character by character, which suits plain ASCII; the - 1 drops the terminating null.
  const std::wstring version = std::wstring(PLUGINFRAMEWORK_VERSION_STRING, PLUGINFRAMEWORK_VERSION_STRING +
                                                                               sizeof PLUGINFRAMEWORK_VERSION_STRING - 1);
  EXPECT_EQ(StringValue(data, L"FileVersion"), version);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(StringValue(data, L"ProductVersion").rfind(version + L" (interface ", 0), 0u);
  EXPECT_FALSE(StringValue(data, L"FileDescription").empty());
  const std::wstring path = module.path;
  EXPECT_EQ(StringValue(data, L"OriginalFilename"), path.substr(path.find_last_of(L"\\/") + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Modules, VersionResource,
    ::testing::Values(Module{"Framework", VERSION_TEST_FRAMEWORK, VFT_DLL}, Module{"Platform", VERSION_TEST_PLATFORM, VFT_DLL},
                      Module{"English", VERSION_TEST_ENU, VFT_DLL}, Module{"German", VERSION_TEST_DEU, VFT_DLL},
                      Module{"Host", VERSION_TEST_HOST, VFT_APP}),
    [](const ::testing::TestParamInfo<Module>& info) { return std::string(info.param.title); });

}  // namespace
