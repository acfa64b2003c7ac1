#include "DiscoveryReport.h"

#include <utility>

DiscoveryReport::DiscoveryReport() : mbFolderEntered(false), mbRun(false) {}

DiscoveryReport::~DiscoveryReport() = default;

void DiscoveryReport::Record(const CString& file, const CString& id, int outcome, const CString& text) {
  Entry entry{file, id, outcome, text};
  std::lock_guard<std::mutex> guard(mLock);
  mEntries.push_back(std::move(entry));
}

void DiscoveryReport::RecordFolder(const CString& folder, bool entered) {
  std::lock_guard<std::mutex> guard(mLock);
  msFolder = folder;
  mbFolderEntered = entered;
  mbRun = true;
}

void DiscoveryReport::Clear() {
  std::lock_guard<std::mutex> guard(mLock);
  mEntries.clear();
  msFolder.Empty();
  mbFolderEntered = false;
  mbRun = false;
}

std::list<DiscoveryReport::Entry> DiscoveryReport::GetEntries() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mEntries;
}

CString DiscoveryReport::GetFolder() const {
  std::lock_guard<std::mutex> guard(mLock);
  return msFolder;
}

bool DiscoveryReport::IsFolderEntered() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mbFolderEntered;
}

bool DiscoveryReport::HasRun() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mbRun;
}

const wchar_t* DiscoveryReport::OutcomeName(int outcome) {
  switch (outcome) {
    case REGISTERED: return L"registered";
    case UNREADABLE: return L"unreadable";
    case NOID: return L"no-id";
    case DUPLICATEID: return L"duplicate-id";
    case INACTIVEDESCRIPTOR: return L"inactive-descriptor";
    case INACTIVECONFIGURATION: return L"inactive-configuration";
    case NOLIBRARY: return L"no-library";
    case REJECTED: return L"rejected";
    default: return L"unknown";
  }
}
