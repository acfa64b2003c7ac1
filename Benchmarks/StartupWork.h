#pragma once
// The work of the start-up timings, shared by StartupBench (Google Benchmark) and StartupTiming
// (Windows): a generated folder of n plug-ins, Initialize plus teardown over it, and the floor
// of the same work done by hand (per library one load, factory look-up, create, delete and
// unload, one parse of its descriptor, and one parse of "plugins.xml").
//
// The framework reads "plugins.xml" beside the running executable and moves the current
// directory, so the programs generate the folder at set-up (one plug-in folder per size, each
// library a copy of one small plug-in with resources), copy themselves there and run the copy.

#include "GeneratedFolder.h"
#include "PluginManager.h"
#include "PluginSDK.h"

#include "Platform/Com.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/Xml.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace StartupWork {

namespace fs = std::filesystem;

constexpr int kGroup = 8;  // prerequisites stay within groups of eight plug-ins

inline std::string Id(int i) { return "P" + std::to_string(i); }
inline std::string PluginFolder(int n) { return "plugins" + std::to_string(n); }
inline std::string LibraryName(int i) { return "lib" + Id(i) + CString(Platform::kLibrarySuffix).ToUtf8(); }

inline void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// n copies of pluginFile with descriptors, and the configuration for them: every plug-in listed
// with permissions, two required and one recommended plug-in of its group.
inline void Generate(const fs::path& root, int n, const fs::path& pluginFile) {
  const fs::path folder = root / PluginFolder(n);
  fs::create_directories(folder);
  std::string configuration = "<?xml version=\"1.0\"?>\n<plugins forceloading=\"no\">\n  <folder path=\"" +
                              PluginFolder(n) + "\"/>\n";
  for (int i = 0; i < n; ++i) {
    const std::string library = LibraryName(i);
    fs::copy_file(pluginFile, folder / library);
    Write(folder / (Id(i) + ".xml"), "<plugin id=\"" + Id(i) + "\" active=\"yes\" forceload=\"false\">\n  <dll name=\"" +
                                         library + "\"/>\n  <caption onlyonfirstpage=\"false\"/>\n</plugin>\n");
    const int base = i - i % kGroup;
    const auto member = [&](int k) { return Id(std::min(base + (i - base + k) % kGroup, n - 1)); };
    configuration += "  <plugin id=\"" + Id(i) + "\" active=\"yes\" canreboot=\"" + (i % 2 ? "yes" : "no") +
                     "\" canexitapp=\"yes\">\n    <required>" + member(1) + "</required>\n    <required>" + member(2) +
                     "</required>\n    <recommended>" + member(3) + "</recommended>\n  </plugin>\n";
  }
  Write(root / ("plugins" + std::to_string(n) + ".xml"), configuration + "</plugins>\n");
}

inline fs::path ExecutableFolder() { return BenchSupport::RunningExecutable().parent_path(); }

// Makes the configuration for n plug-ins the one beside the executable.
inline void UseConfiguration(int n) {
  const fs::path root = ExecutableFolder();
  fs::copy_file(root / ("plugins" + std::to_string(n) + ".xml"), root / "plugins.xml",
                fs::copy_options::overwrite_existing);
}

// The verdict cache of the runs: in the generated folder, never the user's.
inline CString CacheFolder() { return CString::FromUtf8((ExecutableFolder() / "verdicts").string()); }

// One Initialize and teardown, the manager set up by configure first (by default the framework's
// defaults with the cache above); false unless every one of the n plug-ins was registered.
inline bool InitializeOnce(int n, void (*configure)(PluginManager&) = nullptr) {
  PluginManager* manager = PluginManager::Instance();
  manager->SetVerdictCache(true, CacheFolder());
  if (configure != nullptr)
    configure(*manager);
  const int result = manager->Initialize(nullptr);
  const std::size_t registered = manager->GetPluginRegistry().size();
  delete manager;
  return result == 0 && registered == static_cast<std::size_t>(n);
}

// The floor's work for the configuration of n plug-ins. The constructor enters an apartment and
// the plug-in folder, as Initialize does; Run does the work once.
class Floor {
public:
  explicit Floor(int n) : mCount(n), mConfiguration(CString::FromUtf8((ExecutableFolder() / "plugins.xml").string())) {
    mReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    SetCurrentDirectoryW(CString::FromUtf8((ExecutableFolder() / PluginFolder(n)).string()));
    for (int i = 0; i < n; ++i) {
      mLibraries.push_back(CString::FromUtf8(LibraryName(i)));
      mDescriptors.push_back(CString::FromUtf8(Id(i) + ".xml"));
    }
  }
  ~Floor() {
    if (mReady)
      CoUninitialize();
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;

  // Null when the work was done; otherwise what failed.
  const char* Run() {
    if (!mReady)
      return "no apartment";
    XmlDocumentPtr document;
    if (FAILED(CreateXmlDocument(document)) || !document->Load(mConfiguration))
      return "plugins.xml does not load";
    for (int i = 0; i < mCount; ++i) {
      XmlDocumentPtr descriptor;
      if (FAILED(CreateXmlDocument(descriptor)) || !descriptor->Load(mDescriptors[i]))
        return "a descriptor does not load";
      HMODULE library = LoadLibraryW(mLibraries[i]);
      auto factory = library ? reinterpret_cast<PluginFactory>(GetProcAddress(library, PLUGIN_FACTORY_NAME)) : nullptr;
      if (factory == nullptr) {
        if (library != nullptr)
          FreeLibrary(library);
        return "a plug-in library does not load";
      }
      delete factory();
      FreeLibrary(library);
    }
    return nullptr;
  }

private:
  int mCount;
  bool mReady = false;
  CString mConfiguration;
  std::vector<CString> mLibraries, mDescriptors;
};

}  // namespace StartupWork
