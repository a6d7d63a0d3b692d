// Shared main for the benchmarks: runs the registered benchmarks, then prints
// each ratio of two of them (both measured in this same run) with its target
// and PASS or MISS, plus any other figures the benchmarks recorded.
//
// Every ratio uses the fastest of the repetitions of each side, in CPU time
// unless the ratio asks for wall time (file I/O): on a shared machine wall
// time and slow repetitions measure the neighbours, not the code.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kelmar {

namespace bench {

// numerator / denominator, each a benchmark name as registered ("Name", or
// "Name/arg" for an argument).
struct Ratio {
  std::string label;
  std::string numerator;
  std::string denominator;
  double target;  // the ratio passes at or below this; 0 for a figure shown for scale
  bool wallTime = false;
};

// Bytes handled per iteration of a benchmark, printed as MB/s (wall time).
struct Throughput {
  std::string label;
  std::string name;
  double bytes;
};

// A value measured by a benchmark itself (bytes per entity, MB/s, ...).
struct Figure {
  std::string label;
  double value;
  std::string unit;
  double target;  // passes at or below; 0 means no target
};

inline std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}
// Later records of the same label replace earlier ones.
inline void RecordFigure(const std::string& label, double value, const std::string& unit, double target = 0) {
  for (Figure& f : Figures())
    if (f.label == label) {
      f = {label, value, unit, target};
      return;
    }
  Figures().push_back({label, value, unit, target});
}

// Repetitions each benchmark is registered with.
constexpr int kRepetitions = 3;

// Console output as usual; remembers the fastest CPU and wall seconds per
// iteration of every benchmark name.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const double iterations = static_cast<double>(run.iterations);
      // "Name" for registered names, "Name/arg" for BENCHMARK(Name)->Arg(arg).
      const std::string name =
          run.run_name.args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + run.run_name.args;
      Keep(fastestCpu_, name, run.cpu_accumulated_time / iterations);
      Keep(fastestWall_, name, run.real_accumulated_time / iterations);
    }
  }
  bool Find(const std::string& name, bool wallTime, double& seconds) const {
    const auto& table = wallTime ? fastestWall_ : fastestCpu_;
    auto it = table.find(name);
    if (it == table.end()) return false;
    seconds = it->second;
    return true;
  }

 private:
  static void Keep(std::map<std::string, double>& table, const std::string& name, double seconds) {
    auto it = table.find(name);
    if (it == table.end() || seconds < it->second) table[name] = seconds;
  }
  std::map<std::string, double> fastestCpu_;
  std::map<std::string, double> fastestWall_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, const char* title,
                         const std::vector<Throughput>& throughputs = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n== %s: ratios (fastest of %d repetitions of each side)\n", title, kRepetitions);
  for (const Ratio& r : ratios) {
    double top = 0, bottom = 0;
    if (!reporter.Find(r.numerator, r.wallTime, top) || !reporter.Find(r.denominator, r.wallTime, bottom) ||
        bottom <= 0) {
      std::printf("  %-64s   (not run)\n", r.label.c_str());
      continue;
    }
    const double ratio = top / bottom;
    if (r.target <= 0)
      std::printf("  %-64s %8.3f   (no target)  (%s)\n", r.label.c_str(), ratio, r.wallTime ? "wall" : "cpu");
    else
      std::printf("  %-64s %8.3f   target <= %.2f   %s  (%s)\n", r.label.c_str(), ratio, r.target,
                  ratio <= r.target ? "PASS" : "MISS", r.wallTime ? "wall" : "cpu");
  }
  if (!Figures().empty() || !throughputs.empty()) std::printf("== %s: figures\n", title);
  for (const Throughput& t : throughputs) {
    double seconds = 0;
    if (reporter.Find(t.name, true, seconds) && seconds > 0)
      std::printf("  %-64s %9.1f MB/s\n", t.label.c_str(), t.bytes / seconds / 1e6);
  }
  for (const Figure& f : Figures()) {
    if (f.target > 0)
      std::printf("  %-64s %9.2f %-8s target <= %.2f   %s\n", f.label.c_str(), f.value, f.unit.c_str(), f.target,
                  f.value <= f.target ? "PASS" : "MISS");
    else
      std::printf("  %-64s %9.2f %s\n", f.label.c_str(), f.value, f.unit.c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace bench

}  // namespace kelmar
