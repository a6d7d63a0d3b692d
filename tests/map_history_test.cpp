// The history folder: names that sort by time, keeping the newest twenty,
// backups of replaced map files, and finding snapshots newer than their map.
// Also the piecewise copy of the lists that snapshots are written from.
#include "map/map_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/map_io.h"
#include "map/list_copy.h"
#include "map/map_file.h"
#include "platform/files.h"
#include "tests/support/test_editor.h"

namespace fs = std::filesystem;
using namespace kelmar;

namespace {

void SetModifiedMs(const std::string& path, int64_t ms) {
  const fs::file_time_type t = fs::file_time_type::clock::from_sys(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  fs::last_write_time(path, t);
}

void Paint(Editor& editor, int x, int y, int texture) {
  TTile tile;
  tile.x = x;
  tile.y = y;
  tile.textureIndex = texture;
  tile.texture = editor.catalogue.At(texture);
  editor.tiles.Append(tile);
}

TEST(MapHistory, NamesCarryMapTimeAndKindAndSortByTime) {
  struct Case {
    const char* map;
    int64_t ms;
    HistoryKind kind;
    const char* name;
  };
  const Case cases[] = {
      {"E1M1", 1797104405123, HistoryKind::kBackup, "E1M1.2026-12-12T19-40-05.123Z.backup.qm"},
      {"E255M0", 0, HistoryKind::kSnapshot, "E255M0.1970-01-01T00-00-00.000Z.snapshot.qm"},
      {"E1M1", 951782400000, HistoryKind::kSnapshot, "E1M1.2000-02-29T00-00-00.000Z.snapshot.qm"},
      {"a.b", 253402300799999, HistoryKind::kBackup, "a.b.9999-12-31T23-59-59.999Z.backup.qm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HistoryFileName(c.map, c.ms, c.kind), c.name);
    const auto parsed = ParseHistoryFileName(c.name);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->mapName, c.map);
    EXPECT_EQ(parsed->unixMs, c.ms);
    EXPECT_EQ(parsed->kind, c.kind);
  }
  // Not history files: the folder may hold anything else.
  for (const char* name : {"E1M1.qm", ".E1M1.2026-12-12T19-40-05.123Z.backup.qm.tmp-7-0", "E1M1.backup.qm",
                           ".2026-12-12T19-40-05.123Z.backup.qm", "E1M1.2026-02-30T19-40-05.123Z.backup.qm",
                           "E1M1.2026-12-12T24-00-00.000Z.snapshot.qm", "E1M1.2026-12-12T19-40-05.123.backup.qm",
                           "E1M1.2026-12-12T19-40-05.12xZ.backup.qm", "E1M1_2026-12-12T19-40-05.123Z.backup.qm",
                           "E1M1.2026-12-12T19-40-05.123Z.other.qm"})
    EXPECT_FALSE(ParseHistoryFileName(name)) << name;
  // Milliseconds apart and across a year still sort by name.
  EXPECT_LT(HistoryFileName("E1M1", 1797104405999, HistoryKind::kBackup),
            HistoryFileName("E1M1", 1797104406000, HistoryKind::kBackup));
}

TEST(MapHistory, KeepsTheNewestTwentyOfEachMapAndKind) {
  TempDir dir;
  const std::string map = dir / "maps/E1M1.qm";
  const std::string folder = dir / "maps/.history";
  // Other maps' and kinds' files, and a stranger's file, are never counted or removed.
  ASSERT_TRUE(WriteHistoryFile(dir / "maps/E1M10.qm", "other map", HistoryKind::kBackup, nullptr));
  ASSERT_TRUE(WriteHistoryFile(map, "a snapshot", HistoryKind::kSnapshot, nullptr));
  WriteFileText(folder + "/notes.txt", "mine");

  std::vector<std::string> written;
  for (int i = 0; i < 25; ++i) {
    std::string error;
    const auto path = WriteHistoryFile(map, "version " + std::to_string(i), HistoryKind::kBackup, &error);
    ASSERT_TRUE(path) << error;
    written.push_back(*path);
  }
  // Written within milliseconds, every name is still new and sorts last.
  const auto kept = ListHistory(folder, "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(kept.size(), kHistoryKept);
  EXPECT_EQ(kept, std::vector<std::string>(written.begin() + 5, written.end()));
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  EXPECT_EQ(ReadFileText(kept.back()), "version 24");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(written[i]));
  EXPECT_EQ(ListHistory(folder, "E1M10", HistoryKind::kBackup).size(), 1u);
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kSnapshot).size(), 1u);
  EXPECT_EQ(ReadFileText(folder + "/notes.txt"), "mine");
}

