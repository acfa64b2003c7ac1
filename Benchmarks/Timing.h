#pragma once
// The Windows timing programs (no Google Benchmark there): each figure and its floors are
// measured once per round, the rounds interleaved, so that a change in the machine's load
// meets figure and floors alike. The report gives medians, the ratio of the medians and the
// range of the rounds' own ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Timing {

using Clock = std::chrono::steady_clock;

inline double MicrosecondsPer(Clock::duration elapsed, long count) {
  return std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(count);
}

inline double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One measured quantity: its microseconds in each round.
struct Series {
  explicit Series(std::string seriesName) : name(std::move(seriesName)) {}
  std::string name;
  std::vector<double> us;
  void Add(double value) { us.push_back(value); }
};

// Prints the figure's median, then for each floor its median, the ratio of the medians and the
// lowest and highest ratio of a single round.
inline void Report(const Series& figure, const std::vector<const Series*>& floors) {
  std::printf("%-20s %9.1f us", figure.name.c_str(), Median(figure.us));
  for (const Series* floor : floors) {
    double low = 0, high = 0;
    for (std::size_t i = 0; i < figure.us.size() && i < floor->us.size(); ++i) {
      const double ratio = floor->us[i] > 0 ? figure.us[i] / floor->us[i] : 0;
      low = i == 0 ? ratio : std::min(low, ratio);
      high = i == 0 ? ratio : std::max(high, ratio);
    }
    const double floorUs = Median(floor->us);
    std::printf("  | %s %8.1f us  ratio %5.2f (%.2f-%.2f)", floor->name.c_str(), floorUs,
                floorUs > 0 ? Median(figure.us) / floorUs : 0, low, high);
  }
  std::printf("\n");
}

// Every round's value of each series, for the record of a run.
inline void ReportRounds(const std::vector<const Series*>& all) {
  for (const Series* series : all) {
    std::printf("  %-24s", series->name.c_str());
    for (double value : series->us)
      std::printf(" %9.1f", value);
    std::printf("\n");
  }
}

}  // namespace Timing
