#include "ManagerLink.h"

#include <mutex>

namespace {

// Never destroyed: a worker job may still be asking while the library's statics go.
std::mutex& LinkLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
ManagerLink* gLink = nullptr;

}  // namespace

void RegisterManagerLink(ManagerLink* link) {
  std::lock_guard<std::mutex> guard(LinkLock());
  gLink = link;
}

void UnregisterManagerLink(ManagerLink* link) {
  std::lock_guard<std::mutex> guard(LinkLock());
  if (gLink == link)
    gLink = nullptr;
}

CString LoadedPluginNameOfManager() {
  std::lock_guard<std::mutex> guard(LinkLock());
  return gLink != nullptr ? gLink->LoadedPluginName() : CString();
}

HWND HostMainWindowOfManager() {
  std::lock_guard<std::mutex> guard(LinkLock());
  return gLink != nullptr ? gLink->HostMainWindow() : nullptr;
}

bool TakePluginCommandOfManager(DWORD thread) {
  std::lock_guard<std::mutex> guard(LinkLock());
  return gLink != nullptr ? gLink->TakePluginCommand(thread) : true;
}
