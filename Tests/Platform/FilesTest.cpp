/*
 * Checks the platform's file functions against real files: pattern search, status and attributes,
 * the current directory, who could change a path, the longest path, a file's identity and the
 * user's cache folder. Most cases share a fixture that builds a small tree in a temporary folder
 * and makes it the current directory, so bare names resolve inside it. Searches run through one
 * helper that copies the entries out and another that reduces them to a set of names for
 * comparing. The path-length cases work on built strings alone and create no files. The current
 * directory and the environment belong to the whole process, so cases sharing a process have to
 * run one after another.
 */
#include "Platform/Error.h"
#include "Platform/Files.h"

#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/ThisProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

using TestSupport::Wide;

// A relative or absolute path written with '/', in the system's form.
CString SystemPath(const std::string& path) { return Wide(TestSupport::WithSystemSeparators(path).c_str()); }

// The size asked for first counts the terminator, the length returned by the second call does not.
// For a directory of 20 characters the calls give 21 and then 20, and ReleaseBuffer cuts the
// string to those 20.
CString CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  CString result;
  const DWORD length = GetCurrentDirectoryW(needed, result.GetBuffer(static_cast<int>(needed)));
  result.ReleaseBuffer(static_cast<int>(length));
  return result;
}

// A fresh folder with a few files and a sub-folder; the test runs with it as current directory.
class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    mRoot = mFolder.Path();
    // The pattern table depends on this mix: upper and lower case, a name without a dot, and a
    // capital U with diaeresis written as UTF-8. Another file here changes the set of all names in
    // PatternsMatchIgnoringCase, and another .xml file the count of four in
    // FindNextFileReportsTheLastEntry.
    for (const char* name : {"A.XML", "b.xml", "ab.xml", "c.txt", "noext", "\xc3\x9c.xml"}) Write(name, 10);
    fs::create_directory(mRoot / "sub");
    Write("sub/inner.xml", 3);
    // Read before the switch below, since afterwards the old directory could no longer be asked
    // for.
    mPrevious = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(mRoot.string())));
  }

  // Runs before the fixture's members are destroyed, so the process has left the folder by the
  // time mFolder goes. Windows does not remove a folder that is some process's current directory.
  void TearDown() override {
    SetCurrentDirectoryW(mPrevious);
  }

  // The name is UTF-8, relative to mRoot, and its parent folder must exist. An existing file is
  // truncated and rewritten in place, which the identity test relies on. The stream is a
  // temporary, so the file is closed and has its full size when the statement ends.
  void Write(const std::string& name, std::size_t bytes) {
    std::ofstream(mRoot / fs::u8path(name), std::ios::binary) << std::string(bytes, 'x');
  }

  // Copies taken while the finder stood on the entry, so they stay valid after it moves on or is
  // gone.
  struct Entry {
    std::string name;
    std::string path;
    bool directory;
    bool dots;
  };

  // Runs the documented loop: FindNextFile first, then the entry it made current.
  static std::vector<Entry> List(const CString& pattern) {
    std::vector<Entry> entries;
    CFileFind finder;
    BOOL more = finder.FindFile(pattern);
    while (more) {
      // FALSE here means that the entry just made current is the last one, not that there is none.
      // Three matches give TRUE, TRUE, FALSE, and the entry is still read after the FALSE, so all
      // three are collected.
      more = finder.FindNextFile();
      entries.push_back({finder.GetFileName().ToUtf8(), finder.GetFilePath().ToUtf8(),
                         finder.IsDirectory() != FALSE, finder.IsDots() != FALSE});
      // Stops at 101 entries, so a finder that never reports its last entry fails the comparison
      // instead of hanging the test.
      if (entries.size() > 100) break;
    }
    return entries;
  }

  // A set, because the order in which a file system lists names is not fixed. A name listed twice
  // would count once here.
  static std::set<std::string> Names(const std::vector<Entry>& entries) {
    std::set<std::string> names;
    for (const Entry& e : entries) names.insert(e.name);
    return names;
  }

  TestSupport::TempFolder mFolder{"FilesTest"};
  fs::path mRoot;
  CString mPrevious;
};

