// Saving and loading a map of a million entities, against the plainest
// handling of the same bytes, and the memory the loaded lists take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "platform/large_memory.h"
#include "tests/support/temp_dir.h"

using namespace kelmar;

namespace {

constexpr int64_t kEntities = 1000000;

// A folder under the system's temporary directory with maps/ in it, removed at exit.
struct Workspace {
  TempDir dir{"kelmar-bench"};
  Workspace() { std::filesystem::create_directories(dir / "maps"); }
};

Workspace& Work() {
  static Workspace work;
  return work;
}

// A map the way the tools make them: walls, floors and ceilings over dense
// areas, things here and there; 40% tiles, 40% sectors, 20% things.
Editor& MapEditor() {
  static std::unique_ptr<Editor> editor;
  if (!editor) {
    editor = bench::MakeBenchEditor(24);
    editor->workDir = Work().dir.path();
    const int64_t side = 640;
    for (int64_t i = 0; i < kEntities * 2 / 5; ++i) {
      const int x = static_cast<int>(i % side) * 16 - 5000, y = static_cast<int>(i / side) * 16 - 5000;
      bench::AddTile(*editor, x, y, static_cast<int>(i));
      bench::AddSector(*editor, static_cast<int>(i % 2), x, y, x + 16, y + 16, static_cast<int>(i / 7));
      if (i % 2 == 0) bench::AddThing(*editor, x, y, static_cast<int>(i));
    }
  }
  return *editor;
}

std::string MapPath() { return Work().dir.path() + "/" + MapFileName(1, 1); }

const std::string& MapBytes() {
  static const std::string bytes = SerializeMap(MapEditor());
  return bytes;
}

void Save(benchmark::State& state) {
  Editor& e = MapEditor();
  for (auto _ : state) benchmark::DoNotOptimize(SaveMap(e));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MapBytes().size()));
}

void SaveBaseline(benchmark::State& state) {
  const std::string& bytes = MapBytes();
  const std::string path = Work().dir.path() + "/baseline.qm";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Serialize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SerializeMap(MapEditor()).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MapBytes().size()));
}

// Loads into an editor that has loaded the map before, as the baseline
// reads into a buffer it has used before: both then reuse their memory.
void Load(benchmark::State& state) {
  SaveMap(MapEditor());
  static std::unique_ptr<Editor> target;
  if (!target) {
    target = bench::MakeBenchEditor(24);
    target->workDir = Work().dir.path();
    LoadMap(*target);
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadMap(*target));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MapBytes().size()));
}

// The first load into a fresh editor: the same work plus faulting in the
// memory of the lists; also what the loaded lists take.
void FirstLoad(benchmark::State& state) {
  SaveMap(MapEditor());
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = bench::MakeBenchEditor(24);
    fresh->workDir = Work().dir.path();
    malloc_trim(0);
    // The big arrays are large blocks, which the heap's figures do not see.
    const size_t before = mallinfo2().uordblks + LargeBlockBytesHeld();
    state.ResumeTiming();
    LoadMap(*fresh);
    state.PauseTiming();
    const size_t after = mallinfo2().uordblks + LargeBlockBytesHeld();
    const double count = static_cast<double>(fresh->tiles.Count() + fresh->sectors.Count() + fresh->things.Count());
    const double listed = static_cast<double>(fresh->tiles.MemoryBytes() + fresh->sectors.MemoryBytes() +
                                              fresh->things.MemoryBytes());
    bench::RecordFigure("bytes per loaded entity, lists and indexes", listed / count, "bytes", 100);
    bench::RecordFigure("bytes per loaded entity, heap and large blocks' growth over the load",
                        static_cast<double>(after - before) / count, "bytes", 100);
    fresh.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MapBytes().size()));
}

// Reading the bytes and finding every line end: the least a reader can do.
void LoadBaseline(benchmark::State& state) {
  SaveMap(MapEditor());
  const std::string path = MapPath();
  std::vector<char> buffer;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    buffer.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    size_t lines = 0;
    for (const char* p = buffer.data(); const char* end = buffer.data() + got;) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (!lf) break;
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MapBytes().size()));
}

}  // namespace

int main(int argc, char** argv) {
  struct Entry {
    const char* name;
    void (*fn)(benchmark::State&);
  };
  const Entry entries[] = {{"map/save", Save},
                           {"map/save-baseline-one-fwrite", SaveBaseline},
                           {"map/serialize-only", Serialize},
                           {"map/load", Load},
                           {"map/first-load-into-a-fresh-editor", FirstLoad},
                           {"map/load-baseline-read-and-split-lines", LoadBaseline}};
  for (const Entry& e : entries)
    benchmark::RegisterBenchmark(e.name, e.fn)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->UseRealTime();
  const std::vector<bench::Ratio> ratios = {
      {"load 1M entities / read + split lines", "map/load", "map/load-baseline-read-and-split-lines", 8, true},
      {"load 1M entities / read + split lines, in CPU time", "map/load", "map/load-baseline-read-and-split-lines", 8},
      {"first load into a fresh editor / read + split lines", "map/first-load-into-a-fresh-editor",
       "map/load-baseline-read-and-split-lines", 10, true},
      {"save 1M entities / one fwrite of the bytes", "map/save", "map/save-baseline-one-fwrite", 5, true},
      {"save 1M entities / one fwrite of the bytes, in CPU time", "map/save", "map/save-baseline-one-fwrite", 5},
      {"serialize only (no file) / one fwrite of the bytes", "map/serialize-only", "map/save-baseline-one-fwrite", 5,
       true},
  };
  const double bytes = static_cast<double>(MapBytes().size());
  std::printf("map file of %lld entities: %.1f MB\n", static_cast<long long>(kEntities), bytes / 1e6);
  return bench::RunWithRatios(argc, argv, ratios, "map file",
                              {{"load (LoadMap: read, parse, build lists and indexes)", "map/load", bytes},
                               {"first load into a fresh editor", "map/first-load-into-a-fresh-editor", bytes},
                               {"save (SaveMap: serialize, write, fsync, rename)", "map/save", bytes},
                               {"serialize only", "map/serialize-only", bytes}});
}
