// Start-up at 1000 plug-ins for a build without Google Benchmark (Windows), as StartupBench
// measures it: Initialize plus teardown beside the floor of the same work done by hand
// (StartupWork.h), per plug-in, in interleaved rounds (Timing.h).
//   StartupTiming [plug-ins] [rounds]     (default 1000 plug-ins, 3 rounds)

#include "GeneratedFolder.h"
#include "StartupWork.h"
#include "Timing.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char kChildFlag[] = "--startup-child";

}  // namespace

int main(int argc, char** argv) {
  // The folder is made before the copy runs, so the copy reads the size from the same arguments.
  const int plugins = argc > 1 && std::string(argv[1]) != kChildFlag ? std::atoi(argv[1])
                      : argc > 2                                     ? std::atoi(argv[2])
                                                                     : 1000;
  const int copy = BenchSupport::RunInGeneratedFolder(
      argc, argv, "StartupTiming", kChildFlag,
      [&](const std::filesystem::path& root) { StartupWork::Generate(root, plugins, STARTUP_PLUGIN_FILE); }, true);
  if (copy >= 0)
    return copy;
  const long repeats = argc > 2 ? std::atol(argv[2]) : 3;
  if (plugins <= 0 || repeats <= 0) {
    std::fprintf(stderr, "usage: StartupTiming [plug-ins] [rounds]\n");
    return 2;
  }
  StartupWork::UseConfiguration(plugins);
  using Timing::Clock;
  Timing::Series initialize{"Initialize+teardown"}, floor{"probe floor"};
  // Once each first, so that first-use costs stay out of the figures.
  bool ok = StartupWork::InitializeOnce(plugins);
  const char* failure = ok ? StartupWork::Floor(plugins).Run() : "Initialize did not register every plug-in";
  for (long r = 0; r < repeats && failure == nullptr; ++r) {
    auto start = Clock::now();
    if (!StartupWork::InitializeOnce(plugins)) {
      failure = "Initialize did not register every plug-in";
      break;
    }
    initialize.Add(Timing::MicrosecondsPer(Clock::now() - start, plugins));
    StartupWork::Floor work(plugins);
    start = Clock::now();
    failure = work.Run();
    floor.Add(Timing::MicrosecondsPer(Clock::now() - start, plugins));
  }
  if (failure != nullptr) {
    std::fprintf(stderr, "StartupTiming: %s\n", failure);
    return 1;
  }
  std::printf("%d plug-ins, per plug-in: medians of %ld rounds; ratio of the medians (lowest-highest round)\n",
              plugins, repeats);
  Timing::Report(initialize, {&floor});
  std::printf("rounds:\n");
  Timing::ReportRounds({&initialize, &floor});
  return 0;
}
