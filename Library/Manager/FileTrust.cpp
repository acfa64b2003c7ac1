#include "FileTrust.h"

#include "ErrorTexts.h"
#include "PluginManager.h"

#include "Platform/Error.h"
#include "Platform/Files.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::atomic<bool> gEnforced{true};

// The folders that passed, kept a few seconds: a discovery walks the same folders for every file
// it judges, and only their owners (the user, an administrator) could change them meanwhile.
constexpr auto kFolderMemoLife = std::chrono::seconds(5);
std::mutex gFolderMemoLock;
Platform::PathControlMemo gFolderMemo;
std::chrono::steady_clock::time_point gFolderMemoSince;

void ForgetFolders() {
  std::lock_guard<std::mutex> guard(gFolderMemoLock);
  gFolderMemo.folders.clear();
}

Platform::PathControl Examine(const CString& path) {
  std::lock_guard<std::mutex> guard(gFolderMemoLock);
  const auto now = std::chrono::steady_clock::now();
  if (now - gFolderMemoSince > kFolderMemoLife) {
    gFolderMemo.folders.clear();
    gFolderMemoSince = now;
  }
  return Platform::FindPathControl(path, &gFolderMemo);
}

}  // namespace

namespace FileTrust {

void SetEnforced(bool enforced) {
  gEnforced.store(enforced);
  ForgetFolders();
}

bool IsEnforced() { return gEnforced.load(); }

bool Admit(const CString& path) {
  if (!IsEnforced())
    return true;
  const Platform::PathControl found = Examine(path);
  using Control = Platform::PathControl;
  switch (found.kind) {
    case Control::kNone:
      return true;
    case Control::kOwner:
      ReportError(TEXT_TRUSTOWNER, path, found.object, found.account);
      break;
    case Control::kGroupWrite:
      ReportError(TEXT_TRUSTGROUPWRITE, path, found.account, found.object, found.mode);
      break;
    case Control::kOthersWrite:
      ReportError(TEXT_TRUSTOTHERSWRITE, path, found.object, found.mode);
      break;
    case Control::kWrite:
      ReportError(TEXT_TRUSTWRITE, path, found.account, found.object);
      break;
    case Control::kDelete:
      ReportError(TEXT_TRUSTDELETE, path, found.account, found.object);
      break;
    case Control::kChangePermissions:
      ReportError(TEXT_TRUSTPERMISSIONS, path, found.account, found.object);
      break;
    case Control::kUnexamined:
      // Nothing there that anyone could have changed: the use that follows says it is missing.
      if (found.error == ERROR_FILE_NOT_FOUND || found.error == ERROR_PATH_NOT_FOUND)
        return true;
      ReportError(TEXT_TRUSTUNEXAMINED, path, found.object, PluginManager::ErrorString(found.error));
      break;
  }
  return false;
}

}  // namespace FileTrust
