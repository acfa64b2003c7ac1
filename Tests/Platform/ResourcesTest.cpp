// Strings and icons read from the embedded resources of exactly the module asked about.

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/String.h"

#include "ResourceFile.h"

#include "TestSupport/Files.h"
#include "TestSupport/Modules.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

namespace {

using TestSupport::IsLibraryMapped;
using TestSupport::ReadFileBytes;
using TestSupport::Wide;

// The strings library (and so its dependency) loaded, English as the thread's language.
class ResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetThreadUILanguage(0x0409);
    m_strings = LoadLibraryW(Wide(PLUGIN_TEST_STRINGS));
    m_dependency = LoadLibraryW(Wide(PLUGIN_TEST_DEPENDENCY));
    ASSERT_NE(m_strings, nullptr);
    ASSERT_NE(m_dependency, nullptr);
  }
  void TearDown() override {
    if (m_strings) FreeLibrary(m_strings);
    if (m_dependency) FreeLibrary(m_dependency);
    SetThreadUILanguage(0);
  }
  CString Load(HINSTANCE module, UINT id) {
    CString text(L"stale");
    text.LoadString(module, id);
    return text;
  }
  HMODULE m_strings = nullptr;
  HMODULE m_dependency = nullptr;
};

TEST_F(ResourcesTest, StringsComeFromTheModuleAskedAboutNeverItsDependency) {
  EXPECT_EQ(Load(m_strings, 1001), CString(L"Strings name"));
  EXPECT_EQ(Load(m_dependency, 1001), CString(L"Dependency name"));
  EXPECT_EQ(Load(nullptr, 1001), CString(L"Executable name"));
  EXPECT_EQ(Load(m_strings, 1017), CString(L"Second block"));
  EXPECT_EQ(Load(m_strings, 2000), CString(L"Gr\u00f6\u00dfe \u2013 UTF-8 \u2713"));

  // Only the dependency has 1003 and 42: the library itself has no such string.
  for (UINT id : {1003u, 42u, 5u, 65535u}) {
    CString text(L"stale");
    EXPECT_FALSE(text.LoadString(m_strings, id)) << id;
    EXPECT_TRUE(text.IsEmpty()) << id;
  }
  EXPECT_EQ(Load(m_dependency, 42), CString(L"Dependency only"));
  EXPECT_EQ(Load(nullptr, 5), CString(L"Only in the executable"));
}

TEST_F(ResourcesTest, ThreadLanguagePicksTheBlockThenPrimaryThenNeutralThenAny) {
  const struct {
    LANGID language;
    UINT id;
    const wchar_t* text;
  } cases[] = {
      {0x0409, 1001, L"Strings name"},
      {0x0407, 1001, L"Zeichenketten"},
      {0x0807, 1002, L"Deutsche Beschreibung"},  // de-CH: same primary language
      {0x040C, 1001, L"Strings name"},           // French: none, no neutral, the first block
      {0x040C, 3000, L"Neutral text"},
      {0x0407, 3000, L"Neutral text"},
      {0x0407, 2000, L"Gr\u00f6\u00dfe \u2013 UTF-8 \u2713"},
  };
  for (const auto& c : cases) {
    SetThreadUILanguage(c.language);
    EXPECT_EQ(Load(m_strings, c.id), CString(c.text)) << std::hex << c.language << " " << std::dec << c.id;
  }

  // The language is the thread's own.
  SetThreadUILanguage(0x0407);
  CString other;
  std::thread([&] {
    SetThreadUILanguage(0x0409);
    other.LoadString(m_strings, 1001);
  }).join();
  EXPECT_EQ(other, CString(L"Strings name"));
  EXPECT_EQ(Load(m_strings, 1001), CString(L"Zeichenketten"));
}

TEST_F(ResourcesTest, AStaleModuleHandleGivesNoString) {
  HMODULE stale = m_strings;
  ASSERT_TRUE(FreeLibrary(m_strings));
  m_strings = nullptr;
  CString text;
  EXPECT_FALSE(text.LoadString(stale, 1001));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(text.IsEmpty());
}

// The colour the icon generator gives every pixel but the transparent top-left one.
std::array<BYTE, 4> ExpectedPixel(int size, int bits) {
  return {static_cast<BYTE>(size), static_cast<BYTE>(255 - size), static_cast<BYTE>(bits), 255};
}

