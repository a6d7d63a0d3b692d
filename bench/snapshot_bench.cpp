// What a recovery snapshot of a million-entity map costs the frames around
// it: sessions of editor frames (RunFrame, then the recovery step the loop
// makes after each frame) with one snapshot copied and written during the
// session, against the same sessions with none. Each iteration reports its
// longest frame; the ratio compares the longest frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/frame.h"
#include "editor/recovery.h"
#include "platform/canvas.h"
#include "platform/scripted_input.h"

using namespace kelmar;

namespace {

// Enough frames to hold the whole snapshot (copy and write) with room to spare.
constexpr int kSessionFrames = 240;

struct Work {
  std::string path;
  Work() {
    char name[] = "/tmp/kelmar-snapshot-bench-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Work() { std::filesystem::remove_all(path); }
};

Work& WorkDir() {
  static Work work;
  return work;
}

Editor& MillionEditor() {
  static std::unique_ptr<Editor> editor;
  if (!editor) {
    editor = bench::MakeBenchEditor();
    bench::FillWindow(*editor);
    bench::AddOffscreen(*editor, 1000000);
    editor->workDir = WorkDir().path;
  }
  return *editor;
}

// One session; returns the longest frame in seconds.
double Session(Editor& editor, Recovery& recovery, bool snapshot, int& snapshotFrames) {
  ScriptedInput input;
  Canvas canvas;
  // An edit, so that the map holds unsaved changes (the same cell each time:
  // the map keeps its size).
  editor.tiles.RemoveAt(0, 0);
  bench::AddTile(editor, 0, 0, static_cast<int>(editor.tiles.Changes()));
  // The first step notes the change; with a snapshot, the next step finds
  // it 30 s old and the snapshot starts.
  recovery.AfterFrame(editor, 0);
  using Clock = std::chrono::steady_clock;
  double longest = 0;
  snapshotFrames = 0;
  for (int frame = 0; frame < kSessionFrames; ++frame) {
    const uint32_t now = snapshot ? Recovery::kIntervalMs + static_cast<uint32_t>(frame) * 17 : 1 + frame % 2;
    const auto start = Clock::now();
    RunFrame(editor, input, canvas);
    recovery.AfterFrame(editor, now);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    longest = std::max(longest, seconds);
    if (recovery.Busy()) ++snapshotFrames;
  }
  if (snapshot && recovery.Busy()) std::fprintf(stderr, "snapshot_bench: the snapshot outlasted the session\n");
  recovery.WaitIdle(editor, 600000);
  // Unsaved changes stay noted between sessions without a snapshot; clear
  // them so that each session starts alike.
  editor.changesOnDisk = MapChanges(editor);
  recovery.AfterFrame(editor, 0);
  return longest;
}

void Frames(benchmark::State& state, bool snapshot) {
  Editor& editor = MillionEditor();
  Recovery recovery(nullptr);
  int snapshotFrames = 0;
  for (auto _ : state) state.SetIterationTime(Session(editor, recovery, snapshot, snapshotFrames));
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
      {"longest frame, 1M entities: while a snapshot is written / without", "snapshot/longest-frame/1M/with-snapshot",
       "snapshot/longest-frame/1M/without", 1.1, true}};
  return bench::RunWithRatios(argc, argv, ratios, "snapshot");
}
