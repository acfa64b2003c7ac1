// Initialize plus teardown with 500 and 2000 real plug-ins whose prerequisites form cycles: each
// requires the next one and recommends the one before, so every plug-in ends up requiring and
// recommending all the others. Beside it: the same plug-ins without lists (discovery and the rest
// of start-up), and the floor of the resolution, which only writes the result lists out.
//
// As StartupBench does, the benchmark generates a folder with the libraries, descriptors and
// configurations at set-up, copies itself there and runs the copy, which prints at the end what
// the resolution costs beside its floor.

#include "PluginManager.h"
#include "PluginMetadata.h"

#include "GeneratedFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kSizes[] = {500, 2000};
const char kChildFlag[] = "--prerequisites-child";

std::string Id(int i) { return "P" + std::to_string(i); }
std::string PluginFolder(int n) { return "plugins" + std::to_string(n); }
std::string Configuration(int n, bool lists) {
  return "plugins" + std::to_string(n) + (lists ? "-cycle" : "-plain") + ".xml";
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// n libraries with descriptors, and two configurations for them: one with the cycles, one
// without any list.
void Generate(const fs::path& root, int n) {
  const fs::path folder = root / PluginFolder(n);
  fs::create_directories(folder);
  const std::string head = "<?xml version=\"1.0\"?>\n<plugins forceloading=\"no\">\n  <folder path=\"" +
                           PluginFolder(n) + "\"/>\n";
  std::string cycle = head, plain = head;
  for (int i = 0; i < n; ++i) {
    const std::string library = "lib" + Id(i) + ".so";
    fs::copy_file(PREREQUISITES_PLUGIN_FILE, folder / library);
    Write(folder / (Id(i) + ".xml"), "<plugin id=\"" + Id(i) + "\" active=\"yes\" forceload=\"false\">\n  <dll name=\"" +
                                         library + "\"/>\n</plugin>\n");
    const std::string entry = "  <plugin id=\"" + Id(i) + "\" active=\"yes\"";
    cycle += entry + ">\n    <required>" + Id((i + 1) % n) + "</required>\n    <recommended>" + Id((i + n - 1) % n) +
             "</recommended>\n  </plugin>\n";
    plain += entry + "/>\n";
  }
  Write(root / Configuration(n, true), cycle + "</plugins>\n");
  Write(root / Configuration(n, false), plain + "</plugins>\n");
}

std::string ExecutableFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

void UseConfiguration(int n, bool lists) {
  const fs::path root = ExecutableFolder();
  fs::copy_file(root / Configuration(n, lists), root / "plugins.xml", fs::copy_options::overwrite_existing);
}

void Initialize(benchmark::State& state, bool lists) {
  const int n = static_cast<int>(state.range(0));
  UseConfiguration(n, lists);
  for (auto _ : state) {
    PluginManager* manager = PluginManager::Instance();
    const int result = manager->Initialize(nullptr);
    const std::size_t registered = manager->GetPluginRegistry().size();
    const PluginMetadata* first = manager->GetPluginMetadata(CString::FromUtf8(Id(0)));
    const std::size_t resolved = first != nullptr ? first->GetRequiredPlugins().size() : 0;
    delete manager;
    if (result != 0 || registered != static_cast<std::size_t>(n) || resolved != (lists ? n - 1u : 0u)) {
      state.SkipWithError("Initialize did not register and resolve every plug-in");
      break;
    }
  }
}

void BM_InitializeCycles(benchmark::State& state) { Initialize(state, true); }
void BM_InitializeWithoutLists(benchmark::State& state) { Initialize(state, false); }

// What any resolution has to do: give each of n records its two lists of n - 1 ids (the ids
// copied from the registry's keys, as a walk's result is) and free them with the records.
void BM_WriteOutLists(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::map<CString, int> registry;
  for (int i = 0; i < n; ++i)
    registry.emplace(CString::FromUtf8(Id(i)), i);
  std::vector<const CString*> ids;
  for (const auto& entry : registry)
    ids.push_back(&entry.first);
  for (auto _ : state) {
    std::vector<std::list<CString>> required(n), recommended(n);
    for (int i = 0; i < n; ++i) {
      for (int k = 1; k < n; ++k) {
        recommended[i].push_back(*ids[(i + n - k) % n]);
        required[i].push_back(*ids[(i + k) % n]);
      }
    }
    benchmark::DoNotOptimize(required.data());
    benchmark::DoNotOptimize(recommended.data());
  }
}

// Keeps the mean real time of every run, for the figures after the table.
class ResolutionReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        mSeconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintFigures() const {
    const auto seconds = [&](const char* name, int n) {
      auto found = mSeconds.find(std::string(name) + "/" + std::to_string(n) + "/real_time");
      return found == mSeconds.end() ? 0.0 : found->second;
    };
    for (int n : kSizes) {
      const double cycles = seconds("BM_InitializeCycles", n), plain = seconds("BM_InitializeWithoutLists", n),
                   floor = seconds("BM_WriteOutLists", n);
      if (cycles > 0 && plain > 0 && floor > 0)
        std::printf("%4d-cycle: Initialize + teardown %.1f ms, without lists %.1f ms, so the lists cost %.1f ms; "
                    "writing them out %.1f ms, ratio %.2f\n",
                    n, cycles * 1e3, plain * 1e3, (cycles - plain) * 1e3, floor * 1e3, (cycles - plain) / floor);
    }
  }

private:
  std::map<std::string, double> mSeconds;
};

BENCHMARK(BM_InitializeCycles)->Arg(500)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitializeWithoutLists)->Arg(500)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOutLists)->Arg(500)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  const int copy = BenchSupport::RunInGeneratedFolder(argc, argv, "PrerequisitesBench", kChildFlag, [](const fs::path& root) {
    for (int n : kSizes)
      Generate(root, n);
  });
  if (copy >= 0)
    return copy;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  ResolutionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintFigures();
  benchmark::Shutdown();
  return 0;
}