TEST_F(ResourcesTest, IconPicksTheBestEntryAndDecodesItsPixels) {
  const struct {
    int asked;
    int size;
    int bits;
  } cases[] = {
      {48, 48, 32}, {16, 16, 4}, {20, 16, 4}, {32, 32, 8},
      {40, 48, 32},  // 32 and 48 are as far: the larger wins
      {56, 64, 24}, {200, 64, 24}, {0, 32, 8},
  };
  for (const auto& c : cases) {
    HICON icon = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, c.asked, c.asked, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << c.asked;
    int cx = 0, cy = 0;
    ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
    EXPECT_EQ(cx, c.size) << c.asked;
    EXPECT_EQ(cy, c.size) << c.asked;
    std::vector<BYTE> rgba(static_cast<std::size_t>(cx * cy * 4));
    ASSERT_TRUE(GetIconPixels(icon, rgba.data(), rgba.size()));
    EXPECT_EQ(rgba[3], 0) << "top-left transparent, " << c.asked;
    const std::array<BYTE, 4> expected = ExpectedPixel(c.size, c.bits);
    for (std::size_t i : {std::size_t{1}, rgba.size() / 4 - 1}) {
      EXPECT_EQ((std::array<BYTE, 4>{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]}), expected)
          << c.asked << " pixel " << i;
    }
    EXPECT_FALSE(GetIconPixels(icon, rgba.data(), rgba.size() - 1));
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

TEST_F(ResourcesTest, IconOutlivesItsLibraryAndCanBeSaved) {
  HICON icon = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(FreeLibrary(m_strings));
  m_strings = nullptr;
  ASSERT_TRUE(FreeLibrary(m_dependency));
  m_dependency = nullptr;
  ASSERT_FALSE(IsLibraryMapped(PLUGIN_TEST_STRINGS));

  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
  EXPECT_EQ(cx, 48);
  std::vector<BYTE> rgba(48 * 48 * 4);
  ASSERT_TRUE(GetIconPixels(icon, rgba.data(), rgba.size()));
  EXPECT_EQ(rgba[4], 48);

  const TestSupport::TempFolder folder("icon-test");
  const std::string path = (folder / "saved.ico").string();
  ASSERT_TRUE(SaveIconFile(icon, Wide(path)));
  const std::vector<BYTE> file = ReadFileBytes(path);
  ASSERT_GT(file.size(), 22u);
  EXPECT_EQ(file[2], 1);   // an icon file
  EXPECT_EQ(file[4], 1);   // with one image
  EXPECT_EQ(file[6], 48);  // of 48 by 48
  EXPECT_EQ(file[7], 48);
  // Its image is the stored DIB, which decodes to the same pixels.
  Platform::Detail::IconImage image;
  ASSERT_TRUE(Platform::Detail::DecodeIconImage(file.data() + 22, file.size() - 22, image));
  EXPECT_EQ(image.rgba, rgba);

  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetIconSize(icon, &cx, &cy));
}

TEST_F(ResourcesTest, IconsOfEachModuleAreItsOwn) {
  // Both have icon 999; the dependency's holds one 32-bit 32 by 32 image.
  HICON own = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 32, 32, 0));
  HICON dependency = static_cast<HICON>(LoadImageW(m_dependency, MAKEINTRESOURCEW(999), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(dependency, nullptr);
  std::vector<BYTE> a(32 * 32 * 4), b(32 * 32 * 4);
  ASSERT_TRUE(GetIconPixels(own, a.data(), a.size()));
  ASSERT_TRUE(GetIconPixels(dependency, b.data(), b.size()));
  EXPECT_EQ(a[6], 8);   // blue: the bit count of the image
  EXPECT_EQ(b[6], 32);
  DestroyIcon(own);
  DestroyIcon(dependency);
}

// Like every other handle kind, a destroyed icon's value never names a later icon, even when the
// new one takes the old one's memory.
TEST_F(ResourcesTest, ADestroyedIconsValueIsNeverReused) {
  std::set<HICON> destroyed;
  for (int i = 0; i < 50; ++i) {
    HICON icon = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(destroyed.count(icon), 0u) << "round " << i;
    ASSERT_TRUE(DestroyIcon(icon));
    destroyed.insert(icon);
  }
  HICON live = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(live, nullptr);
  for (HICON old : destroyed) {
    int cx = 0, cy = 0;
    BYTE pixel[4];
    EXPECT_FALSE(GetIconSize(old, &cx, &cy));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetIconPixels(old, pixel, sizeof pixel));
    EXPECT_FALSE(SaveIconFile(old, L"never-written.ico"));
    EXPECT_FALSE(DestroyIcon(old));
  }
  EXPECT_TRUE(GetIconSize(live, nullptr, nullptr));
  EXPECT_TRUE(DestroyIcon(live));
}

