// What of the resources is Windows' own, beyond the promises that ResourcesTest.cpp (the same
// program) checks on both systems: the process's language picking the string block (the system's
// loader follows the process locale under Wine), every pixel of each entry of the system's colour
// bitmaps (the mask giving the transparency of entries without alpha), monochrome icons. The
// library is the platform's strings test library, the .ico files those it was built from.
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/String.h"

#include "TestSupport/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned Le16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (static_cast<std::uint32_t>(Le16(b, at + 2)) << 16); }

// RGBA rows, top row first.
struct Image {
  int size = 0;
  Bytes rgba;
};

// The DIB entry of an .ico file with the given width, decoded on its own terms (palette, bit
// depth, AND mask, alpha), independently of the code under test. Empty when there is none.
Image DecodeIcoEntry(const Bytes& file, int size) {
  for (unsigned i = 0; i < Le16(file, 4); ++i) {
    const std::size_t entry = 6 + 16 * i;
    if ((file.at(entry) == 0 ? 256 : file.at(entry)) != size) continue;
    const std::size_t dib = Le32(file, entry + 12);
    const unsigned bits = Le16(file, dib + 14);
    const std::uint32_t used = Le32(file, dib + 32);
    const std::size_t palette = dib + Le32(file, dib);
    const std::size_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    const std::size_t width = static_cast<std::size_t>(size);
    const std::size_t xorBits = palette + colours * 4, xorStride = ((width * bits + 31) / 32) * 4;
    const std::size_t andBits = xorBits + xorStride * width, andStride = ((width + 31) / 32) * 4;
    Image image;
    image.size = size;
    Bytes masked;
    bool alpha = false;
    for (std::size_t y = 0; y < width; ++y) {
      const std::size_t row = width - 1 - y;  // stored bottom-up
      for (std::size_t x = 0; x < width; ++x) {
        std::size_t bgr = 0;
        if (bits >= 24) {
          bgr = xorBits + row * xorStride + x * (bits / 8);
        } else {
          const std::size_t bit = x * bits;
          const unsigned index = (file.at(xorBits + row * xorStride + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          bgr = palette + index * 4;
        }
        const BYTE a = bits == 32 ? file.at(bgr + 3) : 0;
        alpha = alpha || a != 0;
        image.rgba.insert(image.rgba.end(), {file.at(bgr + 2), file.at(bgr + 1), file.at(bgr), a});
        masked.push_back((file.at(andBits + row * andStride + x / 8) & (0x80u >> (x % 8))) != 0);
      }
    }
    // Without alpha anywhere the mask says what is transparent.
    if (!alpha) {
      for (std::size_t p = 0; p < masked.size(); ++p) image.rgba[p * 4 + 3] = masked[p] ? 0 : 255;
    }
    return image;
  }
  return Image();
}

// Reports the first differing pixel instead of two large arrays.
::testing::AssertionResult SamePixels(const Bytes& expected, const Bytes& actual) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << expected.size() << " bytes expected, " << actual.size() << " given";
  }
  for (std::size_t i = 0; i < expected.size(); i += 4) {
    if (!std::equal(&expected[i], &expected[i] + 4, &actual[i])) {
      auto show = [&](const Bytes& b) {
        return std::to_string(b[i]) + "," + std::to_string(b[i + 1]) + "," + std::to_string(b[i + 2]) + "," + std::to_string(b[i + 3]);
      };
      return ::testing::AssertionFailure() << "pixel " << i / 4 << ": expected " << show(expected) << ", got " << show(actual);
    }
  }
  return ::testing::AssertionSuccess();
}

Bytes PixelsOf(HICON icon, int size) {
  Bytes rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  if (!GetIconPixels(icon, rgba.data(), rgba.size())) rgba.clear();
  return rgba;
}

