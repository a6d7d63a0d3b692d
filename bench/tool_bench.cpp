// One tool step (paint, erase, pick) on a map of a million entities against
// one whole frame of the editor: a step must stay a sliver of a frame. The
// cursor jumps across the whole map from step to step, so the large map gets
// no help from the cache. Sector steps are also measured with a million
// large floors off-screen, against none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/frame.h"
#include "platform/canvas.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tools/sector_rules.h"
#include "tools/sector_tool.h"
#include "tools/thing_tool.h"
#include "tools/tile_tool.h"

using namespace kelmar;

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

void ToolStep(benchmark::State& state, Kind kind, Action action, int64_t n, int64_t stride,
              int64_t largeOffscreen = 0) {
  auto editor = bench::MakeBenchEditor();
  Editor& e = *editor;
  const Region region(n);
  Populate(e, kind, region);
  if (largeOffscreen == 0)
    bench::RecordFigure(std::string("lists and indexes of the map, ") + (kind == Kind::kTiles    ? "tiles"
                                                                           : kind == Kind::kFloors ? "floors"
                                                                                                   : "things") +
                            ", " + std::to_string(n) + " entities",
                        static_cast<double>(e.tiles.MemoryBytes() + e.sectors.MemoryBytes() + e.things.MemoryBytes()) /
                            1e6,
                        "MB");
  bench::AddLargeOffscreen(e, largeOffscreen);
  e.editMode = kind == Kind::kTiles ? EditMode::kTiles : kind == Kind::kFloors ? EditMode::kFloors : EditMode::kThings;

  ScriptedInput input;
  // Held buttons for the tile and sector tools; the thing tool and the tile
  // pick act on clicks, queued before every step.
  const bool clicks = kind == Kind::kThings || (kind == Kind::kTiles && action == Action::kPick);
  if (action == Action::kErase) input.QueueKeyDown(kKeyLeftShift);
  const int button = action == Action::kPick ? kMouseRight : kMouseLeft;
  if (!clicks) input.QueueButtonDown(button);

  // Stride 1 drags the cursor along the rows, one cell a step, as a held
  // button does; a stride prime to n makes it jump all over the map. Both
  // visit every cell once per n steps.
  int64_t step = 0;
  auto oneStep = [&] {
    const int64_t cell = (step * stride) % n;
    // The pointer stays at (0, 0): the camera puts the cell under it.
    e.cameraX = e.cursorX = region.X(cell);
    e.cameraY = e.cursorY = region.Y(cell);
    if (clicks) input.QueueButtonClick(button);
    switch (kind) {
      case Kind::kTiles: TileToolStep(e, input); break;
      case Kind::kFloors: SectorToolStep(e, input, kFloorClass); break;
      case Kind::kThings: ThingToolStep(e, input); break;
    }
    ++step;
  };
  // Painting leaves a dead slot per step until the list compacts, after
  // n + 1 steps: run one such round untimed, so the lists have grown to the
  // size they keep while painting goes on, as in a long session. The timed
  // steps are whole rounds (see main), so they carry their exact share of
  // compactions.
  if (action == Action::kPaint)
    for (int64_t i = 0; i <= n; ++i) oneStep();
  for (auto _ : state) {
    if (action == Action::kErase && step % n == 0 && step > 0) {
      state.PauseTiming();
      Populate(e, kind, region);  // everything was erased: start over
      state.ResumeTiming();
    }
    oneStep();
  }
  benchmark::DoNotOptimize(CountOf(e, kind));
}

const char* const kKindNames[] = {"tiles", "floors", "things"};
const char* const kActionNames[] = {"paint", "erase", "pick"};

// Whole rounds of n + 1 steps, about a million steps in all (fewer when the
// cursor jumps, which is slow).
int64_t Rounds(int64_t n, bool path) { return std::max<int64_t>(1, (path ? 1000000 : 300000) / n); }

std::string SizeName(int64_t n) { return n >= 1000000 ? "1M" : n >= 100000 ? "100k" : "1k"; }

std::string Name(int kind, int action, int64_t n, bool path) {
  return std::string("tool/") + kKindNames[kind] + "/" + kActionNames[action] + "/" + SizeName(n) +
         (path ? "/dragged" : "/scattered");
}

// What a tool step costs without an index: one pass over a million tiles
// comparing positions, as erase, paint and pick each made.
void WalkEveryTile(benchmark::State& state) {
  std::vector<TTile> tiles(1000000);
  const Region region(static_cast<int64_t>(tiles.size()));
  for (size_t i = 0; i < tiles.size(); ++i) tiles[i].x = region.X(static_cast<int64_t>(i)), tiles[i].y = region.Y(static_cast<int64_t>(i));
  int64_t step = 0;
  for (auto _ : state) {
    const int x = region.X(step % region.n), y = region.Y(step % region.n);
    const TTile* last = nullptr;
    for (const TTile& t : tiles)
      if (t.x == x && t.y == y) last = &t;
    benchmark::DoNotOptimize(last);
    ++step;
  }
}