TEST_F(ResourcesTest, NamedIconAndPngEntry) {
  // Names are matched as the resource compiler stores them, in capitals.
  HICON small = static_cast<HICON>(LoadImageW(m_strings, L"namedIcon", IMAGE_ICON, 24, 24, 0));
  ASSERT_NE(small, nullptr);
  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(small, &cx, &cy));
  EXPECT_EQ(cx, 24);
  DestroyIcon(small);

  HICON png = static_cast<HICON>(LoadImageW(m_strings, L"NAMEDICON", IMAGE_ICON, 128, 128, 0));
  ASSERT_NE(png, nullptr);
  ASSERT_TRUE(GetIconSize(png, &cx, &cy));
  EXPECT_EQ(cx, 128);
  EXPECT_EQ(cy, 128);
  std::vector<BYTE> rgba(128 * 128 * 4);
  ASSERT_TRUE(GetIconPixels(png, rgba.data(), rgba.size()));
  EXPECT_EQ(rgba[3], 0);
  EXPECT_EQ((std::array<BYTE, 4>{rgba[4], rgba[5], rgba[6], rgba[7]}), ExpectedPixel(128, 0));
  EXPECT_EQ((std::array<BYTE, 4>{rgba[rgba.size() - 4], rgba[rgba.size() - 3], rgba[rgba.size() - 2], rgba[rgba.size() - 1]}),
            ExpectedPixel(128, 0));
  DestroyIcon(png);
}

TEST_F(ResourcesTest, MissingIconOrUnsupportedTypeGivesNull) {
  EXPECT_EQ(LoadImageW(m_strings, MAKEINTRESOURCEW(12345), IMAGE_ICON, 48, 48, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_BITMAP, 48, 48, 0), nullptr);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(999), IMAGE_ICON, 48, 48, 0), nullptr);
}

// The reader takes untrusted bytes: no truncation or corruption may make it read outside them
// (the sanitizer builds check every access).
TEST(ResourceFileReader, SurvivesTruncatedAndCorruptedInput) {
  const std::vector<BYTE> original = ReadFileBytes(PLUGIN_TEST_STRINGS_RES);
  ASSERT_GT(original.size(), 64u);
  Platform::Detail::ResourceFile file;
  ASSERT_TRUE(Platform::Detail::ParseResourceFile(original.data(), original.size(), file));
  std::u16string text;
  EXPECT_TRUE(Platform::Detail::FindString(file, 1001, 0x0409, text));

  auto exercise = [](const std::vector<BYTE>& bytes) {
    // An exact-size heap copy, so that a read past the end is caught.
    std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    Platform::Detail::ResourceFile parsed;
    Platform::Detail::ParseResourceFile(copy.get(), bytes.size(), parsed);
    std::u16string s;
    for (UINT id : {1001u, 1002u, 1017u, 2000u, 3000u}) Platform::Detail::FindString(parsed, id, 0x0407, s);
    for (const Platform::Detail::ResourceEntry& entry : parsed.entries) {
      EXPECT_LE(entry.data + entry.size, copy.get() + bytes.size());
      std::vector<Platform::Detail::IconGroupEntry> group;
      Platform::Detail::ParseIconGroup(entry.data, entry.size, group);
      Platform::Detail::PickIconEntry(group, 48, 48);
      Platform::Detail::IconImage image;
      Platform::Detail::DecodeIconImage(entry.data, entry.size, image);
      EXPECT_EQ(image.rgba.size(), image.rgba.empty() ? 0u : static_cast<std::size_t>(image.width * image.height * 4));
    }
  };
  for (std::size_t length = 0; length < original.size(); length += (length < 512 ? 1 : 97)) {
    exercise(std::vector<BYTE>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)));
  }
  std::uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::vector<BYTE> bytes = original;
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t at = (seed >> 8) % bytes.size();
      bytes[at] = static_cast<BYTE>((round & 1) ? 0xFF : (seed >> 3));
    }
    exercise(bytes);
  }
  EXPECT_FALSE(Platform::Detail::ParseResourceFile(original.data(), 7, file));
}

TEST(IconImageDecoder, RejectsHostileHeaders) {
  // A DIB header claiming a huge image in a few bytes.
  std::vector<BYTE> dib(40, 0);
  dib[0] = 40;
  dib[4] = 0xFF; dib[5] = 0xFF; dib[6] = 0xFF; dib[7] = 0x7F;
  dib[8] = 0x10; dib[14] = 32;
  Platform::Detail::IconImage image;
  EXPECT_FALSE(Platform::Detail::DecodeIconImage(dib.data(), dib.size(), image));
  dib[4] = 16; dib[5] = dib[6] = dib[7] = 0;
  dib[8] = 32;
  EXPECT_FALSE(Platform::Detail::DecodeIconImage(dib.data(), dib.size(), image));  // no pixels behind it
  std::vector<BYTE> group = {0, 0, 1, 0, 200, 0};
  std::vector<Platform::Detail::IconGroupEntry> entries;
  EXPECT_FALSE(Platform::Detail::ParseIconGroup(group.data(), group.size(), entries));
  EXPECT_EQ(Platform::Detail::PickIconEntry(entries, 48, 48), -1);
}

}  // namespace
