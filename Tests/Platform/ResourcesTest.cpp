// Strings and icons read from the embedded resources of exactly the module asked about.

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/String.h"

#ifndef _WIN32
#include "ResourceFile.h"
#endif

#include "TestSupport/Files.h"
#include "TestSupport/Modules.h"
#include "TestSupport/Strings.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::IsLibraryMapped;
using TestSupport::ReadFileBytes;
using TestSupport::Wide;

std::string LibraryName(const char* stem) { return stem + CString(Platform::kLibrarySuffix).ToUtf8(); }

// The pixels of an icon file's only image, as the platform reads them. On POSIX the stored image
// is decoded directly; on Windows the system loads the file as an icon.
bool DecodeSavedIcon(const std::string& path, std::vector<BYTE>& rgba) {
#ifdef _WIN32
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, Wide(path), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  if (icon == nullptr) return false;
  int cx = 0, cy = 0;
  bool read = GetIconSize(icon, &cx, &cy) != FALSE;
  if (read) {
    rgba.resize(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) * 4);
    read = GetIconPixels(icon, rgba.data(), rgba.size()) != FALSE;
  }
  DestroyIcon(icon);
  return read;
#else
  const std::vector<BYTE> file = ReadFileBytes(path);
  if (file.size() <= 22u) return false;
  Platform::Detail::IconImage image;
  if (!Platform::Detail::DecodeIconImage(file.data() + 22, file.size() - 22, image)) return false;
  rgba = image.rgba;
  return true;
#endif
}

// Runs use(i) for i < count on as many threads, released together so that they race.
template <typename Use>
void OnThreadsAtOnce(int count, Use use) {
  std::promise<void> start;
  const std::shared_future<void> go = start.get_future().share();
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&use, go, i] {
      go.wait();
      use(i);
    });
  }
  start.set_value();
  for (std::thread& thread : threads) thread.join();
}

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
  if (TestSupport::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's LoadStringW follows the process's locale (LC_ALL), not SetThreadUILanguage; "
                    "WindowsResourcesTest (ResourcesTest.win32.cpp) reads each block in a process of that language";
  }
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
  // Windows has no record of unloaded modules: its resource loader gives a code of its own.
  if (TestSupport::HandleValuesAreNeverReused()) {
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  } else {
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  }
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
  const bool stretched = TestSupport::LoadedIconsTakeTheAskedSize();
  for (const auto& c : cases) {
    HICON icon = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, c.asked, c.asked, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << c.asked;
    int cx = 0, cy = 0;
    ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
    if (stretched && c.asked != c.size) {
      // The system's own choice, stretched: its size is the one asked (0: the first entry's).
      EXPECT_EQ(cx, c.asked != 0 ? c.asked : 16) << c.asked;
      EXPECT_EQ(cy, cx) << c.asked;
      EXPECT_TRUE(DestroyIcon(icon));
      continue;
    }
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
  // Its image is the stored one, which reads back as the same pixels.
  std::vector<BYTE> decoded;
  ASSERT_TRUE(DecodeSavedIcon(path, decoded));
  EXPECT_EQ(decoded, rgba);

  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(GetIconSize(icon, &cx, &cy));
  EXPECT_EQ(GetLastError(), TestSupport::InvalidIconError());
  EXPECT_FALSE(DestroyIcon(icon));
  if (TestSupport::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's DestroyIcon of a destroyed icon fails without setting an error code "
                    "(Windows: ERROR_INVALID_CURSOR_HANDLE)";
  }
  EXPECT_EQ(GetLastError(), TestSupport::InvalidIconError());
}

