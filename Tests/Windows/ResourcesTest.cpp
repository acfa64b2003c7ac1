// The Windows resource route: a DLL whose .rc script went through plugin_add_resources, read
// with the system's LoadStringW and LoadImageW, and the icon helpers of Platform/src/win32/Icons.cpp
// compared with the images the icon generator wrote.
#include "Platform/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The result keeps its trailing separator, so TestFile can append to it directly. When no
// separator is found, npos + 1 wraps to 0 and the folder is empty, as it is when
// GetModuleFileNameW fails with length 0; TestFile then gives a path relative to the current
// directory.
std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The library and the .ico files it was built from (Tests/Windows/CMakeLists.txt).
std::wstring TestFile(const wchar_t* name) { return ExecutableFolder() + L"resources-test\\" + name; }
// A full path, so LoadLibraryW does not search for the DLL, and the same string later serves to
// ask whether the module is still loaded.
const std::wstring kLibrary = TestFile(L"ResourceStrings.dll");

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they read fields.
Bytes ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian reads through at(), so a truncated file ends the test with an exception instead of
// reading past the buffer. The bytes 16 00 (hex) give 22.
unsigned Le16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (static_cast<std::uint32_t>(Le16(b, at + 2)) << 16); }

// RGBA rows, top row first.
struct Image {
  // Stays 0 when DecodeIcoEntry found no entry of the wanted width; callers test this before they
  // touch the pixels.
  int size = 0;
  Bytes rgba;
};

