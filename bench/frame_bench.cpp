// Cost of a whole map-view frame as the map grows off-screen (small
// entities, and large floors), and with a
// crafted sector two billion pixels wide and tall.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/frame.h"
#include "platform/canvas.h"
#include "platform/scripted_input.h"

using namespace kelmar;

namespace {

const char* const kModeNames[] = {"tiles", "ceilings", "floors", "things"};
const int64_t kOffscreen[] = {0, 10000, 1000000};

std::string CountName(int64_t n) { return n >= 1000000 ? std::to_string(n / 1000000) + "M" : n >= 1000 ? std::to_string(n / 1000) + "k" : std::to_string(n); }

// Built once per size and shared by the modes.
Editor& FilledEditor(int64_t offscreen) {
  static std::map<int64_t, std::unique_ptr<Editor>> editors;
  auto& slot = editors[offscreen];
  if (!slot) {
    slot = bench::MakeBenchEditor();
    bench::FillWindow(*slot);
    bench::AddOffscreen(*slot, offscreen);
  }
  return *slot;
}

void RunFrames(benchmark::State& state, Editor& editor, int mode) {
  ScriptedInput input;
  Canvas canvas;
  editor.editMode = mode;
  for (auto _ : state) {
    RunFrame(editor, input, canvas);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}

// The window covered by one-cell floors, the way the sector tool makes them.
Editor& NormalFloorsEditor() {
  static std::unique_ptr<Editor> editor;
  if (!editor) {
    editor = bench::MakeBenchEditor();
    for (int r = 0; r < bench::kWindowRows; ++r)
      for (int c = 0; c < bench::kWindowColumns; ++c)
        bench::AddSector(*editor, 0, c * 16, r * 16, c * 16 + 16, r * 16 + 16, r + c);
  }
  return *editor;
}

// The window as FilledEditor(0) shows it, with a million large floors
// off-screen.
Editor& LargeOffscreenEditor() {
  static std::unique_ptr<Editor> editor;
  if (!editor) {
    editor = bench::MakeBenchEditor();
    bench::FillWindow(*editor);
    bench::AddLargeOffscreen(*editor, 1000000);
  }
  return *editor;
}

// One floor from -10^9 to 10^9 both ways: 125 million columns and rows.
Editor& CraftedEditor() {
  static std::unique_ptr<Editor> editor;
  if (!editor) {
    editor = bench::MakeBenchEditor();
    bench::AddSector(*editor, 0, -1000000000, -1000000000, 1000000000, 1000000000, 1);
  }
  return *editor;
}

void Register() {
  for (int mode = 0; mode < 4; ++mode)
    for (int64_t n : kOffscreen)
      benchmark::RegisterBenchmark(("frame/" + std::string(kModeNames[mode]) + "/offscreen:" + CountName(n)).c_str(),
                                   [mode, n](benchmark::State& s) { RunFrames(s, FilledEditor(n), mode); })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("frame/floors/normal-window-of-floors",
                               [](benchmark::State& s) { RunFrames(s, NormalFloorsEditor(), 2); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("frame/floors/large-offscreen:1M",
                               [](benchmark::State& s) { RunFrames(s, LargeOffscreenEditor(), 2); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("frame/floors/crafted-2e9-sector",
                               [](benchmark::State& s) { RunFrames(s, CraftedEditor(), 2); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  std::vector<bench::Ratio> ratios;
  for (int mode = 0; mode < 4; ++mode) {
    const std::string base = "frame/" + std::string(kModeNames[mode]) + "/offscreen:";
    ratios.push_back({"frame, " + std::string(kModeNames[mode]) + " mode: 1M off-screen / none", base + "1M", base + "0", 1.2});
    ratios.push_back({"frame, " + std::string(kModeNames[mode]) + " mode: 10k off-screen / none", base + "10k", base + "0", 1.2});
  }
  ratios.push_back({"frame, floors mode: 1M large floors off-screen / none", "frame/floors/large-offscreen:1M",
                    "frame/floors/offscreen:0", 1.2});
  ratios.push_back({"frame, crafted 2e9-pixel sector / window of one-cell floors", "frame/floors/crafted-2e9-sector",
                    "frame/floors/normal-window-of-floors", 1.5});
  return bench::RunWithRatios(argc, argv, ratios, "frame");
}