// A save keeps what it replaces when the bytes differ, and only then.
TEST(MapHistory, SaveKeepsTheReplacedFileWhenItDiffers) {
  TempDir dir;
  Editor editor = MakeTestEditor();
  editor.workDir = dir.path();
  const std::string map = dir / "maps/E1M1.qm";
  const std::string folder = dir / "maps/.history";

  ASSERT_TRUE(SaveMap(editor));  // nothing to replace
  EXPECT_FALSE(fs::exists(folder));
  const std::string empty = ReadFileText(map);
  ASSERT_TRUE(SaveMap(editor));  // same bytes
  EXPECT_FALSE(fs::exists(folder));

  Paint(editor, 16, 32, 1);
  ASSERT_TRUE(SaveMap(editor));
  auto backups = ListHistory(folder, "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadFileText(backups[0]), empty);
  EXPECT_EQ(ReadFileText(map), SerializeMap(editor));

  // Changed on disk by someone else since the last save: kept too, byte for
  // byte, however little the change shows in the file's size and times.
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } foreignChanges[] = {
      // Not what the editor would write; the backup is itself a map the editor loads.
      {"written by hand", [](const std::string& path) { WriteFileText(path, "TILES\n1\n0,0,0,moss,0,7\n"); }},
      {"one byte changed in place, size and modification time kept",
       [](const std::string& path) {
         const auto time = fs::last_write_time(path);
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(8);
         file.put('9');
         file.close();
         fs::last_write_time(path, time);
       }},
  };
  for (const auto& c : foreignChanges) {
    ASSERT_TRUE(SaveMap(editor)) << c.what;
    c.change(map);
    const std::string foreign = ReadFileText(map);
    ASSERT_NE(foreign, SerializeMap(editor)) << c.what;
    const size_t before = ListHistory(folder, "E1M1", HistoryKind::kBackup).size();
    ASSERT_TRUE(SaveMap(editor)) << c.what;
    backups = ListHistory(folder, "E1M1", HistoryKind::kBackup);
    ASSERT_EQ(backups.size(), before + 1) << c.what;
    EXPECT_EQ(ReadFileText(backups.back()), foreign) << c.what;
    EXPECT_EQ(ReadFileText(map), SerializeMap(editor)) << c.what;
  }
}

// Saving removes that map's snapshots, and no other map's.
TEST(MapHistory, SaveRemovesOnlyThatMapsSnapshots) {
  TempDir dir;
  Editor editor = MakeTestEditor();
  editor.workDir = dir.path();
  const std::string folder = dir / "maps/.history";
  for (const char* map : {"maps/E1M1.qm", "maps/E1M1.qm", "maps/E1M10.qm", "maps/E11M1.qm"})
    ASSERT_TRUE(WriteHistoryFile(dir / map, "edits", HistoryKind::kSnapshot, nullptr));
  ASSERT_TRUE(WriteHistoryFile(dir / "maps/E1M1.qm", "old", HistoryKind::kBackup, nullptr));
  ASSERT_TRUE(SaveMap(editor));
  EXPECT_TRUE(ListHistory(folder, "E1M1", HistoryKind::kSnapshot).empty());
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup).size(), 1u);
  EXPECT_EQ(ListHistory(folder, "E1M10", HistoryKind::kSnapshot).size(), 1u);
  EXPECT_EQ(ListHistory(folder, "E11M1", HistoryKind::kSnapshot).size(), 1u);
}

