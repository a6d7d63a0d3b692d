// Random input, frame after frame, through the whole editor: every key it
// reads, both buttons, the pointer anywhere (far outside the window too),
// focus changes, close requests, the palette, saves and loads of real files.
// After every frame the state must still make sense, no save may lose the map
// and live memory must stop growing once the map does.
//
// The short run is part of the normal suite. The long one is run by
// `./dev soak [FRAMES]`, which sets KELMAR_SOAK_FRAMES; KELMAR_SOAK_SEED
// replays a run.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/edit_modes.h"
#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "platform/canvas.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tests/support/test_editor.h"
#include "view/map_painter.h"

using namespace kelmar;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMAR_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELMAR_SOAK_ASAN 1
#endif
#ifdef KELMAR_SOAK_ASAN
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fs = std::filesystem;

namespace {

// Heap bytes in use right now (freed memory not counted).
size_t LiveHeapBytes() {
#ifdef KELMAR_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Sends standard error to a file while a soak runs: every failed load of a
// missing map says so in a line, and there are thousands.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      ::dup2(::fileno(f), 2);
      std::fclose(f);
    }
  }
  ~StderrToFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

using Cell = std::pair<int, int>;
struct CellHash {
  size_t operator()(const Cell& c) const {
    return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(c.first)) << 32) |
                                 static_cast<uint32_t>(c.second));
  }
};
using CellCounts = std::unordered_map<Cell, int, CellHash>;

template <class T>
CellCounts CountCells(const MapList<T>& list) {
  CellCounts counts;
  list.ForEach([&](const T& e) { ++counts[{e.x, e.y}]; });
  return counts;
}

// Every key the editor reads, Escape and Right Shift included, with weights:
// mode keys flush the buttons and map name keys scatter the saves, so they
// come less often. O and U are queued on their own, since each touches the disk.
// The mode keys come from the modes' table, first and in its order.
struct WeightedKey {
  int key;
  int weight;
};
const std::vector<WeightedKey> kKeys = [] {
  std::vector<WeightedKey> keys;
  for (const EditModeRow& row : EditModes()) keys.push_back({row.key, 2});
  for (const WeightedKey& k : std::initializer_list<WeightedKey>{
           {kKeyM, 1}, {kKeyN, 1}, {kKeyComma, 1}, {kKeyPeriod, 1}, {kKeyTab, 3}, {kKeyD, 5}, {kKeyA, 5}, {kKeyW, 5},
           {kKeyS, 5}, {kKeyLeftShift, 4}, {kKeyRightShift, 1}, {kKeyR, 1}, {kKeyF, 2}, {kKeyG, 2}, {kKeyZ, 2},
           {kKeyX, 2}, {kKeyLeft, 2}, {kKeyRight, 2}, {kKeyEscape, 1}})
    keys.push_back(k);
  return keys;
}();
constexpr int kMapNameKeys[] = {kKeyM, kKeyN, kKeyComma, kKeyPeriod};

struct SoakOptions {
  uint64_t seed = 1;
  int frames = 1000;
  std::vector<std::string> textures;  // empty: an empty catalogue
  // The last quarter keeps the camera home and the map name fixed, so the
  // map stops growing and live memory must level off.
  bool checkMemory = true;
};

struct SoakFigures {
  int frames = 0;
  int saves = 0;        // saves checked byte for byte
  int loads = 0;        // loads checked against the file
  int failedLoads = 0;  // loads of a missing map: the map was kept
  int closeRequests = 0;
  int escapes = 0;
  size_t peakEntities = 0;
  size_t heapAtLevel = 0;  // live heap when the confined phase settled
  size_t heapAtEnd = 0;
  size_t residentAtEnd = 0;
  double seconds = 0;
};

class Soak {
 public:
  explicit Soak(const SoakOptions& options)
      : options_(options), editor_(MakeTestEditor(options.textures)), random_(options.seed) {
    editor_.workDir = dir_.path();
    fs::create_directory(dir_ / "maps");
    PlantMaps();
  }

  SoakFigures Run() {
    const auto start = std::chrono::steady_clock::now();
    StderrToFile quiet(dir_ / "stderr.log");
    const int confinedFrom = options_.checkMemory ? options_.frames - options_.frames / 4 : options_.frames;
    const int levelAt = confinedFrom + options_.frames / 16;
    ResetBaseline();
    for (int frame = 0; frame < options_.frames && !::testing::Test::HasFatalFailure(); ++frame) {
      confined_ = frame >= confinedFrom;
      if (frame == confinedFrom) {
        for (int key : {kKeyD, kKeyA, kKeyW, kKeyS}) input_.QueueKeyUp(key);
        input_.QueueKeyPress(kKeyR);
      }
      if (frame == levelAt) figures_.heapAtLevel = LiveHeapBytes();
      Step(frame);
    }
    figures_.frames = options_.frames;
    figures_.heapAtEnd = LiveHeapBytes();
    figures_.residentAtEnd = ResidentBytes();
    figures_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return figures_;
  }