TEST_F(FilesTest, PatternsMatchIgnoringCase) {
  struct Case {
    std::string pattern;
    std::set<std::string> names;
  };
  const std::string root = mRoot.string();
  const std::set<std::string> everything = {".", "..", "A.XML", "ab.xml", "b.xml", "c.txt", "noext", "sub", "\xc3\x9c.xml"};
  // A question mark takes exactly one character, so "?.xml" leaves out ab.xml. "*.*" also takes
  // names without a dot, and "noext.*" finds noext, as on Windows. Only the last part of a path is
  // a pattern; the folders before it are walked as they stand, ".." included.
  const Case cases[] = {
      {"*.xml", {"A.XML", "ab.xml", "b.xml", "\xc3\x9c.xml"}},
      {"*.XmL", {"A.XML", "ab.xml", "b.xml", "\xc3\x9c.xml"}},
      {"?.xml", {"A.XML", "b.xml", "\xc3\x9c.xml"}},
      {"\xc3\xbc.XML", {"\xc3\x9c.xml"}},  // case folding beyond ASCII
      {"*.*", everything},
      {"*", everything},
      {"", everything},
      {"noext.*", {"noext"}},
      {"a*", {"A.XML", "ab.xml"}},
      {"*b*.x?l", {"ab.xml", "b.xml"}},
      {"s?b", {"sub"}},
      {"sub/*.xml", {"inner.xml"}},
      {"./sub/../sub/*.*", {".", "..", "inner.xml"}},
      {root + "/sub/I*", {"inner.xml"}},
      {root + "/*.txt", {"c.txt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.names, Names(List(SystemPath(c.pattern)))) << c.pattern;
  }
  // A null pattern lists the same as an empty one.
  EXPECT_EQ(everything, Names(List(CString(static_cast<const wchar_t*>(nullptr)))));
}

TEST_F(FilesTest, NoMatchFails) {
  struct Case {
    const wchar_t* pattern;
    DWORD error;
  };
  // The code tells where the search failed: path not found when the folder part is missing or is a
  // file, file not found when the folder exists but nothing in it fits. "a?.XML?" fails on ab.xml
  // because the final question mark still wants a character. "sub/" has nothing after its
  // separator and finds nothing, unlike the wholly empty pattern.
  const Case cases[] = {
      {L"*.zip", ERROR_FILE_NOT_FOUND},
      {L"a?.XML?", ERROR_FILE_NOT_FOUND},
      {L"missing/*.xml", ERROR_PATH_NOT_FOUND},
      {L"c.txt/*", ERROR_PATH_NOT_FOUND},
      {L"sub/", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    CFileFind finder;
    // Cleared so that the code compared below comes from this FindFile. It is read before
    // FindNextFile, which may set an error of its own.
    SetLastError(0);
    EXPECT_FALSE(finder.FindFile(SystemPath(CString(c.pattern).ToUtf8()))) << CString(c.pattern).ToUtf8();
    EXPECT_EQ(c.error, GetLastError()) << CString(c.pattern).ToUtf8();
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_TRUE(finder.GetFileName().IsEmpty());
  }
}

TEST_F(FilesTest, FindNextFileReportsTheLastEntry) {
  CFileFind finder;
  EXPECT_FALSE(finder.FindNextFile());  // no search yet
  ASSERT_TRUE(finder.FindFile(L"*.xml"));
  EXPECT_TRUE(finder.GetFileName().IsEmpty());  // nothing current before the first FindNextFile
  // Four names match *.xml, so three calls report that more follow and the fourth does not.
  EXPECT_TRUE(finder.FindNextFile());
  EXPECT_TRUE(finder.FindNextFile());
  EXPECT_TRUE(finder.FindNextFile());
  EXPECT_FALSE(finder.FindNextFile());  // made the fourth and last entry current
  const CString last = finder.GetFileName();
  EXPECT_FALSE(last.IsEmpty());
  EXPECT_FALSE(finder.FindNextFile());
  EXPECT_EQ(last, finder.GetFileName());  // stays on the last entry

  ASSERT_TRUE(finder.FindFile(L"c.txt"));  // a new search replaces the old one
  EXPECT_FALSE(finder.FindNextFile());     // the only entry is also the last one
  EXPECT_EQ(L"c.txt", finder.GetFileName().Str());
  // Close drops the current entry along with the search, so the finder answers as it did before
  // its first FindFile.
  finder.Close();
  EXPECT_TRUE(finder.GetFileName().IsEmpty());
  EXPECT_FALSE(finder.FindNextFile());
}

TEST_F(FilesTest, EntriesKnowTheirKindAndPath) {
  const std::vector<Entry> entries = List(L"*.*");
  ASSERT_GE(entries.size(), 2u);
  // Here the order does matter: the two dot entries come before the others.
  EXPECT_EQ(".", entries[0].name);
  EXPECT_EQ("..", entries[1].name);
  for (const Entry& e : entries) {
    const bool dots = e.name == "." || e.name == "..";
    EXPECT_EQ(dots, e.dots) << e.name;
    EXPECT_EQ(dots || e.name == "sub", e.directory) << e.name;
    // The path is the searched folder joined with the entry's name and is not resolved further:
    // the entry ".." has a path that ends in "..".
    EXPECT_EQ((mRoot / fs::u8path(e.name)).u8string(), e.path) << e.name;
  }
  // A pattern without wildcards finds just that file, and the path comes back absolute although
  // the pattern was relative.
  const std::vector<Entry> inner = List(SystemPath("sub/inner.xml"));
  ASSERT_EQ(1u, inner.size());
  EXPECT_EQ((mRoot / "sub" / "inner.xml").string(), inner[0].path);
  // A link to a folder is a folder entry.
#ifdef _WIN32
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success and makes no link";
  // mingw's run-time makes no symbolic links; the system does (unprivileged where allowed).
  ASSERT_TRUE(::CreateSymbolicLinkW((mRoot / "link").wstring().c_str(), (mRoot / "sub").wstring().c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
      << GetLastError();
#else
  fs::create_directory_symlink(mRoot / "sub", mRoot / "link");
#endif
  // The pattern fits only the new link, whose directory flag must come from the folder it points
  // to.
  const std::vector<Entry> links = List(L"lin?");
  ASSERT_EQ(1u, links.size());
  EXPECT_TRUE(links[0].directory);
}

TEST_F(FilesTest, GetStatusGivesSizeAndFullPath) {
  Write("data.bin", 1234);
  struct Case {
    std::string name;
    std::string full;
  };
  // Three spellings of one file must give one full name: relative, through "sub/..", and with a
  // doubled separator.
  const Case cases[] = {
      {"data.bin", (mRoot / "data.bin").string()},
      {"./sub/../data.bin", (mRoot / "data.bin").string()},
      {mRoot.string() + "//data.bin", (mRoot / "data.bin").string()},
  };
  for (const Case& c : cases) {
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(SystemPath(c.name), status)) << c.name;
    EXPECT_EQ(1234u, status.m_size);
    EXPECT_EQ(c.full, status.m_szFullName.ToUtf8());
    // Only the directory bit is tested, since a plain file may carry other attributes, such as the
    // archive mark on Windows.
    EXPECT_EQ(0, status.m_attribute & CFile::directory);
    EXPECT_GT(status.m_mtime, 0);
  }
  CFileStatus folder;
  ASSERT_TRUE(CFile::GetStatus(L"sub", folder));
  EXPECT_NE(0, folder.m_attribute & CFile::directory);
  EXPECT_EQ((mRoot / "sub").string(), folder.m_szFullName.ToUtf8());

  CFileStatus missing;
  SetLastError(0);
  EXPECT_FALSE(CFile::GetStatus(L"nothing.so", missing));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // An empty or null name is refused rather than taken for the current directory.
  EXPECT_FALSE(CFile::GetStatus(L"", missing));
  EXPECT_FALSE(CFile::GetStatus(nullptr, missing));
}

TEST_F(FilesTest, GetStatusOfAFileBeyondFourGiB) {
  const fs::path big = mRoot / "big.bin";
  // resize_file changes only a file that exists, so an empty one is made first.
  std::ofstream(big, std::ios::binary).close();
  // 5 GiB and 7 bytes is 5,368,709,127. Cut to 32 bits it would read 1,073,741,831, so a size that
  // lost its upper half cannot pass.
  const std::uintmax_t size = (std::uintmax_t{5} << 30) + 7;
  std::error_code error;
  fs::resize_file(big, size, error);
  if (error) GTEST_SKIP() << "the file system here takes no sparse file of 5 GiB: " << error.message();
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(L"big.bin", status));
  EXPECT_EQ(static_cast<std::uint64_t>(size), status.m_size);
}

TEST_F(FilesTest, AttributesAndExistence) {
#ifdef _WIN32
  // Windows marks a new file for archiving, and hides a file by its attribute, not by its name.
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(L"c.txt") & ~FILE_ATTRIBUTE_NORMAL);
  Write(".hidden", 1);
  ASSERT_TRUE(::SetFileAttributesW(L".hidden", FILE_ATTRIBUTE_HIDDEN));
#else
  // The normal attribute stands alone, so the whole value can be compared: a plain visible file
  // has no other bit.
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(L"c.txt"));
  // The leading dot alone makes the file hidden here.
  Write(".hidden", 1);
#endif
  EXPECT_NE(0u, GetFileAttributesW(L"sub") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_NE(0u, GetFileAttributesW(L".hidden") & FILE_ATTRIBUTE_HIDDEN);
  // The failure value has all bits set, so callers must compare with it before testing a single
  // attribute; a missing file would otherwise look like a folder.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"nothing"));
  EXPECT_TRUE(PathFileExistsW(SystemPath("sub/inner.xml")));
  EXPECT_FALSE(PathFileExistsW(SystemPath("sub/outer.xml")));
  EXPECT_FALSE(PathFileExistsW(nullptr));
}

TEST_F(FilesTest, CurrentDirectoryGetAndSet) {
  const std::string root = mRoot.string();
  // Counted in wide characters, the unit of the buffer sizes below, not in UTF-8 bytes.
  const auto length = static_cast<DWORD>(Wide(root).GetLength());
  // When the buffer is too small the result is the size needed with the terminator, on success the
  // length without it. For a path of 30 characters that is 31 against 30, so a result not below
  // the buffer size means nothing was copied.
  EXPECT_EQ(length + 1, GetCurrentDirectoryW(0, nullptr));
  wchar_t small[4] = {L'?', L'?', L'?', L'?'};
  EXPECT_EQ(length + 1, GetCurrentDirectoryW(4, small));
  EXPECT_EQ(L'?', small[0]);  // nothing copied when it does not fit
  std::vector<wchar_t> exact(length + 1, L'?');
  EXPECT_EQ(length + 1, GetCurrentDirectoryW(length, exact.data()));  // no room for the terminator
  EXPECT_EQ(L'?', exact[0]);
  EXPECT_EQ(length, GetCurrentDirectoryW(length + 1, exact.data()));
  EXPECT_EQ(root, CString(exact.data()).ToUtf8());

  ASSERT_TRUE(SetCurrentDirectoryW(L"sub"));
  EXPECT_EQ((mRoot / "sub").string(), CurrentDirectory().ToUtf8());
  ASSERT_TRUE(SetCurrentDirectoryW(L".."));
  EXPECT_EQ(root, CurrentDirectory().ToUtf8());

  struct Failure {
    const wchar_t* path;
    DWORD error;
  };
  // The codes are the system's own on Windows: a file is no valid folder name there.
  const Failure failures[] = {
      {L"missing", ERROR_FILE_NOT_FOUND},
#ifdef _WIN32
      {L"c.txt", ERROR_DIRECTORY},
      {L"", ERROR_INVALID_NAME},
#else
      {L"c.txt", ERROR_PATH_NOT_FOUND},
      {L"", ERROR_INVALID_PARAMETER},
      {nullptr, ERROR_INVALID_PARAMETER},
#endif
  };
  for (const Failure& f : failures) {
    SetLastError(0);
    EXPECT_FALSE(SetCurrentDirectoryW(f.path));
    // Read before CurrentDirectory is called, whose own system calls could replace the code.
    EXPECT_EQ(f.error, GetLastError());
    EXPECT_EQ(root, CurrentDirectory().ToUtf8());  // unchanged
  }
}


// ---- who besides the user and the administrators could change a path ----

TEST_F(FilesTest, PathControlFindsNobodyElseInTheTestsOwnFolder) {
  const Platform::PathControl own = Platform::FindPathControl(L"b.xml");
  EXPECT_EQ(own.kind, Platform::PathControl::kNone) << own.object.ToUtf8() << " " << own.account.ToUtf8();
  // realPath has its links resolved, so it is compared with the canonical path; the temporary
  // folder may itself be reached through a link.
  EXPECT_EQ(fs::path(own.realPath.GetString()), fs::canonical(mRoot / "b.xml"));
  for (const wchar_t* missing : {L"gone.xml", L"gone/inner.xml"}) {
    const Platform::PathControl none = Platform::FindPathControl(missing);
    // A path that cannot be examined has a kind of its own and an error code, so callers can tell
    // it from one where nobody else was found. Either code is accepted, because the missing part
    // may be the file or a folder above it.
    EXPECT_EQ(none.kind, Platform::PathControl::kUnexamined);
    EXPECT_TRUE(none.error == ERROR_FILE_NOT_FOUND || none.error == ERROR_PATH_NOT_FOUND) << none.error;
  }
}

// A memo keeps the folders that passed, for later walks to skip; the file itself is examined
// every time.
TEST_F(FilesTest, PathControlMemoKeepsThePassedFoldersButNeverTheFile) {
  Platform::PathControlMemo memo;
  ASSERT_EQ(Platform::FindPathControl(L"sub/inner.xml", &memo).kind, Platform::PathControl::kNone);
  // Compares the objects on disk, not the spelling, which may differ between the memo and the
  // test. With the error code, a folder that cannot be reached counts as no match instead of
  // throwing.
  const auto kept = [&memo](const fs::path& path) {
    std::error_code ignored;
    for (const CString& folder : memo.folders)
      if (fs::equivalent(fs::path(folder.GetString()), path, ignored))
        return true;
    return false;
  };
  EXPECT_TRUE(kept(mRoot / "sub"));
  EXPECT_TRUE(kept(mRoot));
  EXPECT_FALSE(kept(mRoot / "sub/inner.xml"));
  ASSERT_TRUE(TestSupport::LetEveryoneWrite(mRoot / "sub/inner.xml"));
  // The folders are already in the memo from the first walk. The file has changed since, and this
  // second walk must still report it.
  const Platform::PathControl found = Platform::FindPathControl(L"sub/inner.xml", &memo);
  EXPECT_NE(found.kind, Platform::PathControl::kNone);
  EXPECT_TRUE(fs::equivalent(fs::path(found.object.GetString()), mRoot / "sub/inner.xml"));
}

// Modes, links and folders above: the first object on the way that someone else could change.
TEST_F(FilesTest, PathControlJudgesModesAndFollowsLinks) {
  if (!TestSupport::ModeBitsGiveOthersWrite())
    GTEST_SKIP() << "who may write is not in a file's mode on this system";
  using Kind = Platform::PathControl::Kind;
  fs::create_directory(mRoot / "open");
  fs::create_directory(mRoot / "sticky");
  Write("open/lib.so", 1);
  Write("sticky/lib.so", 1);
  // The modes are set explicitly, after the files inside are made, because the mode of a new file
  // or folder depends on the process's umask.
  fs::permissions(mRoot / "open", fs::perms::all);
  // In a sticky folder only the owner of an entry, the owner of the folder or root may rename or
  // remove it. Others may add files but cannot replace lib.so, so the cases below expect no
  // finding.
  fs::permissions(mRoot / "sticky", fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(mRoot / "c.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
  // The targets are relative and resolve from the folder that holds the link, here mRoot.
  fs::create_symlink("open/lib.so", mRoot / "to-open.so");
  fs::create_symlink("sticky/lib.so", mRoot / "to-sticky.so");
  // Two links that point at each other: following either never reaches a file, so the result is
  // unexamined.
  fs::create_symlink("loop-b", mRoot / "loop-a");
  fs::create_symlink("loop-a", mRoot / "loop-b");
  // The object is the outermost one that others could change: for open/lib.so that is the folder
  // "open" with 0777, not the file. The mode is octal text, so c.txt, with read and write for its
  // owner and write for others, gives 0602.
  const struct {
    const wchar_t* path;
    Kind kind;
    std::string object;  // below the test's folder
    const char* mode;
  } cases[] = {
      {L"c.txt", Platform::PathControl::kOthersWrite, "c.txt", "0602"},
      {L"open/lib.so", Platform::PathControl::kOthersWrite, "open", "0777"},
      {L"to-open.so", Platform::PathControl::kOthersWrite, "open", "0777"},
      {L"sticky/lib.so", Platform::PathControl::kNone, "", ""},
      {L"to-sticky.so", Platform::PathControl::kNone, "", ""},
      {L"sub/../open/lib.so", Platform::PathControl::kOthersWrite, "open", "0777"},
      {L"loop-a", Platform::PathControl::kUnexamined, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.path).ToUtf8());
    const Platform::PathControl found = Platform::FindPathControl(c.path);
    EXPECT_EQ(found.kind, c.kind);
    if (!c.object.empty()) {
      EXPECT_EQ(found.object.ToUtf8(), (mRoot / c.object).string());
      EXPECT_EQ(found.mode.ToUtf8(), c.mode);
    }
  }
  EXPECT_EQ(Platform::FindPathControl(L"to-sticky.so").realPath.ToUtf8(), (mRoot / "sticky/lib.so").string());
}

// A name that is not UTF-8 is listed, examined, entered and given back as the bytes it is.
TEST_F(FilesTest, NamesThatAreNotUtf8KeepTheirBytes) {
  if (!TestSupport::FileNamesAreBytes())
    GTEST_SKIP() << "file names are UTF-16 on this system";
  // In UTF-8 the byte 0xE9 begins a sequence of three bytes. Here a dot or the end of the name
  // follows, so the name cannot be decoded.
  const std::string bytes = "caf\xe9";
  std::ofstream(mRoot / (bytes + ".xml")) << "<x/>";
  fs::create_directory(mRoot / bytes);
  CString listed;
  CFileFind finder;
  BOOL more = finder.FindFile(L"caf*.xml");
  while (more) {
    more = finder.FindNextFile();
    listed = finder.GetFileName();
  }
  // Three letters, one unit for the odd byte and four for ".xml" make eight. The folder of the
  // same stem does not fit the pattern, so the file is the only match.
  ASSERT_EQ(listed.GetLength(), 8);
  // The escape is 0xDC00 plus the byte: 0xDC00 + 0xE9 = 0xDCE9. That is a lone low surrogate,
  // which valid UTF-8 never decodes to, so it cannot be confused with a real character.
  EXPECT_EQ(static_cast<unsigned>(listed[3]), 0xDCE9u);  // the byte, kept as an escape
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(listed, status));
  EXPECT_EQ(status.m_size, 4u);
  EXPECT_EQ(Platform::FindPathControl(listed).kind, Platform::PathControl::kNone);
  // Cut sequences, an encoded surrogate, bytes that never begin one: each comes back as it was.
  for (const std::string name : {"\xe2\x82x", "\xed\xa0\x80", "\xc0\xaf", "\xff\xfe", "ok\xf0\x9f\x98"}) {
    SCOPED_TRACE(name);
    // 0xC0 0xAF is an overlong form of the slash; it has to stay two odd bytes of a name and not
    // become a separator.
    std::ofstream(mRoot / "sub" / name) << "12";
    ASSERT_TRUE(SetCurrentDirectoryW(L"sub"));
    CFileFind inSub;
    bool seen = false;
    for (BOOL next = inSub.FindFile(L"*.*"); next;) {
      next = inSub.FindNextFile();
      CFileStatus entry;
      // The new file is known by its two bytes, against the three of inner.xml. GetStatus reaches
      // it only if the name from the search turns back into the same bytes.
      seen = seen || (CFile::GetStatus(inSub.GetFileName(), entry) && entry.m_size == 2);
    }
    EXPECT_TRUE(seen);
    // Removed so that the next name's search cannot succeed on this file.
    fs::remove(mRoot / "sub" / name);
    ASSERT_TRUE(SetCurrentDirectoryW(L".."));
  }
  // The first four units, "caf" and the escape, are the name of the folder made above.
  const CString folder = listed.Left(4);
  ASSERT_TRUE(SetCurrentDirectoryW(folder));
  const CString current = CurrentDirectory();
  EXPECT_EQ(current.Right(4), folder);
  EXPECT_EQ(fs::current_path(), mRoot / bytes);
}

}  // namespace

namespace {

// Whether a path fits the system, by its full length: absolute, and relative to the current
// directory; folders may be shorter on Windows, where the system ends them with a separator.
struct PathLengthCase {
  const char* name;
  bool relative;
  int extra;  // characters beyond the limit (negative: within it)
  bool folder;
  bool tooLong;
};

// Lets the test framework print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const PathLengthCase& c) { return out << c.name; }

// The limit itself still fits: if it were 259, extra 0 would make a path of 259 characters that
// passes, and extra 1 one of 260 that does not.
const PathLengthCase kPathLengths[] = {
    {"AbsoluteAtTheLimit", false, 0, false, false},
    {"AbsoluteOneOver", false, 1, false, true},
    {"AbsoluteFarOver", false, 3600, false, true},
    {"FolderAtItsLimit", false, 0, true, false},
    {"FolderOneOver", false, 1, true, true},
    {"RelativeAtTheLimit", true, 0, false, false},
    {"RelativeOneOver", true, 1, false, true},
};

class PathLengthTest : public ::testing::TestWithParam<PathLengthCase> {};

// A path of exactly length characters (bytes on POSIX, all ASCII here): a root, then segments.
CString PathOfLength(long long length, const CString& start) {
  // Adds a separator where one is missing, then up to 200 letters, which keeps each segment under
  // the usual limit of 255 for one name. From "/" to 405 the size grows 1, 201, 202, 402, 403,
  // 405. If the separator takes the last place, no letters follow it. A start already long enough
  // comes back unchanged.
  std::wstring path(start.GetString(), start.GetLength());
  while (static_cast<long long>(path.size()) < length) {
    if (path.empty() || path.back() != Platform::kPathSeparator)
      path += Platform::kPathSeparator;
    const long long room = length - static_cast<long long>(path.size());
    path += std::wstring(static_cast<std::size_t>(std::min<long long>(room, 200)), L'd');
  }
  return CString(path.c_str(), static_cast<int>(path.size()));
}

TEST_P(PathLengthTest, FitsByItsFullLength) {
  const PathLengthCase& c = GetParam();
  const long long limit = Platform::MaxPathLength(c.folder);
  ASSERT_GT(limit, 200);
  CString path;
  if (c.relative) {
    // The current directory and a separator count as well.
    const long long current = CurrentDirectory().GetLength() + 1;
    // With a limit of 1000 and a current directory of 30 characters, 31 are taken off and a
    // relative path of 969 is built, whose full length is exactly the limit.
    path = PathOfLength(limit + c.extra - current, L"rel");
  } else {
#ifdef _WIN32
    path = PathOfLength(limit + c.extra, L"C:\\");
#else
    path = PathOfLength(limit + c.extra, L"/");
#endif
  }
  EXPECT_EQ(Platform::IsPathTooLong(path, c.folder), c.tooLong) << path.GetLength();
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PathLengthTest, ::testing::ValuesIn(kPathLengths),
                         [](const auto& info) { return std::string(info.param.name); });

// A file's identity is the same while it is left alone, and another once it is rewritten (its
// times), replaced by another file of the same bytes (its id) or grown (its size); a link is
// followed to the file.
TEST_F(FilesTest, AFileKeepsItsIdentityUntilItChanges) {
  Platform::FileIdentity first, again;
  ASSERT_TRUE(Platform::GetFileIdentity(L"c.txt", first));
  // The same file by its absolute path: the identity depends on the file, not on how it was named.
  ASSERT_TRUE(Platform::GetFileIdentity(Wide((mRoot / "c.txt").string()), again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(first.size, 10u);

  Platform::FileIdentity other;
  ASSERT_TRUE(Platform::GetFileIdentity(L"noext", other));
  EXPECT_NE(first, other);

  // The same bytes in a new file under the old name.
  fs::remove(mRoot / "c.txt");
  // The size is again 10, so only the id or the times can tell the new file from the old one.
  Write("c.txt", 10);
  Platform::FileIdentity replaced;
  ASSERT_TRUE(Platform::GetFileIdentity(L"c.txt", replaced));
  EXPECT_NE(first, replaced);

  // Written in place, so the file stays the same one and its size goes from 10 to 11.
  Write("c.txt", 11);
  Platform::FileIdentity grown;
  ASSERT_TRUE(Platform::GetFileIdentity(L"c.txt", grown));
  EXPECT_EQ(grown.size, 11u);
  EXPECT_NE(replaced, grown);

  SetLastError(0);
  Platform::FileIdentity none;
  EXPECT_FALSE(Platform::GetFileIdentity(L"missing", none));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  std::error_code noLinks;
  // Making a link can need a privilege on Windows; the link is checked only where it could be
  // made.
  fs::create_symlink(mRoot / "c.txt", mRoot / "link", noLinks);
  if (!noLinks) {
    Platform::FileIdentity linked;
    ASSERT_TRUE(Platform::GetFileIdentity(L"link", linked));
    EXPECT_EQ(linked, grown);
  }
}

TEST(UserCacheFolder, IsTheOneTheUsersSettingNames) {
  const char* variable = TestSupport::CacheFolderVariable();
  const char* before = std::getenv(variable);
  // Copied at once, because changing the environment may invalidate the pointer getenv returned.
  const std::string saved = before != nullptr ? before : "";
  const std::string folder = TestSupport::WithSystemSeparators((fs::temp_directory_path() / "some-cache").string());
  TestSupport::SetEnvironment(variable, folder.c_str());
  // Asked while the changed setting is in force. The folder is not created here, and the answer
  // must be the variable's text as it stands.
  const CString named = Platform::UserCacheFolder();
  TestSupport::SetEnvironment(variable, saved.c_str());
  EXPECT_EQ(named.ToUtf8(), folder);
}

}  // namespace
