// Initialize plus teardown with 10, 100 and 1000 real plug-ins, beside the floor of the same work
// done by hand (per library one load, factory look-up, create, delete and unload, one parse of
// its descriptor, and one parse of "plugins.xml").
//
// The framework reads "plugins.xml" beside the running executable and moves the current
// directory, so the benchmark generates a folder at set-up (one plug-in folder per size, each
// library a copy of one small plug-in with resources), copies itself there and runs the copy,
// which measures both figures in one run and prints their ratios at the end.

#include "PluginManager.h"
#include "PluginSDK.h"

#include "Platform/Com.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/Xml.h"


#include "GeneratedFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kSizes[] = {10, 100, 1000};
constexpr int kGroup = 8;  // prerequisites stay within groups of eight plug-ins
const char kChildFlag[] = "--startup-child";

std::string Id(int i) { return "P" + std::to_string(i); }
std::string PluginFolder(int n) { return "plugins" + std::to_string(n); }

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// n libraries with descriptors, and the configuration for them: every plug-in listed with
// permissions, two required and one recommended plug-in of its group.
void Generate(const fs::path& root, int n) {
  const fs::path folder = root / PluginFolder(n);
  fs::create_directories(folder);
  std::string configuration = "<?xml version=\"1.0\"?>\n<plugins forceloading=\"no\">\n  <folder path=\"" +
                              PluginFolder(n) + "\"/>\n";
  for (int i = 0; i < n; ++i) {
    const std::string library = "lib" + Id(i) + ".so";
    fs::copy_file(STARTUP_PLUGIN_FILE, folder / library);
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

std::string ExecutableFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

void UseConfiguration(int n) {
  const fs::path root = ExecutableFolder();
  fs::copy_file(root / ("plugins" + std::to_string(n) + ".xml"), root / "plugins.xml",
                fs::copy_options::overwrite_existing);
}

void SetPerPlugin(benchmark::State& state) {
  state.counters["per_plugin"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_Initialize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UseConfiguration(n);
  for (auto _ : state) {
    PluginManager* manager = PluginManager::Instance();
    const int result = manager->Initialize(nullptr);
    const std::size_t registered = manager->GetPluginRegistry().size();
    delete manager;
    if (result != 0 || registered != static_cast<std::size_t>(n)) {
      state.SkipWithError("Initialize did not register every plug-in");
      break;
    }
  }
  SetPerPlugin(state);
}

void BM_Floor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UseConfiguration(n);
  const fs::path root = ExecutableFolder();
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    state.SkipWithError("no apartment");
    return;
  }
  SetCurrentDirectoryW(CString::FromUtf8((root / PluginFolder(n)).string()));
  std::vector<CString> libraries, descriptors;
  for (int i = 0; i < n; ++i) {
    libraries.push_back(CString::FromUtf8("lib" + Id(i) + ".so"));
    descriptors.push_back(CString::FromUtf8(Id(i) + ".xml"));
  }
  const CString configuration = CString::FromUtf8((root / "plugins.xml").string());
  for (auto _ : state) {
    XmlDocumentPtr document;
    if (FAILED(CreateXmlDocument(document)) || !document->Load(configuration)) {
      state.SkipWithError("plugins.xml does not load");
      break;
    }
    for (int i = 0; i < n; ++i) {
      XmlDocumentPtr descriptor;
      CreateXmlDocument(descriptor);
      benchmark::DoNotOptimize(descriptor->Load(descriptors[i]));
      HMODULE library = LoadLibraryW(libraries[i]);
      auto factory = library ? reinterpret_cast<PluginFactory>(GetProcAddress(library, "CreatePlugin")) : nullptr;
      if (factory == nullptr) {
        state.SkipWithError("a plug-in library does not load");
        break;
      }
      delete factory();
      FreeLibrary(library);
    }
  }
  CoUninitialize();
  SetPerPlugin(state);
}

// Keeps the mean real time of every run, for the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        mSeconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const auto perPlugin = [&](const char* name, int n) {
      auto found = mSeconds.find(std::string(name) + "/" + std::to_string(n) + "/real_time");
      return found == mSeconds.end() ? 0.0 : found->second / n;
    };
    for (int n : kSizes) {
      const double framework = perPlugin("BM_Initialize", n), floor = perPlugin("BM_Floor", n);
      if (framework > 0 && floor > 0)
        std::printf("%4d plug-ins: Initialize + teardown %.1f us per plug-in, floor %.1f us, ratio %.2f\n", n,
                    framework * 1e6, floor * 1e6, framework / floor);
    }
    const double at100 = perPlugin("BM_Initialize", 100), at1000 = perPlugin("BM_Initialize", 1000);
    if (at100 > 0 && at1000 > 0)
      std::printf("time per plug-in at 1000 / at 100: %.2f\n", at1000 / at100);
  }

private:
  std::map<std::string, double> mSeconds;
};

BENCHMARK(BM_Initialize)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  const int copy = BenchSupport::RunInGeneratedFolder(argc, argv, "StartupBench", kChildFlag, [](const fs::path& root) {
    for (int n : kSizes)
      Generate(root, n);
  });
  if (copy >= 0)
    return copy;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
