// Saving and loading a map of a million entities, against the plainest
// handling of the same bytes, and the memory the loaded lists take.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "map/map_history.h"
#include "platform/file_reading.h"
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

double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
double ThreadCpuNow() {
  timespec t;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where a save's time goes. Each iteration times, in turn: the baseline's
// one fwrite, a whole SaveMap, then each part of it alone: serializing,
// comparing with the file it replaces (to know whether a backup is due), the
// content hash the editor keeps, and the durable write the way
// WriteFileAtomic does it (a new temporary file written, fsync, close;
// rename and the folder's fsync). The fastest of each part over the
// iterations is reported against the fastest fwrite, in wall and thread CPU
// time, and the save is judged with and without the durable write's cost,
// which the fwrite baseline does not pay.
void SaveParts(benchmark::State& state) {
  Editor& e = MapEditor();
  const std::string& bytes = MapBytes();
  const std::string path = MapPath();
  const std::string baselinePath = Work().dir.path() + "/baseline.qm";
  const std::string temp = Work().dir.path() + "/maps/.parts.tmp";
  const std::string folder = Work().dir.path() + "/maps";
  SaveMap(e);
  enum Part { kFwrite, kSave, kSerialize, kCompare, kHash, kWrite, kFsync, kRename, kParts };
  const char* const names[kParts] = {"one fwrite (baseline)",        "whole save (SaveMap)",
                                     "serialize",                    "compare with the replaced file",
                                     "content hash",                 "write a new file (open, write, close)",
                                     "fsync of the written file",    "rename + folder fsync"};
  double wall[kParts], cpu[kParts];
  std::fill(wall, wall + kParts, 1e9);
  std::fill(cpu, cpu + kParts, 1e9);
  double startWall = 0, startCpu = 0;
  auto begin = [&] {
    startWall = WallNow();
    startCpu = ThreadCpuNow();
  };
  auto end = [&](Part part) {
    wall[part] = std::min(wall[part], WallNow() - startWall);
    cpu[part] = std::min(cpu[part], ThreadCpuNow() - startCpu);
  };
  for (auto _ : state) {
    begin();
    FILE* f = std::fopen(baselinePath.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    end(kFwrite);

    begin();
    benchmark::DoNotOptimize(SaveMap(e));
    end(kSave);

    begin();
    benchmark::DoNotOptimize(SerializeMap(e).size());
    end(kSerialize);

    begin();
    benchmark::DoNotOptimize(FileHolds(path, bytes));
    end(kCompare);

    begin();
    benchmark::DoNotOptimize(ContentHashText(bytes));
    end(kHash);

    begin();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    for (size_t at = 0; fd >= 0 && at < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    end(kWrite);
    begin();
    ::fsync(fd);
    ::close(fd);
    end(kFsync);
    begin();
    ::rename(temp.c_str(), path.c_str());
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folderFd);
    ::close(folderFd);
    end(kRename);
  }
  for (int part = 0; part < kParts; ++part) {
    const std::string label = std::string("save part: ") + names[part];
    bench::RecordFigure(label + ", wall", wall[part] * 1e3, "ms");
    bench::RecordFigure(label + ", thread CPU", cpu[part] * 1e3, "ms");
  }
  const double durable = wall[kFsync] + wall[kRename];
  bench::RecordFigure("save / one fwrite, wall, in this probe", wall[kSave] / wall[kFwrite], "x", 5);
  bench::RecordFigure("save without fsync, rename and folder fsync / one fwrite, wall",
                      (wall[kSave] - durable) / wall[kFwrite], "x", 5);
  bench::RecordFigure("save / one fwrite, thread CPU, in this probe", cpu[kSave] / cpu[kFwrite], "x", 5);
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
    bench::RecordFigure("bytes per loaded entity, lists and indexes", listed / count, "bytes", 48);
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
  benchmark::RegisterBenchmark("map/save-parts", SaveParts)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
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
