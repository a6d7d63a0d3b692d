// What a recovery snapshot of a million-entity map costs the frames around
// it: sessions of editor frames (RunFrame, then the recovery step the loop
// makes after each frame) with one snapshot copied and written during the
// session, against the same sessions with none. Each iteration reports its
// longest frame in the editor thread's own CPU time, which is what the
// snapshot can add to a frame; the longest frame in wall time is printed
// beside it, and on a busy machine mostly shows the other programs.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/frame.h"
#include "editor/recovery.h"
#include "platform/canvas.h"
#include "platform/scripted_input.h"
#include "tests/support/temp_dir.h"

using namespace kelmar;

namespace {

// Frames per session: at least this many, and with a snapshot until it is
// written (a sessions without one then runs as many frames as the last one
// with one did).
constexpr int kSessionFrames = 240;
constexpr int kMostSessionFrames = 6000;
int lastSessionFrames = kSessionFrames;

TempDir& WorkDir() {
  static TempDir work("kelmar-snapshot-bench");
  return work;
}

Editor& MillionEditor() {
  static std::unique_ptr<Editor> editor;
  if (!editor) {
    editor = bench::MakeBenchEditor();
    bench::FillWindow(*editor);
    bench::AddOffscreen(*editor, 1000000);
    editor->workDir = WorkDir().path();
  }
  return *editor;
}

double ThreadCpuSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Longest {
  double cpu = 0;
  double wall = 0;
  double stepCpu = 0;    // the recovery step after the frame, alone
  double medianCpu = 0;  // the session's median frame
  long pageFaults = 0;   // taken by the editor thread during the session
};

long ThreadPageFaults() {
  rusage usage;
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// One session; returns its longest frame in seconds.
Longest Session(Editor& editor, Recovery& recovery, bool snapshot, int& snapshotFrames) {
  // The editor's canvas lives for the whole run, its pages long in use.
  static ScriptedInput input;
  static Canvas canvas;
  for (int frame = 0; frame < 10; ++frame) RunFrame(editor, input, canvas);
  // An edit, so that the map holds unsaved changes (the same cell each time:
  // the map keeps its size).
  editor.tiles.RemoveAt(0, 0);
  bench::AddTile(editor, 0, 0, static_cast<int>(editor.tiles.Changes()));
  // The first step notes the change; with a snapshot, the next step finds
  // it 30 s old and the snapshot starts.
  recovery.AfterFrame(editor, 0);
  using Clock = std::chrono::steady_clock;
  Longest longest;
  std::vector<double> frameCpu;
  snapshotFrames = 0;
  const int frames = snapshot ? kMostSessionFrames : lastSessionFrames;
  const long faultsBefore = ThreadPageFaults();
  int frame = 0;
  for (; frame < frames; ++frame) {
    if (snapshot && frame >= kSessionFrames && !recovery.Busy()) break;
    const uint32_t now = snapshot ? Recovery::kIntervalMs + static_cast<uint32_t>(frame) * 17 : 1 + frame % 2;
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    RunFrame(editor, input, canvas);
    const double cpuDrawn = ThreadCpuSeconds();
    recovery.AfterFrame(editor, now);
    const double cpuEnd = ThreadCpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    frameCpu.push_back(cpuEnd - cpuStart);
    longest.cpu = std::max(longest.cpu, cpuEnd - cpuStart);
    longest.stepCpu = std::max(longest.stepCpu, cpuEnd - cpuDrawn);
    longest.wall = std::max(longest.wall, wall);
    if (recovery.Busy()) ++snapshotFrames;
  }
  longest.pageFaults = ThreadPageFaults() - faultsBefore;
  std::nth_element(frameCpu.begin(), frameCpu.begin() + frameCpu.size() / 2, frameCpu.end());
  longest.medianCpu = frameCpu[frameCpu.size() / 2];
  if (snapshot) lastSessionFrames = frame;
  if (snapshot && recovery.Busy()) std::fprintf(stderr, "snapshot_bench: the snapshot outlasted the session\n");
  recovery.WaitIdle(editor, 600000);
  // Unsaved changes stay noted between sessions without a snapshot; clear
  // them so that each session starts alike.
  editor.changesOnDisk = MapChanges(editor);
  recovery.AfterFrame(editor, 0);
  return longest;
}

// The least of each figure over the repetitions, per kind of session
// (0 without a snapshot, 1 with one).
struct Least {
  double wall = 1e9, stepCpu = 1e9, medianCpu = 1e9;
  long pageFaults = LONG_MAX;
};
Least least[2];

void Frames(benchmark::State& state, bool snapshot) {
  Editor& editor = MillionEditor();
  Recovery recovery(nullptr);
  int snapshotFrames = 0;
  Least& mine = least[snapshot];
  for (auto _ : state) {
    const Longest longest = Session(editor, recovery, snapshot, snapshotFrames);
    state.SetIterationTime(longest.cpu);
    mine.wall = std::min(mine.wall, longest.wall);
    mine.stepCpu = std::min(mine.stepCpu, longest.stepCpu);
    mine.medianCpu = std::min(mine.medianCpu, longest.medianCpu);
    mine.pageFaults = std::min(mine.pageFaults, longest.pageFaults);
  }
  if (least[0].wall < 1e9 && least[1].wall < 1e9) {
    bench::RecordFigure("longest frame in wall time, with a snapshot", least[1].wall * 1e3, "ms");
    bench::RecordFigure("longest frame in wall time, without", least[0].wall * 1e3, "ms");
    bench::RecordFigure("median frame (thread CPU), with a snapshot", least[1].medianCpu * 1e3, "ms");
    bench::RecordFigure("median frame (thread CPU), without", least[0].medianCpu * 1e3, "ms");
    // What the snapshot itself adds to a frame: the step between frames that
    // copies a piece of the lists, against the step with nothing to do.
    bench::RecordFigure("longest recovery step after a frame, with a snapshot", least[1].stepCpu * 1e3, "ms");
    bench::RecordFigure("longest recovery step after a frame, without", least[0].stepCpu * 1e3, "ms");
    bench::RecordFigure("longest step with a snapshot / median frame without", least[1].stepCpu / least[0].medianCpu,
                        "x", 0.1);
    bench::RecordFigure("page faults in the editor thread per session, with a snapshot",
                        static_cast<double>(least[1].pageFaults), "faults");
    bench::RecordFigure("page faults in the editor thread per session, without",
                        static_cast<double>(least[0].pageFaults), "faults");
  }
  if (snapshot) {
    bench::RecordFigure("frames a snapshot of the 1M-entity map spans (copy + write)", snapshotFrames, "frames");
    bench::RecordFigure("snapshots written", static_cast<double>(recovery.written().size()), "files");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The kinds of session take turns, one repetition each per round, so that
  // a busy spell of the machine falls on all of them alike. The sessions
  // without a snapshot run twice a round: how far the longest frame of one
  // kind of session moves between two measurements is the noise the ratio
  // sits in.
  struct Kind {
    const char* name;
    bool snapshot;
  };
  const Kind kinds[] = {{"snapshot/longest-frame/1M/with-snapshot", true},
                        {"snapshot/longest-frame/1M/without", false},
                        {"snapshot/longest-frame/1M/without-again", false}};
  for (int round = 0; round < bench::kRepetitions; ++round)
    for (const Kind& kind : kinds)
      benchmark::RegisterBenchmark(kind.name, [snapshot = kind.snapshot](benchmark::State& s) { Frames(s, snapshot); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  const std::vector<bench::Ratio> ratios = {
      {"longest frame (editor thread CPU), 1M entities: snapshot / none", "snapshot/longest-frame/1M/with-snapshot",
       "snapshot/longest-frame/1M/without", 1.1, true},
      {"the same, none measured again / none (this figure's noise)", "snapshot/longest-frame/1M/without-again",
       "snapshot/longest-frame/1M/without", 0, true}};
  return bench::RunWithRatios(argc, argv, ratios, "snapshot");
}
