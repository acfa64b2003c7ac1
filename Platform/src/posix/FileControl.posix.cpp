// POSIX backend: who could change a path (Platform::FindPathControl of Files.h). May contain:
// the walk from the root to a file, link by link, and the owner and mode rules of each step.

#include "Platform/Files.h"

#include "LastError.posix.h"
#include "OsPath.posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Platform::PathControl;

// More links than the system itself follows in one lookup.
constexpr int kMaxLinks = 40;

CString UserName(uid_t uid) {
  char text[64];
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    std::snprintf(text, sizeof text, " (%u)", static_cast<unsigned>(uid));
    return Platform::Detail::FromOsPath(found->pw_name) + CString::FromUtf8(text);
  }
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(uid));
  return CString::FromUtf8(text);
}

// The group's name, and whether nobody but the user can be in it: a group of the user's own
// name that lists no other member (the group each user gets by default on many systems).
CString GroupName(gid_t gid, bool& onlyTheUser) {
  onlyTheUser = false;
  char text[64];
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(gid));
    return CString::FromUtf8(text);
  }
  std::vector<char> userBuffer(16384);
  passwd user{};
  passwd* me = nullptr;
  if (getpwuid_r(geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) == 0 && me != nullptr &&
      std::string(me->pw_name) == found->gr_name && me->pw_gid == gid) {
    onlyTheUser = true;
    for (char** member = found->gr_mem; *member != nullptr; ++member)
      onlyTheUser = onlyTheUser && std::string(*member) == me->pw_name;
  }
  std::snprintf(text, sizeof text, " (%u)", static_cast<unsigned>(gid));
  return Platform::Detail::FromOsPath(found->gr_name) + CString::FromUtf8(text);
}

CString Mode(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return CString::FromUtf8(text);
}

bool Found(PathControl& result, PathControl::Kind kind, const std::string& object, const CString& account,
           mode_t mode) {
  result.kind = kind;
  result.object = Platform::Detail::FromOsPath(object.c_str());
  result.account = account;
  result.mode = Mode(mode);
  return true;
}

// True (with result filled) when someone else could change the object at path, as lstat gave it.
// A link's own mode means nothing; its owner and the folder it is in do.
bool ForeignControlOf(const std::string& path, const struct stat& info, PathControl& result) {
  const uid_t me = geteuid();
  if (info.st_uid != me && info.st_uid != 0)
    return Found(result, PathControl::kOwner, path, UserName(info.st_uid), info.st_mode);
  if (S_ISLNK(info.st_mode))
    return false;
  const bool folder = S_ISDIR(info.st_mode);
  // A sticky folder lets nobody remove or rename another's entries: /tmp is written by all.
  if ((info.st_mode & S_IWOTH) != 0 && !(folder && (info.st_mode & S_ISVTX) != 0))
    return Found(result, PathControl::kOthersWrite, path, CString(), info.st_mode);
  if ((info.st_mode & S_IWGRP) != 0 && !(folder && (info.st_mode & S_ISVTX) != 0) && info.st_gid != 0) {
    bool onlyTheUser = false;
    const CString name = GroupName(info.st_gid, onlyTheUser);
    if (!onlyTheUser)
      return Found(result, PathControl::kGroupWrite, path, name, info.st_mode);
  }
  return false;
}

void Split(const std::string& text, std::deque<std::string>& parts, bool front) {
  std::vector<std::string> found;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t slash = text.find('/', pos);
    if (slash == std::string::npos)
      slash = text.size();
    if (slash > pos)
      found.push_back(text.substr(pos, slash - pos));
    pos = slash + 1;
  }
  if (front)
    parts.insert(parts.begin(), found.begin(), found.end());
  else
    parts.insert(parts.end(), found.begin(), found.end());
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

namespace Platform {

// The path is walked as the system resolves it, one name at a time from the root, so every
// folder that takes part (the real ones, not the text's) and every link is examined once.
PathControl FindPathControl(const CString& path, PathControlMemo* memo) {
  PathControl result;
  const auto unexamined = [&result](const std::string& object, int error) {
    result.kind = PathControl::kUnexamined;
    result.object = Detail::FromOsPath(object.c_str());
    result.error = Detail::ErrorFromErrno(error);
    return result;
  };
  std::string text = Detail::ToOsPath(path);
  if (text.empty() || text[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
      return unexamined(text, errno);
    text = std::string(cwd) + "/" + text;
    std::free(cwd);
  }
  std::deque<std::string> parts;
  Split(text, parts, false);
  std::string current = "/";
  const auto known = [memo](const std::string& folder) {
    return memo != nullptr && memo->folders.count(Detail::FromOsPath(folder.c_str())) != 0;
  };
  const auto passed = [memo](const std::string& folder) {
    if (memo != nullptr)
      memo->folders.insert(Detail::FromOsPath(folder.c_str()));
  };
  struct stat info{};
  if (!known("/")) {
    if (::lstat("/", &info) != 0)
      return unexamined("/", errno);
    if (ForeignControlOf("/", info, result))
      return result;
    passed("/");
  }
  int links = 0;
  while (!parts.empty()) {
    const std::string name = parts.front();
    parts.pop_front();
    if (name == ".")
      continue;
    if (name == "..") {
      current = Parent(current);  // a real folder, examined on the way here
      continue;
    }
    const std::string next = current == "/" ? "/" + name : current + "/" + name;
    // A real folder that passed before: only its owner, the user or root, could have changed it.
    if (known(next)) {
      current = next;
      continue;
    }
    if (::lstat(next.c_str(), &info) != 0)
      return unexamined(next, errno);
    if (ForeignControlOf(next, info, result))
      return result;
    if (!S_ISLNK(info.st_mode)) {
      if (S_ISDIR(info.st_mode))
        passed(next);
      current = next;
      continue;
    }
    if (++links > kMaxLinks)
      return unexamined(next, ELOOP);
    std::vector<char> target(4096);
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
      return unexamined(next, length < 0 ? errno : ENAMETOOLONG);
    const std::string to(target.data(), static_cast<std::size_t>(length));
    if (!to.empty() && to[0] == '/')
      current = "/";
    Split(to, parts, true);
  }
  result.realPath = Detail::FromOsPath(current.c_str());
  return result;
}

}  // namespace Platform