// One read that waits for the one before, at a random place in a buffer of
// `bytes`: what a step pays for each cache line it finds in neither cache,
// its page's translation included. A 100k map's lists and indexes (a few
// MB) fit the last-level cache of most machines; a 1M map's do not.
void MemoryRead(benchmark::State& state, size_t bytes) {
  std::vector<uint32_t> next(bytes / sizeof(uint32_t));
  std::iota(next.begin(), next.end(), 0u);
  // One cycle through every element (Sattolo), so no read can be foreseen.
  std::mt19937_64 random(7);
  for (size_t i = next.size() - 1; i > 0; --i)
    std::swap(next[i], next[std::uniform_int_distribution<size_t>(0, i - 1)(random)]);
  uint32_t at = 0;
  for (auto _ : state) {
    at = next[at];
    benchmark::DoNotOptimize(at);
  }
}

// One whole frame of a window full of every kind of entity: the yardstick
// for a tool step.
void WholeFrame(benchmark::State& state) {
  auto editor = bench::MakeBenchEditor();
  bench::FillWindow(*editor);
  ScriptedInput input;
  Canvas canvas;
  for (auto _ : state) {
    RunFrame(*editor, input, canvas);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  auto add = [](int kind, int action, int64_t n, bool path) {
    benchmark::RegisterBenchmark(Name(kind, action, n, path).c_str(),
                                 [kind, action, n, path](benchmark::State& s) {
                                   ToolStep(s, static_cast<Kind>(kind), static_cast<Action>(action), n,
                                            path ? 1 : 7919);
                                 })
        ->Iterations(Rounds(n, path) * (n + 1))
        ->Repetitions(bench::kRepetitions);
  };
  for (int kind = 0; kind < 3; ++kind)
    for (int action = 0; action < 3; ++action) {
      const std::string what = std::string("tool step, ") + kKindNames[kind] + " " + kActionNames[action];
      for (int64_t n : {int64_t{1000}, int64_t{100000}, int64_t{1000000}}) add(kind, action, n, true);
      add(kind, action, 1000, false);
      add(kind, action, 1000000, false);
      ratios.push_back({what + ", scattered, 1M / one frame", Name(kind, action, 1000000, false), "tool/one-frame",
                        0.001});
      ratios.push_back({what + ", dragged: 1M / 100k", Name(kind, action, 1000000, true),
                        Name(kind, action, 100000, true), 1.2});
    }
  benchmark::RegisterBenchmark("tool/one-frame", WholeFrame)->Repetitions(bench::kRepetitions);
  // Sector steps with a million large floors off-screen, against none.
  for (int action = 0; action < 3; ++action) {
    const std::string base = std::string("tool/floors/") + kActionNames[action] + "/1k/scattered";
    benchmark::RegisterBenchmark((base + "/large-offscreen:1M").c_str(), [action](benchmark::State& s) {
      ToolStep(s, Kind::kFloors, static_cast<Action>(action), 1000, 7919, 1000000);
    })->Iterations(Rounds(1000, false) * 1001)->Repetitions(bench::kRepetitions);
    ratios.push_back({std::string("tool step, floors ") + kActionNames[action] + ": 1M large off-screen / none",
                      base + "/large-offscreen:1M", base, 1.2});
  }
  for (const size_t mb : {size_t{8}, size_t{64}})
    benchmark::RegisterBenchmark(("tool/one-random-read/" + std::to_string(mb) + "MB").c_str(),
                                 [mb](benchmark::State& s) { MemoryRead(s, mb << 20); })
        ->Iterations(4000000)
        ->Repetitions(bench::kRepetitions);
  ratios.push_back({"for scale: one random read in 64 MB / in 8 MB", "tool/one-random-read/64MB",
                    "tool/one-random-read/8MB", 0});
  // The dragged step of a 1M map counted in reads from main memory: the
  // cost that grows with the map is where its memory is, not its work, and
  // a step may pay a few such reads (a sector step probes 25 cells).
  for (int kind = 0; kind < 3; ++kind)
    for (int action = 0; action < 3; ++action)
      ratios.push_back({std::string("tool step, ") + kKindNames[kind] + " " + kActionNames[action] +
                            ", dragged, 1M / one random read in 64 MB",
                        Name(kind, action, 1000000, true), "tool/one-random-read/64MB", 3});
  benchmark::RegisterBenchmark("tool/walk-every-tile/1M", WalkEveryTile)->Repetitions(bench::kRepetitions);
  ratios.push_back({"for scale: a walk over 1M tiles / tiles pick, dragged, 1M", "tool/walk-every-tile/1M",
                    Name(0, 2, 1000000, true), 0});
  return bench::RunWithRatios(argc, argv, ratios, "tool step");
}