// A string as LoadStringW gives it (a zero buffer size gives the entry in place); the error
// code when there is none.
std::wstring Text(HMODULE module, UINT id, DWORD* error = nullptr) {
  const wchar_t* text = nullptr;
  SetLastError(ERROR_SUCCESS);
  const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (error) *error = GetLastError();
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

const wchar_t* const kEnglishName = L"Strings name";
const wchar_t* const kGermanName = L"Zeichenketten";
const wchar_t* const kUtf8Text = L"Gr\u00f6\u00dfe \u2013 UTF-8 \u2713";

class WindowsResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_library = LoadLibraryW(TestSupport::Wide(PLUGIN_TEST_STRINGS));
    ASSERT_NE(m_library, nullptr) << GetLastError();
    m_generated = ReadBytes(PLUGIN_TEST_ICON_DIR "/multi.ico");
    ASSERT_GT(m_generated.size(), 22u);
  }
  void TearDown() override {
    if (m_library) FreeLibrary(m_library);
  }
  HICON LoadIcon(int size, LPCWSTR name = MAKEINTRESOURCEW(999)) {
    return static_cast<HICON>(LoadImageW(m_library, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  }
  HMODULE m_library = nullptr;
  Bytes m_generated;
};

// Strings of every language, the ones of the process language's block where there are two.
TEST_F(WindowsResourcesTest, ProcessLanguagePicksItsBlock) {
  const LANGID language = GetThreadUILanguage();
  if (const char* expected = std::getenv("PLUGIN_EXPECTED_UI_LANGUAGE")) {
    ASSERT_EQ(language, std::strtoul(expected, nullptr, 16)) << "the environment did not set the process language";
  }
  if (language != 0x0409 && language != 0x0407) GTEST_SKIP() << "no block is meant for language " << std::hex << language;
  const bool german = language == 0x0407;
  EXPECT_EQ(Text(m_library, 1001), german ? kGermanName : kEnglishName);
  EXPECT_EQ(Text(m_library, 1002), german ? L"Deutsche Beschreibung" : L"English description");
  // Only in the English block, or only neutral: found in every language.
  EXPECT_EQ(Text(m_library, 1017), L"Second block");
  EXPECT_EQ(Text(m_library, 2000), kUtf8Text);
  EXPECT_EQ(Text(m_library, 3000), L"Neutral text");
  // 1003 shares its table with 1001, the others have none.
  EXPECT_EQ(Text(m_library, 1003), L"");
  for (UINT id : {42u, 65535u}) {
    DWORD error = 0;
    EXPECT_EQ(Text(m_library, id, &error), L"") << id;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << id;
  }
}

// Each entry is loaded at its own size (the system scales other sizes), and its pixels are the
// generator's: the 32-bit one with alpha, the others with the transparency of their mask.
TEST_F(WindowsResourcesTest, IconEntriesHaveTheGeneratorsPixels) {
  for (int size : {16, 32, 48, 64}) {
    SCOPED_TRACE(size);
    const Image expected = DecodeIcoEntry(m_generated, size);
    ASSERT_EQ(expected.size, size);
    ASSERT_EQ(expected.rgba[3], 0);  // the generator's transparent top-left pixel
    HICON icon = LoadIcon(size);
    ASSERT_NE(icon, nullptr) << GetLastError();
    int cx = 0, cy = 0;
    ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
    EXPECT_EQ(cx, size);
    EXPECT_EQ(cy, size);
    EXPECT_TRUE(GetIconSize(icon, nullptr, nullptr));
    EXPECT_TRUE(SamePixels(expected.rgba, PixelsOf(icon, size)));

    Bytes rgba(expected.rgba.size());
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetIconPixels(icon, rgba.data(), rgba.size() - 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(GetIconPixels(icon, nullptr, rgba.size()));
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

// A monochrome icon keeps its AND mask and its XOR image in one bitmap.
TEST(WindowsIconHelpers, MonochromeIconGivesItsImageAndMask) {
  // 16 by 16, one bit a pixel, rows of two bytes top first: the left half white, the top-left
  // pixel transparent.
  BYTE andBits[32] = {}, xorBits[32] = {};
  for (int row = 0; row < 16; ++row) xorBits[row * 2] = 0xFF;
  andBits[0] = 0x80;
  HICON icon = CreateIcon(GetModuleHandleW(nullptr), 16, 16, 1, 1, andBits, xorBits);
  ASSERT_NE(icon, nullptr) << GetLastError();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  const bool monochrome = info.hbmColor == nullptr;
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ASSERT_TRUE(monochrome) << "the system made a colour bitmap";
  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  Bytes expected;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const BYTE grey = x < 8 ? 255 : 0;
      expected.insert(expected.end(), {grey, grey, grey, BYTE(x == 0 && y == 0 ? 0 : 255)});
    }
  }
  EXPECT_TRUE(SamePixels(expected, PixelsOf(icon, 16)));
  EXPECT_TRUE(DestroyIcon(icon));
}

}  // namespace
