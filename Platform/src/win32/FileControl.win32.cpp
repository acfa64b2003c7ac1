// Windows backend: who could change a path (Platform::FindPathControl of Files.h). May contain:
// the walk over a path's folders, as named and with its links resolved, and the owner and
// access-list rules of each.

#include "Platform/Files.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace {

using Platform::PathControl;

// Rights that let an account change a file, or a folder's entries.
constexpr ACCESS_MASK kFileWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL;
// A folder's FILE_APPEND_DATA is the right to make subfolders, which replaces no entry that is
// there (a drive's root gives it to every signed-in user).
constexpr ACCESS_MASK kFolderWrite = FILE_ADD_FILE | GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK kDelete = DELETE | FILE_DELETE_CHILD | GENERIC_ALL;
constexpr ACCESS_MASK kChangePermissions = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

struct LocalDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The accounts besides the user that may own or change what the framework uses: the
// administrators, the system and the installer service, and the owner's own pseudo-accounts.
class Trusted {
public:
  Trusted() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      mUser.resize(size);
      if (size == 0 || !GetTokenInformation(token, TokenUser, mUser.data(), size, &size))
        mUser.clear();
      CloseHandle(token);
    }
    for (const wchar_t* text : {L"S-1-5-32-544", L"S-1-5-18",
                                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", L"S-1-3-0",
                                L"S-1-3-4"}) {
      PSID sid = nullptr;
      if (ConvertStringSidToSidW(text, &sid))
        mOthers.emplace_back(sid);
    }
  }

  bool Contains(PSID sid) const {
    if (!mUser.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(mUser.data())->User.Sid))
      return true;
    for (const auto& other : mOthers)
      if (EqualSid(sid, other.get()))
        return true;
    return false;
  }

private:
  std::vector<BYTE> mUser;
  std::vector<std::unique_ptr<void, LocalDeleter>> mOthers;
};

CString AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
    return domainLength > 0 ? CString(domain) + L"\\" + name : CString(name);
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text))
    return CString(L"?");
  const CString result(text);
  LocalFree(text);
  return result;
}

bool Found(PathControl& result, PathControl::Kind kind, const CString& object, PSID sid) {
  result.kind = kind;
  result.object = object;
  result.account = sid != nullptr ? AccountName(sid) : CString(L"Everyone");
  return true;
}

// True (with result filled) when an account besides the trusted ones owns object or may change
// it; also for an object whose security cannot be read.
bool ForeignControlOf(const CString& object, bool folder, const Trusted& trusted, PathControl& result) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(object.GetString(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                             &dacl, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    result.kind = PathControl::kUnexamined;
    result.object = object;
    result.error = status;
    return true;
  }
  const std::unique_ptr<void, LocalDeleter> held(descriptor);
  if (owner != nullptr && !trusted.Contains(owner))
    return Found(result, PathControl::kOwner, object, owner);
  // No access list at all lets everyone do anything.
  if (dacl == nullptr)
    return Found(result, PathControl::kWrite, object, nullptr);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry))
      continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // What is only handed down to new children does not apply here.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
      continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (trusted.Contains(sid))
      continue;
    const ACCESS_MASK mask = allowed->Mask;
    if ((mask & (folder ? kFolderWrite : kFileWrite)) != 0)
      return Found(result, PathControl::kWrite, object, sid);
    if ((mask & kDelete) != 0)
      return Found(result, PathControl::kDelete, object, sid);
    if ((mask & kChangePermissions) != 0)
      return Found(result, PathControl::kChangePermissions, object, sid);
  }
  return false;
}

CString FullPath(const CString& path) {
  const DWORD needed = GetFullPathNameW(path.GetString(), 0, nullptr, nullptr);
  if (needed == 0)
    return CString();
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length = GetFullPathNameW(path.GetString(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  return length > 0 && length < buffer.size() ? CString(buffer.data(), static_cast<int>(length)) : CString();
}

// The path with every link and junction resolved; empty when it cannot be opened.
CString FinalPath(const CString& path) {
  HANDLE file = CreateFileW(path.GetString(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return CString();
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (length == 0 || length >= buffer.size())
    return CString();
  CString final(buffer.data(), static_cast<int>(length));
  // "\\?\C:\..." and "\\?\UNC\server\..." name what "C:\..." and "\\server\..." do.
  if (final.Left(8).CompareNoCase(L"\\\\?\\UNC\\") == 0)
    final = L"\\\\" + final.Mid(8);
  else if (final.Left(4) == L"\\\\?\\")
    final = final.Mid(4);
  return final;
}

// Every folder from the root down to path, then path itself: "C:\", "C:\a", "C:\a\b".
std::vector<CString> Steps(const CString& path) {
  std::vector<CString> steps;
  int start = 0;
  if (path.Left(2) == L"\\\\") {
    // \\server\share is one step.
    const int server = path.Find(L'\\', 2);
    const int share = server < 0 ? -1 : path.Find(L'\\', server + 1);
    start = share < 0 ? path.GetLength() : share;
    steps.push_back(path.Left(start) + L"\\");
  } else if (path.GetLength() >= 3 && path[1] == L':') {
    start = 2;
    steps.push_back(path.Left(3));
  }
  for (int at = path.Find(L'\\', start + 1); at >= 0; at = path.Find(L'\\', at + 1))
    steps.push_back(path.Left(at));
  if (path.GetLength() > 3 && path.Right(1) != L"\\")
    steps.push_back(path);
  return steps;
}

}  // namespace

namespace Platform {

// The path is examined twice: as named, so a link's own folder counts, and as the system
// resolves it, so the real file and its folders count.
PathControl FindPathControl(const CString& path, PathControlMemo* memo) {
  static const Trusted trusted;
  PathControl result;
  const CString named = FullPath(path);
  const DWORD attributes = named.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(named.GetString());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    result.kind = PathControl::kUnexamined;
    result.object = named.IsEmpty() ? path : named;
    result.error = GetLastError();
    return result;
  }
  const bool endsInFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The memo holds real folders only, so a file that is no link in one of them is where its
  // name says, and the system need not be asked where that is.
  const int separator = named.ReverseFind(L'\\');
  const bool inKnownFolder = memo != nullptr && separator > 0 &&
                             memo->folders.count(separator == 2 ? named.Left(3) : named.Left(separator)) != 0;
  const CString final =
      inKnownFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ? named : FinalPath(named);
  const bool linked = !final.IsEmpty() && final.CompareNoCase(named) != 0;
  // As named, so a link's own folders count; then as resolved, so the real file's count.
  std::vector<CString> walks{named};
  if (linked)
    walks.push_back(final);
  for (const CString& walked : walks) {
    const std::vector<CString> steps = Steps(walked);
    // Folders of a walk through a link may be links themselves: only the real ones are kept.
    const bool real = !linked || &walked == &walks.back();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const bool folder = i + 1 < steps.size() || endsInFolder;
      // A folder that passed before: only its owner, the user or an administrator, could have
      // changed it since.
      if (folder && memo != nullptr && memo->folders.count(steps[i]) != 0)
        continue;
      if (ForeignControlOf(steps[i], folder, trusted, result))
        return result;
      if (folder && real && memo != nullptr)
        memo->folders.insert(steps[i]);
    }
  }
  result.realPath = final.IsEmpty() ? named : final;
  return result;
}

}  // namespace Platform
