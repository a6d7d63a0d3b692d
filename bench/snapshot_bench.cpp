// What a recovery snapshot of a million-entity map costs the frames around
// it: sessions of editor frames (RunFrame, then the recovery step the loop
// makes after each frame) with one snapshot copied and written during the
// session, against the same sessions with none. Each iteration reports its
// longest frame in the editor thread's own CPU time, which is what the
// snapshot can add to a frame; the longest frame in wall time is printed
// beside it, and on a busy machine mostly shows the other programs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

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
};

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
  snapshotFrames = 0;
  const int frames = snapshot ? kMostSessionFrames : lastSessionFrames;
  int frame = 0;
  for (; frame < frames; ++frame) {
    if (snapshot && frame >= kSessionFrames && !recovery.Busy()) break;
    const uint32_t now = snapshot ? Recovery::kIntervalMs + static_cast<uint32_t>(frame) * 17 : 1 + frame % 2;
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    RunFrame(editor, input, canvas);
    recovery.AfterFrame(editor, now);
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    longest.cpu = std::max(longest.cpu, cpu);
    longest.wall = std::max(longest.wall, wall);
    if (recovery.Busy()) ++snapshotFrames;
  }
  if (snapshot) lastSessionFrames = frame;
  if (snapshot && recovery.Busy()) std::fprintf(stderr, "snapshot_bench: the snapshot outlasted the session\n");
  recovery.WaitIdle(editor, 600000);
  // Unsaved changes stay noted between sessions without a snapshot; clear
  // them so that each session starts alike.
  editor.changesOnDisk = MapChanges(editor);
  recovery.AfterFrame(editor, 0);
  return longest;
}

// Shortest longest wall-clock frame over the repetitions, per kind of session.
double shortestWall[2] = {1e9, 1e9};

void Frames(benchmark::State& state, bool snapshot) {
  Editor& editor = MillionEditor();
  Recovery recovery(nullptr);
  int snapshotFrames = 0;
  for (auto _ : state) {
    const Longest longest = Session(editor, recovery, snapshot, snapshotFrames);
    state.SetIterationTime(longest.cpu);
    shortestWall[snapshot] = std::min(shortestWall[snapshot], longest.wall);
  }
  if (shortestWall[0] < 1e9 && shortestWall[1] < 1e9) {
    bench::RecordFigure("longest frame in wall time, with a snapshot", shortestWall[1] * 1e3, "ms");
    bench::RecordFigure("longest frame in wall time, without", shortestWall[0] * 1e3, "ms");
  }
  if (snapshot) {
    bench::RecordFigure("frames a snapshot of the 1M-entity map spans (copy + write)", snapshotFrames, "frames");
    bench::RecordFigure("snapshots written", static_cast<double>(recovery.written().size()), "files");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("snapshot/longest-frame/1M/with-snapshot", [](benchmark::State& s) { Frames(s, true); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("snapshot/longest-frame/1M/without", [](benchmark::State& s) { Frames(s, false); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  const std::vector<bench::Ratio> ratios = {
      {"longest frame (editor thread CPU), 1M entities: snapshot / none", "snapshot/longest-frame/1M/with-snapshot",
       "snapshot/longest-frame/1M/without", 1.1, true}};
  return bench::RunWithRatios(argc, argv, ratios, "snapshot");
}