TEST(MapHistory, FindsSnapshotsNewerThanTheirMap) {
  TempDir dir;
  const std::string maps = dir / "maps";
  const std::string folder = maps + "/.history";
  EXPECT_FALSE(FindUnsavedSnapshots(maps));  // no folder at all
  fs::create_directories(folder);
  const int64_t t = 1797104405123;
  auto snapshot = [&](const char* map, int64_t ms) {
    WriteFileText(folder + "/" + HistoryFileName(map, ms, HistoryKind::kSnapshot), "x");
  };
  // E1M1 was saved after its snapshot; E1M2 has one newer than the map;
  // E1M3's map is gone; backups never count.
  WriteFileText(maps + "/E1M1.qm", "");
  SetModifiedMs(maps + "/E1M1.qm", t + 1000);
  snapshot("E1M1", t);
  WriteFileText(maps + "/E1M2.qm", "");
  SetModifiedMs(maps + "/E1M2.qm", t);
  snapshot("E1M2", t - 5);
  snapshot("E1M2", t + 50);
  snapshot("E1M3", t + 20);
  WriteFileText(folder + "/" + HistoryFileName("E1M4", t + 90000, HistoryKind::kBackup), "x");
  const auto found = FindUnsavedSnapshots(maps);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->count, 2u);
  EXPECT_EQ(found->newest, folder + "/" + HistoryFileName("E1M2", t + 50, HistoryKind::kSnapshot));
}

// A copy taken a few slots at a time while the lists keep changing between
// pieces (adds, removals anywhere, the end trimmed and refilled, compaction,
// a clear) always serialises to exactly what the lists hold when it catches up.
TEST(ListCopy, PiecewiseCopyMatchesTheListsWhenItCatchesUp) {
  Editor editor = MakeTestEditor();
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0, n = pick(400); i < n; ++i) Paint(editor, pick(40) * 16, pick(40) * 16, pick(3));
    MapCopy copy;
    const size_t room = 4 * (editor.tiles.SlotCount() + 64);
    copy.tiles.Prepare(room);
    copy.sectors.Prepare(16);
    copy.things.Prepare(16);
    copy.tiles.Begin(editor.tiles);
    copy.sectors.Begin(editor.sectors);
    copy.things.Begin(editor.things);
    for (int pieces = 0;; ++pieces) {
      size_t budget = 1 + static_cast<size_t>(pick(64));
      ASSERT_TRUE(copy.tiles.Step(editor.tiles, budget));
      ASSERT_TRUE(copy.sectors.Step(editor.sectors, budget));
      ASSERT_TRUE(copy.things.Step(editor.things, budget));
      if (copy.tiles.CaughtUp(editor.tiles) && pieces > 3) break;
      // The frame between two pieces.
      switch (pick(6)) {
        case 0: Paint(editor, pick(40) * 16, pick(40) * 16, pick(3)); break;
        case 1: editor.tiles.RemoveAt(pick(40) * 16, pick(40) * 16); break;
        case 2:
          if (const TTile* last = editor.tiles.Last()) {
            const TTile gone = *last;
            editor.tiles.RemoveAt(gone.x, gone.y);  // the end trimmed...
            Paint(editor, gone.x + 16, gone.y, pick(3));  // ...and its slot reused
          }
          break;
        case 3: editor.tiles.RemoveIf([&](const TTile& t) { return t.x < pick(640); }); break;
        case 4:
          if (pick(20) == 0) editor.tiles.Clear();
          break;
        default: break;
      }
    }
    copy.tiles.Finish(editor.tiles);
    copy.sectors.Finish(editor.sectors);
    copy.things.Finish(editor.things);
    copy.unresolvedNames = editor.unresolvedNames;
    ASSERT_EQ(SerializeMap(copy, editor.catalogue), SerializeMap(editor));
  }
}

TEST(ListCopy, AListThatOutgrowsTheRoomAsksForMore) {
  Editor editor = MakeTestEditor();
  for (int i = 0; i < 10; ++i) Paint(editor, i * 16, 0, 0);
  ListCopy<TTile> copy;
  copy.Prepare(10);
  copy.Begin(editor.tiles);
  size_t budget = 5;
  ASSERT_TRUE(copy.Step(editor.tiles, budget));
  Paint(editor, 0, 16, 1);
  budget = 100;
  EXPECT_FALSE(copy.Step(editor.tiles, budget));
}

}  // namespace