TEST_F(ResourcesTest, IconsOfEachModuleAreItsOwn) {
  // Both have icon 999; the dependency's holds one 32-bit 32 by 32 image.
  HICON own = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 32, 32, 0));
  // Asked at 48, the only entry is given at its size (Windows stretches it to what is asked).
  const int asked = TestSupport::LoadedIconsTakeTheAskedSize() ? 32 : 48;
  HICON dependency = static_cast<HICON>(LoadImageW(m_dependency, MAKEINTRESOURCEW(999), IMAGE_ICON, asked, asked, 0));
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
// new one takes the old one's memory. Windows may give the value again: there only a value that
// no live icon has is checked.
TEST_F(ResourcesTest, ADestroyedIconsValueIsNeverReused) {
  const bool neverReused = TestSupport::HandleValuesAreNeverReused();
  std::set<HICON> destroyed;
  for (int i = 0; i < 50; ++i) {
    HICON icon = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    if (neverReused) {
      EXPECT_EQ(destroyed.count(icon), 0u) << "round " << i;
    }
    ASSERT_TRUE(DestroyIcon(icon));
    destroyed.insert(icon);
  }
  HICON live = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(live, nullptr);
  for (HICON old : destroyed) {
    if (old == live) continue;
    int cx = 0, cy = 0;
    BYTE pixel[4];
    EXPECT_FALSE(GetIconSize(old, &cx, &cy));
    EXPECT_EQ(GetLastError(), TestSupport::InvalidIconError());
    EXPECT_FALSE(GetIconPixels(old, pixel, sizeof pixel));
    EXPECT_FALSE(SaveIconFile(old, L"never-written.ico"));
    EXPECT_FALSE(DestroyIcon(old));
  }
  EXPECT_TRUE(GetIconSize(live, nullptr, nullptr));
  EXPECT_TRUE(DestroyIcon(live));
  // Nor does the null handle name one.
  int cx = -1;
  EXPECT_FALSE(GetIconSize(nullptr, &cx, nullptr));
  EXPECT_EQ(GetLastError(), TestSupport::InvalidIconError());
  EXPECT_EQ(cx, -1);
}

