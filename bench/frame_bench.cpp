// Cost of a whole map-view frame as the map grows off-screen (small
// entities, and large floors), with a crafted sector two billion pixels wide
// and tall, and with the piles a hostile file can stack under the window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/edit_modes.h"
#include "editor/frame.h"
#include "platform/canvas.h"
#include "platform/editor_constants.h"
#include "platform/scripted_input.h"
#include "view/map_painter.h"

using namespace kelmar;

namespace {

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

std::string Mode(EditMode mode) { return RowOf(mode).name; }

double ThreadCpuSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One frame is drawn before the timed ones, so they are frames of a running
// editor, not the first after the map was built or the mode changed. With
// `forget`, every frame starts without what earlier frames found about piles,
// as the first frame after a load or an edit at the pile does.
// With a `firstLabel`, the shortest of those frames in the thread's CPU time
// is also recorded against one 60 Hz frame.
void RunFrames(benchmark::State& state, Editor& editor, EditMode mode, bool forget = false,
               const std::string& firstLabel = "") {
  ScriptedInput input;
  Canvas canvas;
  MapPainter painter;
  editor.editMode = mode;
  RunFrame(editor, painter, input, canvas);
  double shortest = 1e9;
  for (auto _ : state) {
    if (forget) painter = MapPainter{};
    const double start = ThreadCpuSeconds();
    RunFrame(editor, painter, input, canvas);
    shortest = std::min(shortest, ThreadCpuSeconds() - start);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
  if (!firstLabel.empty() && shortest < 1e9) {
    // Later repetitions replace the figure: keep the least of them.
    for (const bench::Figure& f : bench::Figures())
      if (f.label == firstLabel) shortest = std::min(shortest, f.value / 1e3);
    bench::RecordFigure(firstLabel, shortest * 1e3, "ms CPU", 1000.0 / 60);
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

// Piles under the window at camera (0, 0), as a file can hold them; each is
// measured against the same map with one entity in place of the pile.
constexpr int64_t kPile = 1000000;
constexpr int kPileX = 160, kPileY = 160;  // a visible cell; things go on the next one

// The last pile asked for is kept, so the cases of one map (its modes, its
// repetitions) share it and only one million-entry map is held at a time.
using BuildEditor = std::function<std::unique_ptr<Editor>()>;
Editor& PileEditor(const std::string& key, const BuildEditor& build) {
  static std::string builtKey;
  static std::unique_ptr<Editor> editor;
  if (!editor || builtKey != key) {
    editor.reset();
    editor = build();
    builtKey = key;
  }
  return *editor;
}

// n floors 0,0,100000,100000, all of one texture: each one's copies cover
// the window.
std::unique_ptr<Editor> FloorPile(int64_t n) {
  auto editor = bench::MakeBenchEditor();
  for (int64_t i = 0; i < n; ++i) bench::AddSector(*editor, 0, 0, 0, 100000, 100000, 0);
  return editor;
}

// How the entries of a pile differ from one another.
struct PileLook {
  const char* name;
  int textures;   // entry i takes texture i % textures
  bool numbered;       // "+id": tiles take ids 1..255 in turn, things flags 0..255 and facings 0..7; else all 0
  bool atRandom = false;  // tiles take their texture and id (0..255) at random instead
};
const PileLook kPileLooks[] = {
    {"1-texture", 1, false},
    {"1-texture+id", 1, true},
    {"8-textures", 8, false},
    {"8-textures+id", 8, true},
};

std::unique_ptr<Editor> TilePile(int64_t n, const PileLook& look) {
  auto editor = bench::MakeBenchEditor(std::max(8, look.textures));
  std::mt19937 random(5);
  for (int64_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    TTile t;
    t.x = kPileX;
    t.y = kPileY;
    t.textureIndex = look.atRandom ? static_cast<int>(random() % static_cast<uint32_t>(look.textures)) : k % look.textures;
    t.texture = bench::TextureOf(*editor, t.textureIndex);
    t.id = look.atRandom ? static_cast<uint8_t>(random()) : look.numbered ? static_cast<uint8_t>(1 + k % 255) : 0;
    editor->tiles.Append(t);
  }
  return editor;
}

std::unique_ptr<Editor> ThingPile(int64_t n, const PileLook& look) {
  auto editor = bench::MakeBenchEditor();
  for (int64_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    TThing t;
    t.x = kPileX + 16;
    t.y = kPileY;
    t.textureIndex = k % look.textures;
    t.texture = bench::TextureOf(*editor, t.textureIndex);
    t.flag = look.numbered ? static_cast<uint8_t>(k) : 0;
    t.angle = look.numbered ? static_cast<uint8_t>(k % 8) : 0;
    editor->things.Append(t);
  }
  return editor;
}

// One floor 0,0,100000,100000 whose texture is `side` pixels square and
// opaque: its quarter-size copies on the 16-pixel pitch overlap side / 64
// deep on each axis.
std::unique_ptr<Editor> WideSector(int side) {
  auto editor = std::make_unique<Editor>();
  StartEditor(*editor, MakeCatalogue({"wide"}, [side](int) { return bench::PatternImage(side, side, 7); }));
  bench::AddSector(*editor, 0, 0, 0, 100000, 100000, 0);
  return editor;
}


// n floors 2048 pixels square of one opaque 2048 x 2048 texture, the i-th at
// (300 - (i % 7) * 16, 200 - (i % 5) * 16): their corner lies in the window,
// so none covers it, and no two neighbours draw alike; only what the newer
// ones leave uncovered of each older one is left to draw.
std::unique_ptr<Editor> OffsetFloors(int64_t n) {
  auto editor = std::make_unique<Editor>();
  StartEditor(*editor, MakeCatalogue({"wide"}, [](int) { return bench::PatternImage(2048, 2048, 7); }));
  for (int64_t i = 0; i < n; ++i) {
    const int x = 300 - static_cast<int>(i % 7) * 16, y = 200 - static_cast<int>(i % 5) * 16;
    bench::AddSector(*editor, 0, x, y, x + 2048, y + 2048, 0);
  }
  return editor;
}

// `n` 2048 x 2048 sectors of class `cls` at half alpha, at the same offsets
// as OffsetFloors but over the whole window: no copy of one draws what a
// copy of another does, and every pixel lies under hundreds of copies.
std::unique_ptr<Editor> TranslucentOffsets(int64_t n, int cls) {
  auto editor = std::make_unique<Editor>();
  StartEditor(*editor, MakeCatalogue({"glass"}, [](int) {
                Image image = bench::PatternImage(2048, 2048, 11);
                for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 128;
                return image;
              }));
  for (int64_t i = 0; i < n; ++i) {
    const int x = -static_cast<int>(i % 7) * 16, y = -static_cast<int>(i % 5) * 16;
    bench::AddSector(*editor, cls, x, y, x + 2048, y + 2048, 0);
  }
  return editor;
}

// "frame/<mode>/<map>" run on PileEditor(map); "<...>/first" with `forget`.
void RegisterPile(const std::string& map, EditMode mode, const BuildEditor& build, bool forget = false) {
  benchmark::RegisterBenchmark(("frame/" + Mode(mode) + "/" + map + (forget ? "/first" : "")).c_str(),
                               [map, mode, build, forget](benchmark::State& s) {
                                 const std::string label =
                                     forget ? "first frame at the pile, " + Mode(mode) + " mode, " + map : "";
                                 RunFrames(s, PileEditor(map, build), mode, forget, label);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
}

void RegisterPiles(std::vector<bench::Ratio>& ratios) {
  const std::string pile = CountName(kPile);
  for (int64_t n : {kPile, int64_t{1}})
    RegisterPile("floor-pile:" + CountName(n), EditMode::kFloors, [n] { return FloorPile(n); });
  ratios.push_back({"frame, floors mode: 1M window-covering floors / one", "frame/floors/floor-pile:" + pile,
                    "frame/floors/floor-pile:1", 1.5});

  // Tiles draw opaque in tiles mode and at alpha 0.3 in floors mode; things
  // draw alike in every mode. Each pile is measured as a frame of the
  // running editor, and as the first one after a load or an edit at the pile.
  for (const PileLook& look : kPileLooks) {
    for (int64_t n : {kPile, int64_t{1}})
      for (EditMode mode : {EditMode::kTiles, EditMode::kFloors})
        for (bool forget : {false, true})
          RegisterPile("tile-pile:" + CountName(n) + "/" + look.name, mode, [n, look] { return TilePile(n, look); },
                       forget);
    for (EditMode mode : {EditMode::kTiles, EditMode::kFloors})
      for (const std::string first : {"", "/first"})
        ratios.push_back({"frame, " + Mode(mode) + " mode: 1M tiles on a cell / 1 (" + look.name + first + ")",
                          "frame/" + Mode(mode) + "/tile-pile:" + pile + "/" + look.name + first,
                          "frame/" + Mode(mode) + "/tile-pile:1/" + look.name + first, 1.5});
  }
  // First frames in floors mode only. The longest period the repeat finder
  // follows is 4,096 draws; 16 textures with ids 1..255 in turn repeat
  // every 4,080. Textures and numbers at random: no run of blocks; the cell
  // settles within the newest few dozen, the older tiles count by their
  // numbers.
  const PileLook floorsFirstOnly[] = {{"16-textures+id", 16, true}, {"8-textures+id-at-random", 8, true, true}};
  for (const PileLook& look : floorsFirstOnly) {
    const std::string name = look.name;
    for (int64_t n : {kPile, int64_t{1}})
      RegisterPile("tile-pile:" + CountName(n) + "/" + name, EditMode::kFloors, [n, look] { return TilePile(n, look); },
                   true);
    ratios.push_back({"frame, floors mode: 1M tiles on a cell / 1 (" + name + "/first)",
                      "frame/floors/tile-pile:" + pile + "/" + name + "/first",
                      "frame/floors/tile-pile:1/" + name + "/first", 1.5});
  }
  for (const PileLook& look : {kPileLooks[0], kPileLooks[3]}) {
    const std::string name = look.name;
    for (int64_t n : {kPile, int64_t{1}})
      for (bool forget : {false, true})
        RegisterPile("thing-pile:" + CountName(n) + "/" + name, EditMode::kTiles, [n, look] { return ThingPile(n, look); },
                     forget);
    for (const std::string first : {"", "/first"})
      ratios.push_back({"frame, tiles mode: 1M things on a cell / 1 (" + name + first + ")",
                        "frame/tiles/thing-pile:" + pile + "/" + name + first,
                        "frame/tiles/thing-pile:1/" + name + first, 1.5});
  }

  for (int side : {2048, 64})
    RegisterPile("wide-sector/texture:" + std::to_string(side), EditMode::kFloors, [side] { return WideSector(side); });
  ratios.push_back({"frame, floors mode: wide floor, 2048 x 2048 texture / 64 x 64",
                    "frame/floors/wide-sector/texture:2048", "frame/floors/wide-sector/texture:64", 2.0});

  for (int64_t n : {int64_t{100000}, int64_t{35}})
    RegisterPile("offset-floors:" + CountName(n), EditMode::kFloors, [n] { return OffsetFloors(n); });
  ratios.push_back({"frame, floors mode: 100k opaque floors at 35 offsets / the newest 35",
                    "frame/floors/offset-floors:100k", "frame/floors/offset-floors:35", 0});

  // Translucent offset piles, each frame and the first after a load, against
  // a frame of the same mode over an empty map.
  for (bool forget : {false, true}) {
    RegisterPile("translucent-offsets:35", EditMode::kCeilings, [] { return TranslucentOffsets(35, 1); }, forget);
    RegisterPile("translucent-offsets:100k", EditMode::kFloors, [] { return TranslucentOffsets(100000, 0); }, forget);
  }
  for (EditMode mode : {EditMode::kCeilings, EditMode::kFloors})
    RegisterPile("empty", mode, [] { return TranslucentOffsets(0, 0); });
  for (const std::string first : {"", "/first"}) {
    ratios.push_back({"frame, ceilings mode: 35 translucent ceilings at offsets / empty map" + first,
                      "frame/ceilings/translucent-offsets:35" + first, "frame/ceilings/empty", 0});
    ratios.push_back({"frame, floors mode: 100k translucent floors at offsets / empty map" + first,
                      "frame/floors/translucent-offsets:100k" + first, "frame/floors/empty", 0});
  }
}

void Register() {
  for (const EditModeRow& row : EditModes())
    for (int64_t n : kOffscreen)
      benchmark::RegisterBenchmark(("frame/" + std::string(row.name) + "/offscreen:" + CountName(n)).c_str(),
                                   [mode = row.mode, n](benchmark::State& s) { RunFrames(s, FilledEditor(n), mode); })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("frame/floors/normal-window-of-floors",
                               [](benchmark::State& s) { RunFrames(s, NormalFloorsEditor(), EditMode::kFloors); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("frame/floors/large-offscreen:1M",
                               [](benchmark::State& s) { RunFrames(s, LargeOffscreenEditor(), EditMode::kFloors); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("frame/floors/crafted-2e9-sector",
                               [](benchmark::State& s) { RunFrames(s, CraftedEditor(), EditMode::kFloors); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  std::vector<bench::Ratio> ratios;
  for (const EditModeRow& row : EditModes()) {
    const std::string base = "frame/" + std::string(row.name) + "/offscreen:";
    ratios.push_back({"frame, " + std::string(row.name) + " mode: 1M off-screen / none", base + "1M", base + "0", 1.2});
    ratios.push_back({"frame, " + std::string(row.name) + " mode: 10k off-screen / none", base + "10k", base + "0", 1.2});
  }
  ratios.push_back({"frame, floors mode: 1M large floors off-screen / none", "frame/floors/large-offscreen:1M",
                    "frame/floors/offscreen:0", 1.2});
  ratios.push_back({"frame, crafted 2e9-pixel sector / window of one-cell floors", "frame/floors/crafted-2e9-sector",
                    "frame/floors/normal-window-of-floors", 1.5});
  RegisterPiles(ratios);
  return bench::RunWithRatios(argc, argv, ratios, "frame");
}