 private:
  // Files a user might have lying about: duplicates in a cell, unknown names,
  // a count far beyond the data, bytes that are no map at all.
  void PlantMaps() {
    WriteFileText(dir_ / "maps/E1M1.qm",
                  "TILES\r\n3\r\n0,0,0,brick,1,2\r\n0,0,0,moss,3,4\r\n16,0,0,nosuch,0,0\r\n"
                  "SECTORS\r\n1\r\n0,0,-64,9000000,7,moss\r\nTHINGS\r\n2\r\n32,32,1,lamp,9\r\n32,32,1,lamp\r\n");
    WriteFileText(dir_ / "maps/E1M2.qm", "TILES\n2000000000\n1,2,3\n");
    std::string noise;
    std::mt19937 bytes(7);
    for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>(bytes()));
    WriteFileText(dir_ / "maps/E1M0.qm", noise);
    WriteFileText(dir_ / "maps/E0M1.qm", "");
    for (const auto& entry : fs::directory_iterator(dir_ / "maps"))
      known_[entry.path().string()] = ReadFileText(entry.path().string());
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

  int RandomKey() {
    int total = 0;
    for (const WeightedKey& k : kKeys) total += k.weight;
    for (;;) {
      int pick = Uniform(0, total - 1);
      int key = kKeys[0].key;
      for (const WeightedKey& k : kKeys) {
        if (pick < k.weight) {
          key = k.key;
          break;
        }
        pick -= k.weight;
      }
      if (!confined_) return key;
      if (key == kKeyD || key == kKeyA || key == kKeyW || key == kKeyS) continue;
      bool nameKey = false;
      for (int k : kMapNameKeys) nameKey |= key == k;
      if (!nameKey) return key;
    }
  }

  void QueuePointer() {
    if (!confined_ && Chance(0.06)) {
      // Far outside, on one side or both; followed only while a button is down.
      const int far = 1000000;
      const int x = Chance(0.5) ? Uniform(-far, far) : Uniform(-20, Canvas::kWidth + 20);
      const int y = Chance(0.5) ? Uniform(-far, far) : Uniform(-20, Canvas::kHeight + 20);
      input_.QueuePointer(x, y);
    } else {
      input_.QueuePointer(Uniform(0, Canvas::kWidth - 1), Uniform(0, Canvas::kHeight - 1));
    }
  }

  // Random events for one frame; returns which of O and U went in.
  std::pair<bool, bool> QueueRandomEvents() {
    bool o = false, u = false;
    const int count = Chance(0.4) ? 0 : Uniform(1, 4);
    for (int i = 0; i < count; ++i) {
      const int kind = Uniform(0, 99);
      if (kind < 24) input_.QueueKeyPress(RandomKey());
      else if (kind < 36) input_.QueueKeyDown(RandomKey());
      else if (kind < 50) input_.QueueKeyUp(RandomKey());
      else if (kind < 60) input_.QueueButtonDown(Uniform(1, 2));
      else if (kind < 66) input_.QueueButtonUp(Uniform(1, 2));
      else if (kind < 72) input_.QueueButtonClick(Uniform(1, 2));
      else if (kind < 96) QueuePointer();
      else if (kind < 97) input_.QueueFocusChange();
      else if (kind < 98 && Chance(0.2)) input_.QueueCloseRequest();
      else if (kind < 99 && Chance(0.15)) { input_.QueueKeyPress(kKeyO); o = true; }
      else if (Chance(0.15)) { input_.QueueKeyPress(kKeyU); u = true; }
    }
    return {o, u};
  }

  std::string Path() const { return dir_ / MapFileName(editor_.episodeNumber, editor_.mapNumber); }