// The DIB entry of an .ico file with the given width, decoded on its own terms (palette, bit
// depth, AND mask, alpha), independently of the code under test. Empty when there is none.
Image DecodeIcoEntry(const Bytes& file, int size) {
  // An .ico file starts with a 6-byte header, its image count at offset 4, followed by 16-byte
  // directory entries. The first entry of the right width wins.
  for (unsigned i = 0; i < Le16(file, 4); ++i) {
    const std::size_t entry = 6 + 16 * i;
    // The width is a single byte, so 256 is stored as 0.
    if ((file.at(entry) == 0 ? 256 : file.at(entry)) != size) continue;
    // The image is read as a DIB without looking for a PNG signature, so this decoder is only for
    // sizes stored as DIBs. The PNG test computes its expected pixels instead.
    const std::size_t dib = Le32(file, entry + 12);
    const unsigned bits = Le16(file, dib + 14);
    const std::uint32_t used = Le32(file, dib + 32);
    const std::size_t palette = dib + Le32(file, dib);
    // A used count of 0 means a full palette: 16 colours at 4 bits. From 24 bits up there is no
    // palette and the pixels follow the header directly.
    const std::size_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    // Also used as the height, so only square images decode correctly. The height in the DIB
    // header is not read; in an icon it covers the XOR and AND rows together.
    const std::size_t width = static_cast<std::size_t>(size);
    // DIB rows are padded to 32 bits. A width of 48 at 4 bits takes 192 bits, 24 bytes; its
    // one-bit mask row takes 48 bits, padded to 8 bytes.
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
          // Packed pixels start at the high end of the byte. At 4 bits, x = 1 gives bit 4: byte 0,
          // shift 8 - 4 - 4 = 0, so the low nibble.
          const unsigned index = (file.at(xorBits + row * xorStride + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          bgr = palette + index * 4;
        }
        // Only 32-bit pixels carry alpha. The others get 0 here and take their real value from the
        // mask after the loop.
        const BYTE a = bits == 32 ? file.at(bgr + 3) : 0;
        alpha = alpha || a != 0;
        image.rgba.insert(image.rgba.end(), {file.at(bgr + 2), file.at(bgr + 1), file.at(bgr), a});
        // The mask is collected for every pixel because whether it is needed is known only once
        // the whole image has been scanned for alpha.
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
  // Comes first because the loop indexes both arrays by the expected size. It also catches the
  // empty array PixelsOf returns on failure.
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
  // Clearing on failure makes SamePixels report a size mismatch rather than compare a buffer of
  // zeros.
  if (!GetIconPixels(icon, rgba.data(), rgba.size())) rgba.clear();
  return rgba;
}

// A string as LoadStringW gives it (a zero buffer size gives the entry in place); the error
// code when there is none.
std::wstring Text(HMODULE module, UINT id, DWORD* error = nullptr) {
  const wchar_t* text = nullptr;
  // Cleared first so that an error left by an earlier call is not taken for one from LoadStringW.
  SetLastError(ERROR_SUCCESS);
  // With a buffer size of 0, LoadStringW stores a pointer to the resource through the buffer
  // argument, hence the cast of a pointer's address to LPWSTR.
  const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (error) *error = GetLastError();
  // Strings in a string table are not null-terminated, so the returned length must bound the copy.
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

// A folder for one test, removed with its contents on destruction. The process id keeps parallel
// runs apart, the counter several folders within one run.
class TempFolder {
public:
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    m_path = std::wstring(base) + L"winres-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    CreateDirectoryW(m_path.c_str(), nullptr);
  }
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing a filesystem error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(m_path), ignored);
  }
  // Only joins the names; nothing is created on disk.
  std::wstring operator/(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
  std::wstring m_path;
};

const wchar_t* const kEnglishName = L"Strings name";
const wchar_t* const kGermanName = L"Zeichenketten";
// Escapes keep the expected text independent of the encoding the compiler assumes for this source.
const wchar_t* const kUtf8Text = L"Gr\u00f6\u00dfe \u2013 UTF-8 \u2713";

// Each test loads the library anew and reads the generator's .ico file, so the icons the system
// returns can be compared with the images they were built from.
class WindowsResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_library = LoadLibraryW(kLibrary.c_str());
    ASSERT_NE(m_library, nullptr) << GetLastError();
    m_generated = ReadBytes(TestFile(L"multi.ico"));
    // 22 bytes are the 6-byte header and one 16-byte directory entry; a missing file has size 0
    // and stops the test here.
    ASSERT_GT(m_generated.size(), 22u);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, and IconOutlivesItsLibrary frees the library itself
    // and leaves null here.
    if (m_library) FreeLibrary(m_library);
  }
  // Loaded without LR_SHARED, so the caller owns the icon and must call DestroyIcon.
  HICON LoadIcon(int size, LPCWSTR name = MAKEINTRESOURCEW(999)) {
    return static_cast<HICON>(LoadImageW(m_library, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  }
  HMODULE m_library = nullptr;
  Bytes m_generated;
};

// Strings of every language, the ones of the process language's block where there are two.
TEST_F(WindowsResourcesTest, ProcessLanguagePicksItsBlock) {
  const LANGID language = GetThreadUILanguage();
  // When the variable is set, its hexadecimal value must match, so a run meant for one language
  // fails instead of passing in another or being skipped below.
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
  // String tables hold sixteen ids each, in block id / 16 + 1. 1001 and 1003 both fall in block
  // 63, while 42 would need block 3 and 65535 block 4096. A missing block is what sets this error.
  for (UINT id : {42u, 65535u}) {
    DWORD error = 0;
    EXPECT_EQ(Text(m_library, id, &error), L"") << id;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << id;
  }
}

TEST_F(WindowsResourcesTest, ThreadLanguagePicksItsBlock) {
  SetThreadUILanguage(0x0407);
  // Read back because the setting may have no effect, in which case the checks below would prove
  // nothing.
  if (GetThreadUILanguage() != 0x0407) {
    GTEST_SKIP() << "SetThreadUILanguage does not change the thread's language here (Wine: it follows the "
                    "process locale, LC_ALL; see ResourcesTest.ProcessLanguage.*)";
  }
  std::wstring other;
  // The language belongs to the thread: the worker reads English while this thread stays German.
  // The join must come before other is read.
  std::thread([&] {
    SetThreadUILanguage(0x0409);
    other = Text(m_library, 1001);
    SetThreadUILanguage(0);
  }).join();
  EXPECT_EQ(other, kEnglishName);
  EXPECT_EQ(Text(m_library, 1001), kGermanName);
  EXPECT_EQ(Text(m_library, 3000), L"Neutral text");
  // Undoes the setting so that later tests on this thread do not inherit German. The checks above
  // are EXPECTs, so a failed one does not return before this line.
  SetThreadUILanguage(0);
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
    // Both output pointers are optional.
    EXPECT_TRUE(GetIconSize(icon, nullptr, nullptr));
    EXPECT_TRUE(SamePixels(expected.rgba, PixelsOf(icon, size)));

    Bytes rgba(expected.rgba.size());
    SetLastError(ERROR_SUCCESS);
    // One byte short must be refused: size 16 needs 16 * 16 * 4 = 1024 bytes and is offered 1023.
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
  // CreateIcon rows are padded to 16 bits, not to 32 as in a DIB, so row * 2 is the first byte of
  // a row and covers its left eight pixels.
  for (int row = 0; row < 16; ++row) xorBits[row * 2] = 0xFF;
  andBits[0] = 0x80;
  HICON icon = CreateIcon(GetModuleHandleW(nullptr), 16, 16, 1, 1, andBits, xorBits);
  ASSERT_NE(icon, nullptr) << GetLastError();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  const bool monochrome = info.hbmColor == nullptr;
  // GetIconInfo hands over copies of the bitmaps that the caller must delete. This happens before
  // the ASSERT, which would return without freeing them.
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
      // The transparent pixel keeps its white colour; only its alpha becomes 0.
      expected.insert(expected.end(), {grey, grey, grey, BYTE(x == 0 && y == 0 ? 0 : 255)});
    }
  }
  EXPECT_TRUE(SamePixels(expected, PixelsOf(icon, 16)));
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(WindowsResourcesTest, PngEntryOfANamedIcon) {
  // The generator's PNG pixels are (size, 255 - size, 0), opaque but the top-left one.
  Bytes expected;
  for (int i = 0; i < 128 * 128; ++i) expected.insert(expected.end(), {128, 127, 0, BYTE(i == 0 ? 0 : 255)});
  HICON icon = LoadIcon(128, L"NAMEDICON");
  ASSERT_NE(icon, nullptr) << GetLastError();
  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
  EXPECT_EQ(cx, 128);
  EXPECT_EQ(cy, 128);
  EXPECT_TRUE(SamePixels(expected, PixelsOf(icon, 128)));
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(WindowsResourcesTest, SavedIconLoadsBackWithTheSamePixels) {
  const TempFolder folder;
  for (int size : {48, 16}) {
    SCOPED_TRACE(size);
    HICON icon = LoadIcon(size);
    ASSERT_NE(icon, nullptr);
    // Taken before saving, as the reference for both the file's contents and the icon loaded back
    // from it.
    const Bytes pixels = PixelsOf(icon, size);
    const std::wstring path = folder / (L"saved" + std::to_wstring(size) + L".ico").c_str();
    ASSERT_TRUE(SaveIconFile(icon, path.c_str())) << GetLastError();
    EXPECT_TRUE(DestroyIcon(icon));

    const Bytes file = ReadBytes(path);
    // 62 is 22 bytes of header and directory plus a 40-byte BITMAPINFOHEADER, so there must be
    // pixel data after them.
    ASSERT_GT(file.size(), 62u);
    EXPECT_EQ(Le16(file, 2), 1u);  // an icon
    EXPECT_EQ(Le16(file, 4), 1u);  // of one image
    EXPECT_EQ(file[6], size);
    EXPECT_EQ(file[7], size);
    EXPECT_EQ(Le16(file, 12), 32u);
    EXPECT_EQ(Le32(file, 18), 22u);  // the image follows the directory
    // The byte count in the directory plus the 22 bytes before the image must account for the
    // whole file, with nothing trailing.
    EXPECT_EQ(Le32(file, 14) + 22, file.size());
    EXPECT_TRUE(SamePixels(pixels, DecodeIcoEntry(file, size).rgba));

    // Zero sizes without LR_DEFAULTSIZE ask for the image's own size, so no scaling can hide a
    // wrong one.
    HICON loaded = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(loaded, nullptr) << GetLastError();
    int cx = 0, cy = 0;
    ASSERT_TRUE(GetIconSize(loaded, &cx, &cy));
    EXPECT_EQ(cx, size);
    EXPECT_EQ(cy, size);
    EXPECT_TRUE(SamePixels(pixels, PixelsOf(loaded, size)));
    EXPECT_TRUE(DestroyIcon(loaded));
  }
}

TEST_F(WindowsResourcesTest, SaveIconFileRefusesWhatItCannotWrite) {
  HICON icon = LoadIcon(48);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(SaveIconFile(icon, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const TempFolder folder;
  // The subfolder is deliberately not created, so opening the file fails with a path error.
  const std::wstring path = folder / L"missing\\icon.ico";
  EXPECT_FALSE(SaveIconFile(icon, path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(WindowsResourcesTest, IconOutlivesItsLibrary) {
  HICON icon = LoadIcon(48);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(FreeLibrary(m_library));
  // Keeps TearDown from freeing the library a second time.
  m_library = nullptr;
  HMODULE still = nullptr;
  // The flag makes this a pure query that takes no reference. Its failure shows that the last
  // reference is gone, so what follows works from the icon handle alone.
  ASSERT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kLibrary.c_str(), &still))
      << "the library is still loaded";

  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
  EXPECT_EQ(cx, 48);
  EXPECT_TRUE(SamePixels(DecodeIcoEntry(m_generated, 48).rgba, PixelsOf(icon, 48)));
  const TempFolder folder;
  EXPECT_TRUE(SaveIconFile(icon, (folder / L"after.ico").c_str()));
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(WindowsResourcesTest, HelpersRefuseADestroyedOrNullIcon) {
  HICON icon = LoadIcon(32);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(DestroyIcon(icon));
  const TempFolder folder;
  const std::wstring path = folder / L"never.ico";
  for (HICON gone : {icon, HICON{}}) {
    // The -1 shows that a failed GetIconSize leaves its output untouched.
    int cx = -1, cy = -1;
    BYTE pixel[4];
    EXPECT_FALSE(GetIconSize(gone, &cx, &cy));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
    EXPECT_EQ(cx, -1);
    EXPECT_FALSE(GetIconPixels(gone, pixel, sizeof pixel));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
    EXPECT_FALSE(SaveIconFile(gone, path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
    // A refused icon must not leave an empty or partial file behind.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
