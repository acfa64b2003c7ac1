// Arbitrary "plugins.xml" and descriptor contents in a plug-in folder that holds one real test
// plug-in library ("alpha.so"), a text file named like a library ("text.so") and a file over the
// size limit ("large.so"). The input is split at NUL bytes (which no XML file contains): the
// first part is "plugins.xml", each further part (up to four) a descriptor. Discovery and the
// configuration then run as Initialize runs them, through the framework's test seam with a
// reader opened on the generated "plugins.xml" (Initialize itself would read the file beside
// the fuzzer's executable, which parallel fuzzing jobs share). Afterwards the registry, the
// plug-in order, the prerequisite lists and the discovery report must hold what the framework
// promises, and no plug-in library may still be loaded.

#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "ManagerTestAccess.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/Com.h"
#include "Platform/String.h"

#include "TestSupport/Modules.h"
#include "TestSupport/TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxDescriptors = 4;

std::string gFolder;
struct stat gAlpha {};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_discovery: %s\n", what);
  std::abort();
}

std::string Descriptor(std::size_t i) { return gFolder + "/d" + std::to_string(i) + ".xml"; }

// Removed with everything in it when the process ends.
TestSupport::TempFolder* gTempFolder = nullptr;

void RemoveFolder() { delete gTempFolder; }

void Write(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    Fail("cannot write a file into the plug-in folder");
}

void CheckList(const std::list<CString>& list, const CString& own, const std::map<CString, PluginMetadata*>& registry) {
  std::set<CString> seen;
  for (const CString& id : list) {
    if (id == own)
      Fail("a plug-in is its own prerequisite");
    if (registry.find(id) == registry.end())
      Fail("a prerequisite names no registered plug-in");
    if (!seen.insert(id).second)
      Fail("a prerequisite list repeats an id");
  }
}

void Check(PluginManager& manager, int result) {
  const std::map<CString, PluginMetadata*>& registry = manager.GetPluginRegistry();
  if ((result == ErrorLibrary::SUCCESSFUL) == registry.empty())
    Fail("the discovery result does not match the registry");

  std::set<CString> registered;
  for (const DiscoveryReport::Entry& entry : manager.GetDiscoveryReport().GetEntries()) {
    if (entry.mnOutcome == DiscoveryReport::OUTCOME_REGISTERED && !registered.insert(entry.msID).second)
      Fail("the report registers one id twice");
  }
  std::set<CString> keys;
  for (const auto& [id, record] : registry) {
    keys.insert(id);
    if (id.IsEmpty() || record == nullptr || record->GetID() != id)
      Fail("a registry entry is not keyed by its record's id");
    if (record->GetDLLNames().empty())
      Fail("a registered plug-in has no library");
    bool onlyAlpha = true;
    for (const CString& name : record->GetDLLNames()) {
      // Names are resolved against the plug-in folder, which discovery made current.
      struct stat status {};
      if (::stat(name.ToUtf8().c_str(), &status) != 0 || status.st_size > 2000000)
        Fail("a registered plug-in names a library that is missing or too large");
      onlyAlpha = onlyAlpha && status.st_ino == gAlpha.st_ino && status.st_dev == gAlpha.st_dev;
    }
    if (onlyAlpha && record->GetName().IsEmpty())
      Fail("a plug-in whose object has resources was registered without a name");
    CheckList(record->GetRequiredPlugins(), id, registry);
    CheckList(record->GetRecommendedPlugins(), id, registry);
  }
  if (keys != registered)
    Fail("the report and the registry disagree on what was registered");
  if (result != ErrorLibrary::SUCCESSFUL)
    return;

  const std::list<CString>& order = manager.GetPluginOrder();
  const std::set<CString> ordered(order.begin(), order.end());
  if (ordered.size() != order.size() || ordered != keys)
    Fail("the plug-in order is not every registered plug-in once");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
    Fail("CoInitializeEx failed");
  setenv("LANGUAGE", "en_US", 1);
  try {
    gTempFolder = new TestSupport::TempFolder("fuzz_discovery");
  } catch (const std::exception&) {
    Fail("cannot create a temporary folder");
  }
  gFolder = gTempFolder->String();
  std::atexit(RemoveFolder);

  std::ifstream in(FUZZ_PLUGIN_LIBRARY, std::ios::binary);
  std::ofstream out(gFolder + "/alpha.so", std::ios::binary);
  out << in.rdbuf();
  out.close();
  if (!in || !out || ::stat((gFolder + "/alpha.so").c_str(), &gAlpha) != 0)
    Fail("cannot copy the test plug-in");
  const std::string text = "not a library\n";
  Write(gFolder + "/text.so", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  Write(gFolder + "/large.so", nullptr, 0);
  if (::truncate((gFolder + "/large.so").c_str(), 2000001) != 0)
    Fail("cannot make the large file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::pair<const uint8_t*, std::size_t>> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size && parts.size() <= kMaxDescriptors; ++i) {
    if (i == size || data[i] == 0) {
      parts.emplace_back(data + start, i - start);
      start = i + 1;
    }
  }
  Write(gFolder + "/plugins.xml", parts[0].first, parts[0].second);
  for (std::size_t i = 0; i < kMaxDescriptors; ++i) {
    if (i + 1 < parts.size())
      Write(Descriptor(i), parts[i + 1].first, parts[i + 1].second);
    else
      std::remove(Descriptor(i).c_str());
  }

  PluginManager* manager = PluginManager::Instance();
  if (manager == nullptr)
    Fail("no manager");
  // The library probe's steps in this process, where the fuzzer sees them, and every input judged
  // afresh.
  manager->SetInProcessProbe(true);
  manager->SetVerdictCache(false);
  const int result = ManagerTestAccess::Discover(*manager, CString::FromUtf8(gFolder + "/plugins.xml"),
                                                 CString::FromUtf8(gFolder));
  if (TestSupport::IsLibraryMapped(gFolder + "/alpha.so"))
    Fail("discovery left a plug-in library loaded");
  Check(*manager, result);
  delete manager;
  return 0;
}
