// Windows backend: a PE image's import table, read from the file, and the import that the
// loader cannot resolve. May contain: file reads of PE headers and the resolution of DLL names
// as the loader looks for them.

#include "ImportTable.win32.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <set>

namespace Platform::Detail {

namespace {

// Limits for a file that is not what its headers claim.
constexpr std::size_t kMaxImports = 1024;
constexpr std::size_t kMaxNameLength = 256;
constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxImages = 64;

class ImageFile {
public:
  explicit ImageFile(const std::wstring& path)
      : mFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    LARGE_INTEGER size{};
    if (mFile != INVALID_HANDLE_VALUE && GetFileSizeEx(mFile, &size))
      mSize = static_cast<std::uint64_t>(size.QuadPart);
  }
  ~ImageFile() {
    if (mFile != INVALID_HANDLE_VALUE)
      CloseHandle(mFile);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Exactly count bytes at offset, inside the file.
  bool Read(std::uint64_t offset, void* buffer, DWORD count) const {
    if (mFile == INVALID_HANDLE_VALUE || offset > mSize || count > mSize - offset)
      return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return ReadFile(mFile, buffer, count, &read, &at) && read == count;
  }

private:
  HANDLE mFile;
  std::uint64_t mSize = 0;
};

struct Section {
  std::uint32_t address;
  std::uint32_t length;
  std::uint32_t fileOffset;
  std::uint32_t fileLength;
};

bool FileOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t& offset) {
  for (const Section& s : sections) {
    const std::uint32_t length = s.length > s.fileLength ? s.length : s.fileLength;
    if (rva >= s.address && rva - s.address < length) {
      if (rva - s.address >= s.fileLength)
        return false;  // not in the file (uninitialised data)
      offset = static_cast<std::uint64_t>(s.fileOffset) + (rva - s.address);
      return true;
    }
  }
  return false;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring SystemFolder(UINT (WINAPI *get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  const UINT length = get(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::wstring Environment(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0)
    return std::wstring();
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
  value.resize(length < needed ? length : 0);
  return value;
}

std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// Where the loader looks for the imports of a library loaded with LOAD_WITH_ALTERED_SEARCH_PATH,
// in its order: the library's folder, the system folders, the current directory, PATH.
// https://learn.microsoft.com/en-us/windows/win32/dlls/dynamic-link-library-search-order
class Resolver {
public:
  Resolver() : mSystem(Lower(SystemFolder(GetSystemDirectoryW))), mWindows(Lower(SystemFolder(GetWindowsDirectoryW))) {}

  // The chain "b.dll, which needs c.dll" up to the import that is not found; empty
  // when every import of path (and of the libraries of ours it finds) resolves.
  std::wstring Missing(const std::wstring& path, int depth) {
    if (depth > kMaxDepth || mSeen.size() >= kMaxImages || !mSeen.insert(Lower(path)).second)
      return std::wstring();
    std::vector<std::string> names;
    if (!ReadImportedLibraries(path, names))
      return std::wstring();
    const std::wstring folder = FolderOf(path);
    for (const std::string& narrow : names) {
      const std::wstring name(narrow.begin(), narrow.end());
      std::wstring found;
      if (GetModuleHandleW(name.c_str()) != nullptr)
        continue;  // loaded already: the loader takes that one
      if (!Find(folder, name, found)) {
        // Known DLLs and API sets resolve without a file of that name.
        if (HMODULE data = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
          FreeLibrary(data);
          continue;
        }
        return name;
      }
      // The system's own libraries are the system's business.
      const std::wstring where = Lower(FolderOf(found));
      if (where == mSystem || where == mWindows)
        continue;
      const std::wstring deeper = Missing(found, depth + 1);
      if (!deeper.empty())
        return name + L", which needs " + deeper;
    }
    return std::wstring();
  }

private:
  bool Find(const std::wstring& folder, const std::wstring& name, std::wstring& found) const {
    std::wstring places = folder;
    for (const std::wstring& place : {mSystem, mWindows, CurrentFolder(), Environment(L"PATH")})
      if (!place.empty())
        places += L";" + place;
    wchar_t buffer[MAX_PATH];
    const DWORD length = SearchPathW(places.c_str(), name.c_str(), nullptr, MAX_PATH, buffer, nullptr);
    if (length == 0 || length >= MAX_PATH)
      return false;
    const DWORD attributes = GetFileAttributesW(buffer);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return false;
    found.assign(buffer, length);
    return true;
  }

  std::wstring mSystem;
  std::wstring mWindows;
  std::set<std::wstring> mSeen;
};

}  // namespace

bool ReadImportedLibraries(const std::wstring& path, std::vector<std::string>& names) {
  names.clear();
  const ImageFile file(path);
  IMAGE_DOS_HEADER dos{};
  if (!file.Read(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0)
    return false;
  const std::uint64_t headers = static_cast<std::uint64_t>(dos.e_lfanew);
  DWORD signature = 0;
  IMAGE_FILE_HEADER image{};
  WORD magic = 0;
  if (!file.Read(headers, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
      !file.Read(headers + sizeof signature, &image, sizeof image))
    return false;
  const std::uint64_t optional = headers + sizeof signature + sizeof image;
  if (!file.Read(optional, &magic, sizeof magic))
    return false;
  IMAGE_DATA_DIRECTORY imports{};
  if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    IMAGE_OPTIONAL_HEADER64 header{};
    if (image.SizeOfOptionalHeader < sizeof header || !file.Read(optional, &header, sizeof header))
      return false;
    if (header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT)
      imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    IMAGE_OPTIONAL_HEADER32 header{};
    if (image.SizeOfOptionalHeader < sizeof header || !file.Read(optional, &header, sizeof header))
      return false;
    if (header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT)
      imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  } else {
    return false;
  }
  if (imports.VirtualAddress == 0)
    return true;  // imports nothing

  std::vector<Section> sections;
  const std::uint64_t table = optional + image.SizeOfOptionalHeader;
  for (WORD i = 0; i < image.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section{};
    if (!file.Read(table + static_cast<std::uint64_t>(i) * sizeof section, &section, sizeof section))
      return false;
    sections.push_back({section.VirtualAddress, section.Misc.VirtualSize, section.PointerToRawData,
                        section.SizeOfRawData});
  }
  std::uint64_t at = 0;
  if (!FileOffset(sections, imports.VirtualAddress, at))
    return false;
  for (std::size_t i = 0; i < kMaxImports; ++i) {
    IMAGE_IMPORT_DESCRIPTOR entry{};
    if (!file.Read(at + i * sizeof entry, &entry, sizeof entry))
      return false;
    if (entry.Name == 0)
      return true;  // the table's end
    std::uint64_t name = 0;
    if (!FileOffset(sections, entry.Name, name))
      return false;
    char text[kMaxNameLength] = {};
    // A name near the file's end is read as far as the file goes.
    DWORD length = kMaxNameLength;
    while (length > 0 && !file.Read(name, text, length))
      length /= 2;
    std::size_t end = 0;
    while (end < length && text[end] != '\0')
      ++end;
    if (end == 0 || end == length)
      return false;
    names.emplace_back(text, end);
  }
  return true;
}

std::wstring DescribeMissingImport(const std::wstring& path) {
  Resolver resolver;
  const std::wstring missing = resolver.Missing(path, 0);
  // The library is named whatever its imports say: the system's text names neither.
  if (missing.empty())
    return path + L" or a library it needs was not found";
  return path + L" needs " + missing +
         L", which was not found beside the library that needs it, in the system folders, in the current directory "
         L"or on PATH";
}

}  // namespace Platform::Detail