TEST_F(ResourcesTest, SaveIconFileRefusesWhatItCannotWrite) {
  HICON icon = static_cast<HICON>(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(SaveIconFile(icon, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const TestSupport::TempFolder folder("icon-save");
  const std::filesystem::path path = folder.Path() / "missing" / "icon.ico";
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SaveIconFile(icon, Wide(path.string().c_str())));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(DestroyIcon(icon));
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

// Pixels are decoded when first asked for; threads racing for that first use all get the image
// that decoding the stored bytes on their own gives.
TEST_F(ResourcesTest, IconPixelsDecodeOnFirstUseFromSeveralThreadsAtOnce) {
  const TestSupport::TempFolder folder("icon-race");
  const struct {
    LPCWSTR name;
    int size;
    int bits;
  } cases[] = {{MAKEINTRESOURCEW(999), 48, 32}, {MAKEINTRESOURCEW(999), 16, 4}, {L"NAMEDICON", 128, 0}};
  for (const auto& c : cases) {
    HICON icon = static_cast<HICON>(LoadImageW(m_strings, c.name, IMAGE_ICON, c.size, c.size, 0));
    ASSERT_NE(icon, nullptr) << c.size;
    // Saving writes the stored image and decodes nothing.
    const std::string path = (folder / "reference.ico").string();
    ASSERT_TRUE(SaveIconFile(icon, Wide(path)));
    std::vector<BYTE> reference;
    ASSERT_TRUE(DecodeSavedIcon(path, reference));
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(c.size * c.size * 4));

    constexpr int kThreads = 8;
    std::vector<std::vector<BYTE>> seen(kThreads, std::vector<BYTE>(reference.size()));
    std::vector<BOOL> copied(kThreads, FALSE);
    OnThreadsAtOnce(kThreads, [&](int i) { copied[i] = GetIconPixels(icon, seen[i].data(), seen[i].size()); });
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_TRUE(copied[i]) << c.size << " thread " << i;
      EXPECT_EQ(seen[i], reference) << c.size << " thread " << i;
    }
    const std::vector<BYTE>& rgba = seen[0];
    EXPECT_EQ(rgba[3], 0) << c.size;
    EXPECT_EQ((std::array<BYTE, 4>{rgba[4], rgba[5], rgba[6], rgba[7]}), ExpectedPixel(c.size, c.bits)) << c.size;
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

// A copy of the strings library whose PNG icon keeps a sound header over a damaged compressed
// stream: the icon loads with its size, and every thread asking for its pixels is refused.
TEST_F(ResourcesTest, AnIconWhosePixelDataIsBrokenLoadsButGivesNoPixels) {
  std::vector<BYTE> library = ReadFileBytes(PLUGIN_TEST_STRINGS);
  static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Every copy of the image (debug information may hold one besides the loaded data).
  int damaged = 0;
  for (auto png = std::search(library.begin(), library.end(), kSignature, kSignature + 8); png != library.end();
       png = std::search(png + 1, library.end(), kSignature, kSignature + 8)) {
    // Chunks follow the signature: length (big-endian), type, data, checksum.
    for (std::size_t chunk = static_cast<std::size_t>(png - library.begin()) + 8; chunk + 10 <= library.size();) {
      const std::size_t length = (std::size_t{library[chunk]} << 24) | (std::size_t{library[chunk + 1]} << 16) |
                                 (std::size_t{library[chunk + 2]} << 8) | library[chunk + 3];
      const std::string type(library.begin() + static_cast<std::ptrdiff_t>(chunk + 4),
                             library.begin() + static_cast<std::ptrdiff_t>(chunk + 8));
      if (type == "IDAT") {
        // The zlib stream's header: no inflater accepts it.
        library[chunk + 8] = 0xFF;
        library[chunk + 9] = 0xFF;
        ++damaged;
        break;
      }
      if (type == "IEND") break;
      chunk += 12 + length;
    }
  }
  ASSERT_GT(damaged, 0);
  const TestSupport::TempFolder folder("broken-icon");
  const std::string path = (folder / LibraryName("libBrokenIcon")).string();
  TestSupport::WriteFileText(path, std::string(library.begin(), library.end()));
  HMODULE copy = LoadLibraryW(Wide(path));
  ASSERT_NE(copy, nullptr) << GetLastError();

  if (TestSupport::IconsAreDecodedWhenLoaded()) {
    // The damaged image gives no icon at all.
    EXPECT_EQ(LoadImageW(copy, L"NAMEDICON", IMAGE_ICON, 128, 128, 0), nullptr);
  } else {
    HICON icon = static_cast<HICON>(LoadImageW(copy, L"NAMEDICON", IMAGE_ICON, 128, 128, 0));
    ASSERT_NE(icon, nullptr) << GetLastError();
    int cx = 0, cy = 0;
    ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
    EXPECT_EQ(cx, 128);
    EXPECT_EQ(cy, 128);
    constexpr int kThreads = 8;
    std::vector<BOOL> copied(kThreads, TRUE);
    std::vector<DWORD> errors(kThreads, 0);
    OnThreadsAtOnce(kThreads, [&](int i) {
      std::vector<BYTE> rgba(128 * 128 * 4);
      copied[i] = GetIconPixels(icon, rgba.data(), rgba.size());
      errors[i] = GetLastError();
    });
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_FALSE(copied[i]) << "thread " << i;
      EXPECT_EQ(errors[i], ERROR_NOT_SUPPORTED) << "thread " << i;
    }
    std::vector<BYTE> rgba(128 * 128 * 4);
    EXPECT_FALSE(GetIconPixels(icon, rgba.data(), rgba.size()));
    // The stored image is kept as it is, damage and all.
    const std::string saved = (folder / "saved.ico").string();
    ASSERT_TRUE(SaveIconFile(icon, Wide(saved)));
    const std::vector<BYTE> file = ReadFileBytes(saved);
    ASSERT_GT(file.size(), 22u + 8u);
    EXPECT_TRUE(std::equal(kSignature, kSignature + 8, file.begin() + 22));
    EXPECT_TRUE(DestroyIcon(icon));
  }

  // The library's other icon is untouched.
  HICON intact = static_cast<HICON>(LoadImageW(copy, MAKEINTRESOURCEW(999), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(intact, nullptr);
  std::vector<BYTE> pixels(48 * 48 * 4);
  EXPECT_TRUE(GetIconPixels(intact, pixels.data(), pixels.size()));
  EXPECT_TRUE(DestroyIcon(intact));
  EXPECT_TRUE(FreeLibrary(copy));
}

TEST_F(ResourcesTest, MissingIconOrUnsupportedTypeGivesNull) {
  EXPECT_EQ(LoadImageW(m_strings, MAKEINTRESOURCEW(999), IMAGE_BITMAP, 48, 48, 0), nullptr);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(999), IMAGE_ICON, 48, 48, 0), nullptr);
  EXPECT_EQ(LoadImageW(m_strings, MAKEINTRESOURCEW(12345), IMAGE_ICON, 48, 48, 0), nullptr);
  if (TestSupport::RunningUnderWine()) {
    GTEST_SKIP() << "Wine reports ERROR_RESOURCE_TYPE_NOT_FOUND for a missing icon of a module that has icons "
                    "(Windows: ERROR_RESOURCE_NAME_NOT_FOUND)";
  }
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// The .res reader and the image decoder are the POSIX backend's; Windows reads resources
// through the system.
// An icon made from pixels gives them back, has their size and outlives nothing it came from;
// a size out of 1 to 256 or no pixels is refused.
TEST(IconFromPixels, GivesBackItsPixels) {
  const int cx = 3, cy = 2;
  std::vector<BYTE> rgba;
  for (int i = 0; i < cx * cy; ++i)
    rgba.insert(rgba.end(), {static_cast<BYTE>(40 * i), static_cast<BYTE>(255 - 40 * i), 7, i == 0 ? BYTE{0} : BYTE{255}});
  HICON icon = CreateIconFromPixels(cx, cy, rgba.data());
  ASSERT_NE(icon, nullptr);
  int width = 0, height = 0;
  ASSERT_TRUE(GetIconSize(icon, &width, &height));
  EXPECT_EQ(width, cx);
  EXPECT_EQ(height, cy);
  std::vector<BYTE> back(rgba.size());
  ASSERT_TRUE(GetIconPixels(icon, back.data(), back.size()));
  // A transparent pixel keeps only its transparency.
  EXPECT_EQ(back[3], 0);
  EXPECT_EQ(std::vector<BYTE>(back.begin() + 4, back.end()), std::vector<BYTE>(rgba.begin() + 4, rgba.end()));
  EXPECT_TRUE(DestroyIcon(icon));

  for (const auto& [x, y] : {std::make_pair(0, 1), std::make_pair(1, 0), std::make_pair(257, 1), std::make_pair(-1, 4)}) {
    SetLastError(0);
    EXPECT_EQ(CreateIconFromPixels(x, y, rgba.data()), nullptr) << x << "x" << y;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(CreateIconFromPixels(cx, cy, nullptr), nullptr);
}

#ifndef _WIN32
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
      const bool decoded = Platform::Detail::DecodeIconImage(entry.data, entry.size, image);
      EXPECT_EQ(image.rgba.size(), image.rgba.empty() ? 0u : static_cast<std::size_t>(image.width * image.height * 4));
      // LoadImageW reads only the header: it must accept exactly what decoding accepts.
      Platform::Detail::IconImage header;
      EXPECT_EQ(Platform::Detail::ReadIconImageHeader(entry.data, entry.size, header), decoded);
      EXPECT_EQ(header.width, image.width);
      EXPECT_EQ(header.height, image.height);
      EXPECT_EQ(header.png, image.png);
      EXPECT_TRUE(header.rgba.empty());
      if (decoded && !image.png) {
        EXPECT_FALSE(image.rgba.empty());
      }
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
  EXPECT_FALSE(Platform::Detail::ReadIconImageHeader(dib.data(), dib.size(), image));
  dib[4] = 16; dib[5] = dib[6] = dib[7] = 0;
  dib[8] = 32;
  EXPECT_FALSE(Platform::Detail::DecodeIconImage(dib.data(), dib.size(), image));  // no pixels behind it
  EXPECT_FALSE(Platform::Detail::ReadIconImageHeader(dib.data(), dib.size(), image));
  std::vector<BYTE> group = {0, 0, 1, 0, 200, 0};
  std::vector<Platform::Detail::IconGroupEntry> entries;
  EXPECT_FALSE(Platform::Detail::ParseIconGroup(group.data(), group.size(), entries));
  EXPECT_EQ(Platform::Detail::PickIconEntry(entries, 48, 48), -1);
}

#endif  // _WIN32

}  // namespace