  // What LoadMap must make of `bytes`, read by an editor with the same names.
  std::string Expected(const std::string& bytes) const {
    Editor reader = MakeTestEditor(options_.textures);
    ReadMapBytes(reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return SerializeMap(reader);
  }

  void Frame() {
    // The main loop's own checks come first, before every frame. A close
    // request or Escape would end the program there; the soak notes it and
    // carries on with the same state.
    if (input_.TakeCloseRequest()) ++figures_.closeRequests;
    else if (input_.KeyHeld(kKeyEscape)) ++figures_.escapes;
    const bool mapView = editor_.paletteOpen == 0;
    RunFrame(editor_, painter_, input_, canvas_);
    if (mapView) visited_.insert({editor_.cursorX, editor_.cursorY});
  }

  void Step(int frame) {
    // Every so often a save or a load whose outcome is certain: a focus
    // change has just flushed every key and button, so nothing else acts.
    // A load follows each save a little later, often under the same name.
    if (frame % 397 == 200 || frame % 397 == 300) {
      CheckedSaveOrLoad(/*save=*/frame % 397 == 200);
      return;
    }
    const auto [o, u] = QueueRandomEvents();
    Frame();
    CheckState();
    if (o) CheckRandomSave();
    // A U press may be read now or, after an O in the same frame, next frame.
    if (u || uPending_) ResetBaseline();
    uPending_ = u && o;
    CheckCounts();
  }

  void CheckedSaveOrLoad(bool save) {
    input_.QueueFocusChange();
    input_.QueueKeyPress(save ? kKeyO : kKeyU);
    uPending_ = false;
    const std::string path = Path();
    const std::string before = SerializeMap(editor_);
    const bool existed = fs::is_regular_file(path);
    const std::string file = ReadFileText(path);
    Frame();
    CheckState();
    ASSERT_EQ(Path(), path) << "nothing but O or U may act in this frame";
    if (save) {
      ASSERT_EQ(SerializeMap(editor_), before);
      ASSERT_EQ(ReadFileText(path), before) << "the save must hold exactly the map: " << path;
      known_[path] = before;
      ++figures_.saves;
    } else if (existed) {
      ASSERT_EQ(SerializeMap(editor_), Expected(file)) << "the load must give what the file says: " << path;
      ++figures_.loads;
      ResetBaseline();
    } else {
      ASSERT_EQ(SerializeMap(editor_), before) << "a failed load must keep the map";
      ++figures_.failedLoads;
    }
    CheckCounts();
  }

  // A save among random events may have been flushed away by a mode key or
  // Tab; either way the file holds a whole map: the new one or the old one.
  void CheckRandomSave() {
    const std::string path = Path();
    const std::string now = ReadFileText(path);
    if (now != SerializeMap(editor_)) {
      ASSERT_EQ(now, known_[path]) << "a save left neither the new nor the old map: " << path;
    }
    known_[path] = now;
  }

  // Invariants of the state, whatever the input.
  void CheckState() {
    const Editor& e = editor_;
    ASSERT_NE(FindRow(e.editMode), nullptr) << "a mode with no row: " << static_cast<int>(e.editMode);
    ASSERT_TRUE(e.paletteOpen == 0 || e.paletteOpen == 1);
    ASSERT_GE(e.paletteScroll, 0);
    ASSERT_LE(e.thingAngle, 7);
    ASSERT_TRUE(e.scrollSpeed == 6 || e.scrollSpeed == 12);
    ASSERT_EQ(e.cameraX % 6, 0);
    ASSERT_EQ(e.cameraY % 6, 0);
    ASSERT_TRUE(ValidTexture(e.currentTextureIndex, e.currentTexture)) << e.currentTextureIndex;
    ASSERT_TRUE(ValidTexture(e.brushTile.textureIndex, e.brushTile.texture)) << e.brushTile.textureIndex;
    bool valid = true;
    e.tiles.ForEach([&](const TTile& t) { valid &= ValidTexture(t.textureIndex, t.texture); });
    e.sectors.ForEach([&](const TSector& s) { valid &= ValidTexture(s.textureIndex, s.texture); });
    e.things.ForEach([&](const TThing& t) { valid &= ValidTexture(t.textureIndex, t.texture); });
    ASSERT_TRUE(valid) << "an entity with a texture index and image that do not match";
  }

  // Index within the catalogue and the very image at that index; with an
  // empty catalogue, index 0 and no image.
  bool ValidTexture(int index, const Image* texture) const {
    if (editor_.catalogue.textureImages.empty()) return index == 0 && texture == nullptr;
    return index >= 0 && static_cast<size_t>(index) < editor_.catalogue.textureImages.size() &&
           texture == editor_.catalogue.textureImages[static_cast<size_t>(index)].get();
  }

  // The map after a load is the baseline: what the tools add is bounded by
  // the cells the cursor has visited since, and no tool makes a second tile
  // or thing in a cell (a map file may hold several; the tools never add one).
  void ResetBaseline() {
    loadedTiles_ = CountCells(editor_.tiles);
    loadedThings_ = CountCells(editor_.things);
    loadedSectorCount_ = editor_.sectors.Count();
    visited_.clear();
  }

  void CheckCounts() {
    const size_t visited = visited_.size();
    ASSERT_LE(editor_.tiles.Count(), TotalOf(loadedTiles_) + visited);
    ASSERT_LE(editor_.things.Count(), TotalOf(loadedThings_) + visited);
    ASSERT_LE(editor_.sectors.Count(), loadedSectorCount_ + 2 * visited);
    figures_.peakEntities =
        std::max(figures_.peakEntities, editor_.tiles.Count() + editor_.things.Count() + editor_.sectors.Count());
    ASSERT_TRUE(AtMostOnePerCell(CountCells(editor_.tiles), loadedTiles_)) << "two tiles in a painted cell";
    ASSERT_TRUE(AtMostOnePerCell(CountCells(editor_.things), loadedThings_)) << "two things in a placed cell";
  }

  static size_t TotalOf(const CellCounts& counts) {
    size_t total = 0;
    for (const auto& [cell, n] : counts) total += static_cast<size_t>(n);
    return total;
  }

  static bool AtMostOnePerCell(const CellCounts& now, const CellCounts& loaded) {
    for (const auto& [cell, n] : now) {
      if (n <= 1) continue;
      const auto it = loaded.find(cell);
      if (it == loaded.end() || n > it->second) return false;
    }
    return true;
  }

  SoakOptions options_;
  TempDir dir_;
  Editor editor_;
  ScriptedInput input_;
  Canvas canvas_;
  MapPainter painter_;  // kept across frames, as the frame loop keeps it
  std::mt19937_64 random_;
  bool confined_ = false;
  bool uPending_ = false;
  std::set<Cell> visited_;
  CellCounts loadedTiles_, loadedThings_;
  size_t loadedSectorCount_ = 0;
  std::map<std::string, std::string> known_;
  SoakFigures figures_;
};

uint64_t SeedFromEnvironment(uint64_t fallback) {
  const char* text = std::getenv("KELMAR_SOAK_SEED");
  return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Thirty names, "brick" twice, so that loads resolve to the higher index.
std::vector<std::string> Names() {
  std::vector<std::string> names = {"brick", "moss", "brick", "lamp"};
  for (size_t i = names.size(); i < 30; ++i) names.push_back("t" + std::to_string(i));
  return names;
}

void RunAndCheck(const SoakOptions& options) {
  SCOPED_TRACE("KELMAR_SOAK_SEED=" + std::to_string(options.seed));
  Soak soak(options);
  const SoakFigures f = soak.Run();
  if (::testing::Test::HasFatalFailure()) return;
  std::printf(
      "soak seed %llu: %d frames in %.1f s, %d saves and %d loads checked, %d failed loads kept the map, "
      "%d close requests, %d Escapes, peak %zu entities, live heap %zu -> %zu bytes, resident %zu MB\n",
      static_cast<unsigned long long>(options.seed), f.frames, f.seconds, f.saves, f.loads, f.failedLoads,
      f.closeRequests, f.escapes, f.peakEntities, f.heapAtLevel, f.heapAtEnd, f.residentAtEnd >> 20);
  EXPECT_GT(f.saves + f.loads + f.failedLoads, 0);
  if (options.checkMemory) {
    // The confined phase repaints the same few thousand cells: the heap may
    // move with the lists' slack, never climb with the frame count.
    EXPECT_LE(f.heapAtEnd, f.heapAtLevel + (4u << 20)) << "live heap grew while the map did not";
  }
}

TEST(Soak, ShortRandomRunKeepsEveryInvariant) {
  SoakOptions options;
  options.seed = SeedFromEnvironment(20240611);
  options.textures = Names();
#ifdef KELMAR_SOAK_ASAN
  options.frames = 6000;  // frames cost about ten times as much under the sanitizers
#else
  options.frames = 16000;
#endif
  RunAndCheck(options);
}

TEST(Soak, ShortRunWithAnEmptyCatalogue) {
  SoakOptions options;
  options.seed = SeedFromEnvironment(77);
#ifdef KELMAR_SOAK_ASAN
  options.frames = 2000;
#else
  options.frames = 4000;
#endif
  RunAndCheck(options);
}

// ./dev soak [FRAMES]
TEST(Soak, DISABLED_LongRandomRun) {
  const char* frames = std::getenv("KELMAR_SOAK_FRAMES");
  SoakOptions options;
  options.seed = SeedFromEnvironment(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  options.frames = frames ? std::atoi(frames) : 200000;
  options.textures = Names();
  ASSERT_GT(options.frames, 0);
  RunAndCheck(options);
}

}  // namespace
