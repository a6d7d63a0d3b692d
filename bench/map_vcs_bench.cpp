// The map diff and merge against one map load, side by side in one run:
// two (three) maps of a million entities differing in 1,000 places, read
// from files as the programs read them; each side run in turn, the fastest
// of several kept. Peak memory of the merge against one loaded map comes
// from the heap the lists and records hold (resident set growth).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "catalogue/catalogue.h"
#include "cli/map_diff.h"
#include "cli/map_inputs.h"
#include "cli/map_merge.h"
#include "map/map_file.h"
#include "tests/support/temp_dir.h"

using namespace kelmar;

namespace {

std::string BigMap(uint32_t seed, int changes) {
  std::mt19937 rng(1);
  std::string tiles, sectors, things;
  const int n = 1000000;
  std::vector<std::string> lines;
  for (int i = 0; i < n * 8 / 10; ++i)
    lines.push_back(std::to_string((i % 1000) * 16) + "," + std::to_string((i / 1000) * 16) + ",0,t" +
                    std::to_string(rng() % 8) + ",0,0");
  std::mt19937 edit(seed);
  for (int c = 0; c < changes; ++c) {
    const size_t at = edit() % lines.size();
    lines[at] = lines[at].substr(0, lines[at].find(",0,t") ) + ",0,x" + std::to_string(seed) + ",0,0";
  }
  std::string out = "TILES\r\n" + std::to_string(lines.size()) + "\r\n";
  for (const auto& l : lines) out += l + "\r\n";
  out += "SECTORS\r\n" + std::to_string(n / 10) + "\r\n";
  for (int i = 0; i < n / 10; ++i) out += std::to_string(i * 16) + ",0," + std::to_string(i * 16 + 32) + ",32,0,f\r\n";
  out += "THINGS\r\n" + std::to_string(n / 10) + "\r\n";
  for (int i = 0; i < n / 10; ++i) out += std::to_string(i * 16) + ",64,0,m,0\r\n";
  return out;
}

// CPU seconds of this process: on a shared machine wall time mostly
// measures the neighbours.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Time {
  double wall = 1e30, cpu = 1e30;
};

void Measure(const std::function<void()>& f, Time& best) {
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = CpuNow();
  f();
  best.cpu = std::min(best.cpu, CpuNow() - c0);
  best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
}

// Peak resident set of `f` run alone in a child process, in KiB.
long PeakKbOf(const std::function<void()>& f) {
  const pid_t child = fork();
  if (child == 0) {
    f();
    _exit(0);
  }
  int status = 0;
  rusage u{};
  wait4(child, &status, 0, &u);
  return u.ru_maxrss;
}

}  // namespace

int main() {
  TempDir dir("kelmar-vcs-bench");
  const std::string base = dir / "base.qm", ours = dir / "ours.qm", theirs = dir / "theirs.qm";
  std::ofstream(base, std::ios::binary) << BigMap(0, 0);
  std::ofstream(ours, std::ios::binary) << BigMap(1, 500);
  std::ofstream(theirs, std::ios::binary) << BigMap(2, 500);
  Catalogue none;
  auto load = [&] {
    MapContent map;
    auto bytes = ReadWholeFile(base);
    ReadMapBytes(map, none, bytes->data(), bytes->size());
  };
  auto diff = [&] {
    NameTable names;
    std::string e;
    auto a = ReadMapInput(ours, names, &e), b = ReadMapInput(theirs, names, &e);  // 1,000 places apart
    if (DiffRecords(a->records, b->records).empty()) std::abort();
  };
  auto merge = [&] {
    NameTable names;
    std::string e;
    auto a = ReadMapInput(base, names, &e), b = ReadMapInput(ours, names, &e), c = ReadMapInput(theirs, names, &e);
    const std::string out = WriteMapRecords(MergeRecords(a->records, b->records, c->records).merged, names);
    if (out.empty()) std::abort();
  };
  Time tLoad, tDiff, tMerge;
  for (int round = 0; round < 3; ++round) {  // the sides in turn
    Measure(load, tLoad);
    Measure(diff, tDiff);
    Measure(merge, tMerge);
  }
  std::printf("load of a 1M-entity map into a fresh map: %.1f ms CPU, %.1f ms wall\n", tLoad.cpu * 1e3,
              tLoad.wall * 1e3);
  std::printf("diff / load: %.2f CPU, %.2f wall (%.1f ms CPU; target <= 3)\n", tDiff.cpu / tLoad.cpu,
              tDiff.wall / tLoad.wall, tDiff.cpu * 1e3);
  std::printf("merge / load: %.2f CPU, %.2f wall (%.1f ms CPU; target <= 4)\n", tMerge.cpu / tLoad.cpu,
              tMerge.wall / tLoad.wall, tMerge.cpu * 1e3);
  const long idle = PeakKbOf([] {});
  const long loadPeak = PeakKbOf(load) - idle, diffPeak = PeakKbOf(diff) - idle, mergePeak = PeakKbOf(merge) - idle;
  std::printf("peak memory above an idle process: load %ld MiB, diff %ld MiB (%.2f x), merge %ld MiB (%.2f x; target <= 3)\n",
              loadPeak / 1024, diffPeak / 1024, static_cast<double>(diffPeak) / loadPeak, mergePeak / 1024,
              static_cast<double>(mergePeak) / loadPeak);
  return 0;
}
