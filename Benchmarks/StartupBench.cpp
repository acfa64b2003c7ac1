// Initialize plus teardown with 10, 100 and 1000 real plug-ins, beside the floor of the same work
// done by hand (per library one load, factory look-up, create, delete and unload, one parse of
// its descriptor, and one parse of "plugins.xml"). At 100 and 1000 plug-ins also the library
// probe's three ways: in the host's own process without a verdict cache (as earlier versions
// probed), in the probe program's child with a cold cache (emptied before each run) and with a
// warm one, and their ratios to the first.
//
// The framework reads "plugins.xml" beside the running executable and moves the current
// directory, so the benchmark generates a folder at set-up (one plug-in folder per size, each
// library a copy of one small plug-in with resources), copies itself there and runs the copy,
// which measures both figures in one run and prints their ratios at the end.

#include "GeneratedFolder.h"
#include "StartupWork.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kSizes[] = {10, 100, 1000};
const int kProbeSizes[] = {100, 1000};
const char kChildFlag[] = "--startup-child";

void SetPerPlugin(benchmark::State& state) {
  state.counters["per_plugin"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_Initialize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  StartupWork::UseConfiguration(n);
  for (auto _ : state) {
    if (!StartupWork::InitializeOnce(n)) {
      state.SkipWithError("Initialize did not register every plug-in");
      break;
    }
  }
  SetPerPlugin(state);
}

void InProcessWithoutCache(PluginManager& manager) {
  manager.SetInProcessProbe(true);
  manager.SetVerdictCache(false);
}

// Initialize over n plug-ins with the manager set up by configure, each time after before.
void TimeProbe(benchmark::State& state, void (*configure)(PluginManager&), void (*before)()) {
  const int n = static_cast<int>(state.range(0));
  StartupWork::UseConfiguration(n);
  for (auto _ : state) {
    if (before != nullptr) {
      state.PauseTiming();
      before();
      state.ResumeTiming();
    }
    if (!StartupWork::InitializeOnce(n, configure)) {
      state.SkipWithError("Initialize did not register every plug-in");
      break;
    }
  }
  SetPerPlugin(state);
}

void EmptyCache() {
  std::error_code ignored;
  fs::remove_all(fs::u8path(StartupWork::CacheFolder().ToUtf8()), ignored);
}

void BM_ProbeInProcess(benchmark::State& state) { TimeProbe(state, InProcessWithoutCache, nullptr); }
void BM_ProbeIsolatedCold(benchmark::State& state) { TimeProbe(state, nullptr, EmptyCache); }
// A run before the timed ones fills the cache.
void BM_ProbeIsolatedWarm(benchmark::State& state) {
  StartupWork::UseConfiguration(static_cast<int>(state.range(0)));
  StartupWork::InitializeOnce(static_cast<int>(state.range(0)));
  TimeProbe(state, nullptr, nullptr);
}

void BM_Floor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  StartupWork::UseConfiguration(n);
  StartupWork::Floor floor(n);
  for (auto _ : state) {
    if (const char* failure = floor.Run()) {
      state.SkipWithError(failure);
      break;
    }
  }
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
    for (int n : kProbeSizes) {
      const double inProcess = perPlugin("BM_ProbeInProcess", n), cold = perPlugin("BM_ProbeIsolatedCold", n),
                   warm = perPlugin("BM_ProbeIsolatedWarm", n);
      if (inProcess > 0 && cold > 0 && warm > 0)
        std::printf("%4d plug-ins: in-process probe %.1f us per plug-in; isolated, cold cache %.1f us (%.2fx), "
                    "warm cache %.1f us (%.2fx)\n",
                    n, inProcess * 1e6, cold * 1e6, cold / inProcess, warm * 1e6, warm / inProcess);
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
BENCHMARK(BM_ProbeInProcess)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeIsolatedCold)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeIsolatedWarm)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  const int copy = BenchSupport::RunInGeneratedFolder(argc, argv, "StartupBench", kChildFlag, [](const fs::path& root) {
    for (int n : kSizes)
      StartupWork::Generate(root, n, STARTUP_PLUGIN_FILE);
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
