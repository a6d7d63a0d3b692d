// One tool step (paint, erase, pick) on a map of a million entities against
// the same step on a map of a thousand. The cursor jumps across the whole
// map from step to step, so the large map gets no help from the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tools/sector_tool.h"
#include "tools/thing_tool.h"
#include "tools/tile_tool.h"

namespace {

enum class Kind { kTiles, kFloors, kThings };
enum class Action { kPaint, kErase, kPick };

// Cell i of an n-cell square region, one entity per cell.
struct Region {
  int64_t n;
  int64_t side;
  explicit Region(int64_t count) : n(count), side(1) {
    while (side * side < n) ++side;
  }
  int X(int64_t i) const { return static_cast<int>(i % side) * 16; }
  int Y(int64_t i) const { return static_cast<int>(i / side) * 16; }
};

void Populate(Editor& e, Kind kind, const Region& region) {
  for (int64_t i = 0; i < region.n; ++i) {
    const int x = region.X(i), y = region.Y(i), k = static_cast<int>(i);
    if (kind == Kind::kTiles) bench::AddTile(e, x, y, k);
    if (kind == Kind::kFloors) bench::AddSector(e, 0, x, y, x + 16, y + 16, k);
    if (kind == Kind::kThings) bench::AddThing(e, x, y, k);
  }
}

size_t CountOf(const Editor& e, Kind kind) {
  return kind == Kind::kTiles ? e.tiles.Count() : kind == Kind::kFloors ? e.sectors.Count() : e.things.Count();
}

void ToolStep(benchmark::State& state, Kind kind, Action action, int64_t n) {
  auto editor = bench::MakeBenchEditor();
  Editor& e = *editor;
  const Region region(n);
  Populate(e, kind, region);
  e.editMode = kind == Kind::kTiles ? kModeTiles : kind == Kind::kFloors ? kModeFloors : kModeThings;

  ScriptedInput input;
  // Held buttons for the tile and sector tools; the thing tool and the tile
  // pick act on clicks, queued before every step.
  const bool clicks = kind == Kind::kThings || (kind == Kind::kTiles && action == Action::kPick);
  if (action == Action::kErase) input.QueueKeyDown(kKeyLeftShift);
  const int button = action == Action::kPick ? kMouseRight : kMouseLeft;
  if (!clicks) input.QueueButtonDown(button);

  // A stride prime to n visits every cell once per n steps, far apart.
  const int64_t stride = 7919;
  int64_t step = 0;
  for (auto _ : state) {
    const int64_t cell = (step * stride) % n;
    if (++step % n == 0 && action == Action::kErase) {
      state.PauseTiming();
      Populate(e, kind, region);  // everything was erased: start over
      state.ResumeTiming();
    }
    // The pointer stays at (0, 0): the camera puts the cell under it.
    e.cameraX = e.cursorX = region.X(cell);
    e.cameraY = e.cursorY = region.Y(cell);
    if (clicks) input.QueueButtonClick(button);
    switch (kind) {
      case Kind::kTiles: TileToolStep(e, input); break;
      case Kind::kFloors: SectorToolStep(e, input); break;
      case Kind::kThings: ThingToolStep(e, input); break;
    }
  }
  benchmark::DoNotOptimize(CountOf(e, kind));
}

const char* const kKindNames[] = {"tiles", "floors", "things"};
const char* const kActionNames[] = {"paint", "erase", "pick"};

std::string Name(int kind, int action, int64_t n) {
  return std::string("tool/") + kKindNames[kind] + "/" + kActionNames[action] + "/" + (n >= 1000000 ? "1M" : "1k");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (int kind = 0; kind < 3; ++kind)
    for (int action = 0; action < 3; ++action) {
      for (int64_t n : {int64_t{1000}, int64_t{1000000}})
        benchmark::RegisterBenchmark(Name(kind, action, n).c_str(),
                                     [kind, action, n](benchmark::State& s) {
                                       ToolStep(s, static_cast<Kind>(kind), static_cast<Action>(action), n);
                                     })
            ->Repetitions(bench::kRepetitions);
      ratios.push_back({std::string("tool step, ") + kKindNames[kind] + " " + kActionNames[action] + ": 1M / 1k",
                        Name(kind, action, 1000000), Name(kind, action, 1000), 1.2});
    }
  return bench::RunWithRatios(argc, argv, ratios, "tool step");
}
