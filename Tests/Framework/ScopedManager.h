#pragma once
// A manager for one test, in the apartment Initialize would have entered, and a readable
// picture of what the configuration produced.

#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/Com.h"

#include <list>
#include <string>

inline std::string JoinIds(const std::list<CString>& ids) {
  std::string out;
  for (const CString& id : ids)
    out += (out.empty() ? "" : ",") + id.ToUtf8();
  return out;
}

// "order=A,B" then per record in registry order " ID{req=..;rec=..;rxs}" where r, x and s are
// the restart, exit and shutdown permissions ('-' when not granted).
inline std::string Describe(PluginManager& manager) {
  std::string out = "order=" + JoinIds(manager.GetPluginOrder());
  for (const auto& entry : manager.GetPluginRegistry()) {
    const PluginMetadata& record = *entry.second;
    out += " " + entry.first.ToUtf8() + "{req=" + JoinIds(record.GetRequiredPlugins()) +
           ";rec=" + JoinIds(record.GetRecommendedPlugins()) + ";" + (record.CanRestart() ? "r" : "-") +
           (record.CanExitApp() ? "x" : "-") + (record.CanShutdown() ? "s" : "-") + "}";
  }
  return out;
}

// A manager built for one test and deleted with it; the calling thread in the multithreaded
// apartment, as Initialize would have put it.
class ScopedManager {
public:
  ScopedManager() : mCom(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))), mManager(PluginManager::Instance()) {}
  ~ScopedManager() {
    delete mManager;
    if (mCom)
      CoUninitialize();
  }
  ScopedManager(const ScopedManager&) = delete;
  ScopedManager& operator=(const ScopedManager&) = delete;
  PluginManager& operator*() const { return *mManager; }
  bool Ready() const { return mCom && mManager != nullptr; }

private:
  bool mCom;
  PluginManager* mManager;
};
