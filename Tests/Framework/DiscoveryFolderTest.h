#pragma once
// A manager and a plug-in folder of the test's own: a descriptor per candidate, each naming a copy
// of its library, all active in "plugins.xml", and discovery on it; the plug-ins of
// Tests/Plugins/Discovery log their events to the file DISCOVERY_LOG names.

#include "DiscoveryReport.h"
#include "ManagerTestAccess.h"
#include "PluginManager.h"

#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/ThisProcess.h"

#include "Platform/Com.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using TestSupport::Wide;

struct Candidate {
  const char* id;
  std::string library;
};

class DiscoveryFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    mFolder.emplace("discovery-folder-test");
    folder = mFolder->Path();
    log = folder / "events.log";
    TestSupport::SetEnvironment("DISCOVERY_LOG", log.string().c_str());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    manager = PluginManager::Instance();
    ASSERT_NE(manager, nullptr);
  }

  void TearDown() override {
    if (manager != nullptr) {
      ManagerTestAccess::Stop(*manager);
      delete manager;
    }
    CoUninitialize();
    // Discovery leaves the current directory in the folder, and Windows removes no folder that
    // is a process's current directory.
    std::error_code ignored;
    fs::current_path(folder.parent_path(), ignored);
    mFolder.reset();
    TestSupport::SetEnvironment("DISCOVERY_LOG", "");
  }

  // A plug-in folder with a descriptor per candidate, each naming a copy of its library, all
  // active in "plugins.xml"; then discovery on it.
  int Discover(const std::vector<Candidate>& candidates) {
    std::ofstream configuration(folder / "plugins.xml");
    configuration << "<plugins forceloading=\"no\">\n";
    for (const Candidate& candidate : candidates) {
      configuration << "  <plugin id=\"" << candidate.id << "\" active=\"yes\"/>\n";
      fs::copy_file(candidate.library, folder / LibraryName(candidate), fs::copy_options::overwrite_existing);
      std::ofstream(folder / (std::string(candidate.id) + ".xml"))
          << "<plugin id=\"" << candidate.id << "\" active=\"yes\">\n  <dll name=\"" << LibraryName(candidate)
          << "\"/>\n</plugin>\n";
    }
    configuration << "</plugins>\n";
    configuration.close();
    return ManagerTestAccess::Discover(*manager, Wide((folder / "plugins.xml").string()), Wide(folder.string()));
  }

  static std::string LibraryName(const Candidate& candidate) {
    return std::string(candidate.id) + fs::path(candidate.library).extension().string();
  }

  std::map<CString, DiscoveryReport::Entry> Entries() const {
    std::map<CString, DiscoveryReport::Entry> entries;
    for (const DiscoveryReport::Entry& entry : manager->GetDiscoveryReport().GetEntries())
      entries[entry.msID] = entry;
    return entries;
  }

  std::string Log() const { return fs::exists(log) ? TestSupport::ReadFileText(log) : std::string(); }

  std::optional<TestSupport::TempFolder> mFolder;
  fs::path folder;
  fs::path log;
  PluginManager* manager = nullptr;
};

