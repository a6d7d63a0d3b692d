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
#include "platform/path_text.h"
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

TEST(MapHistory, NamesCarryMapTimeSequenceKindAndBase) {
  struct Case {
    const char* map;
    int64_t ms;
    uint64_t sequence;
    HistoryKind kind;
    const char* base;
    const char* name;
  };
  const Case cases[] = {
      {"E1M1", 1797104405123, 42, HistoryKind::kBackup, "", "E1M1.2026-12-12T19-40-05.123Z.42.backup.qm"},
      {"E255M0", 0, 1, HistoryKind::kSnapshot, "new", "E255M0.1970-01-01T00-00-00.000Z.1.from-new.snapshot.qm"},
      {"E1M1", 951782400000, 9223372036854775807u, HistoryKind::kSnapshot, "0123456789abcdef",
       "E1M1.2000-02-29T00-00-00.000Z.9223372036854775807.from-0123456789abcdef.snapshot.qm"},
      {"a.b", 253402300799999, 7, HistoryKind::kBackup, "", "a.b.9999-12-31T23-59-59.999Z.7.backup.qm"},
      // Names written before sequences and bases stay readable.
      {"E1M1", 1797104405123, 0, HistoryKind::kBackup, "", "E1M1.2026-12-12T19-40-05.123Z.backup.qm"},
      {"E1M1", 1797104405123, 0, HistoryKind::kSnapshot, "", "E1M1.2026-12-12T19-40-05.123Z.snapshot.qm"},
  };
  for (const Case& c : cases) {
    const HistoryName name{c.map, c.ms, c.sequence, c.kind, c.base};
    EXPECT_EQ(HistoryFileName(name), c.name);
    const auto parsed = ParseHistoryFileName(c.name);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->mapName, c.map);
    EXPECT_EQ(parsed->unixMs, c.ms);
    EXPECT_EQ(parsed->sequence, c.sequence);
    EXPECT_EQ(parsed->kind, c.kind);
    EXPECT_EQ(parsed->base, c.base);
  }
  // Not history files: the folder may hold anything else.
  for (const char* name : {"E1M1.qm", ".E1M1.2026-12-12T19-40-05.123Z.backup.qm.tmp-7-0", "E1M1.backup.qm",
                           ".2026-12-12T19-40-05.123Z.backup.qm", "E1M1.2026-02-30T19-40-05.123Z.backup.qm",
                           "E1M1.2026-12-12T24-00-00.000Z.snapshot.qm", "E1M1.2026-12-12T19-40-05.123.backup.qm",
                           "E1M1.2026-12-12T19-40-05.12xZ.backup.qm", "E1M1_2026-12-12T19-40-05.123Z.backup.qm",
                           "E1M1.2026-12-12T19-40-05.123Z.other.qm", "E1M1.2026-12-12T19-40-05.123Z.042.backup.qm",
                           "E1M1.2026-12-12T19-40-05.123Z.99999999999999999999.backup.qm",
                           "E1M1.2026-12-12T19-40-05.123Z.3.from-XYZ.snapshot.qm",
                           "E1M1.2026-12-12T19-40-05.123Z.3.from-new.backup.qm", "E1M1.3.backup.qm"})
    EXPECT_FALSE(ParseHistoryFileName(name)) << name;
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
    EXPECT_EQ(path->pruneNote, "") << "rotation by count is routine";
    written.push_back(path->path);
  }
  // Written within milliseconds, every name is still new and sorts last.
  const auto kept = ListHistory(folder, "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(kept.size(), kHistoryKept);
  EXPECT_EQ(kept, std::vector<std::string>(written.begin() + 5, written.end()));
  EXPECT_EQ(ReadFileText(kept.back()), "version 24");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(written[i]));
  EXPECT_EQ(ListHistory(folder, "E1M10", HistoryKind::kBackup).size(), 1u);
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kSnapshot).size(), 1u);
  EXPECT_EQ(ReadFileText(folder + "/notes.txt"), "mine");
}

// Order and names come from sequence numbers, not from the clock: a name
// stamped in year 9999, or one from a clock running ahead, neither takes
// the name of what is written next nor passes for the newest.
TEST(MapHistory, OrderAndNamesDoNotDependOnTheClock) {
  TempDir dir;
  const std::string map = dir / "maps/E1M1.qm";
  const std::string folder = dir / "maps/.history";
  fs::create_directories(folder);
  const std::string farFuture = folder + "/E1M1.9999-12-31T23-59-59.999Z.backup.qm";
  const std::string ahead = folder + "/E1M1.2999-01-01T00-00-00.000Z.5.backup.qm";
  WriteFileText(farFuture, "from 9999");
  WriteFileText(ahead, "from a clock ahead");
  std::vector<std::string> written;
  for (int i = 0; i < 3; ++i) written.push_back(WriteHistoryFile(map, "new " + std::to_string(i), HistoryKind::kBackup, nullptr)->path);
  EXPECT_EQ(ReadFileText(farFuture), "from 9999");
  EXPECT_EQ(ReadFileText(ahead), "from a clock ahead");
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup),
            (std::vector<std::string>{farFuture, ahead, written[0], written[1], written[2]}));
  EXPECT_EQ(ParseHistoryFileName(StripDirectory(written[0]))->sequence, 6u);
  // A planted name with the last sequence number stops new entries rather
  // than making ones that are not history names.
  WriteFileText(folder + "/E1M1.2026-01-01T00-00-00.000Z.9999999999999999999.backup.qm", "last");
  std::string error;
  EXPECT_FALSE(WriteHistoryFile(map, "after the last", HistoryKind::kBackup, &error));
  EXPECT_NE(error.find("no free history name"), std::string::npos) << error;
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_TRUE(ParseHistoryFileName(entry.path().filename().string())) << entry.path();
  fs::remove(folder + "/E1M1.2026-01-01T00-00-00.000Z.9999999999999999999.backup.qm");
  // Sequences run across maps and kinds, so "newest" compares across them.
  const auto other = WriteHistoryFile(dir / "maps/E2M1.qm", "x", HistoryKind::kSnapshot, nullptr, kNewMapBase);
  EXPECT_EQ(ParseHistoryFileName(StripDirectory(other->path))->sequence, 9u);
}

// A large history is bounded by bytes too, the newest always kept, and the
// removal said in one line.
TEST(MapHistory, HistoryIsBoundedByBytes) {
  TempDir dir;
  const std::string map = dir / "maps/E1M1.qm";
  const std::string folder = dir / "maps/.history";
  fs::create_directories(folder);
  // Sparse files: their sizes count, no disk space is used.
  const uint64_t large = kHistoryBytesKept / 3 + 1;
  std::vector<std::string> old;
  for (int i = 1; i <= 4; ++i) {
    old.push_back(folder + "/E1M1.2026-12-12T19-40-0" + std::to_string(i) + ".000Z." + std::to_string(i) + ".backup.qm");
    WriteFileText(old.back(), "");
    fs::resize_file(old.back(), large);
  }
  const auto written = WriteHistoryFile(map, "small", HistoryKind::kBackup, nullptr);
  ASSERT_TRUE(written);
  // The new one and two large ones fit; the two oldest went.
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup), (std::vector<std::string>{old[2], old[3], written->path}));
  EXPECT_EQ(written->pruneNote, "Removed 2 older backups of E1M1 from " + folder + " to keep them within 256 MiB");
  // Past the first entry that does not fit, older ones go too, even small
  // ones: what stays is an unbroken run of the newest versions.
  fs::resize_file(written->path, kHistoryBytesKept);
  const auto next = WriteHistoryFile(map, "next", HistoryKind::kBackup, nullptr);
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup), (std::vector<std::string>{next->path}));
  // A single entry above the bound is still kept: the newest always is.
  fs::resize_file(next->path, kHistoryBytesKept + 1);
  EXPECT_TRUE(WriteHistoryFile(map, "", HistoryKind::kSnapshot, nullptr));
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup), (std::vector<std::string>{next->path}));
}

// A save keeps what it replaces when the bytes differ and the history does
// not hold them yet, as a second name of the old file: nothing copied.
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
  struct stat before;
  ASSERT_EQ(::stat(map.c_str(), &before), 0);
  ASSERT_TRUE(SaveMap(editor));
  auto backups = ListHistory(folder, "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadFileText(backups[0]), empty);
  EXPECT_EQ(ReadFileText(map), SerializeMap(editor));
  struct stat backup;
  ASSERT_EQ(::stat(backups[0].c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, before.st_ino) << "the backup is the replaced file itself, not a copy";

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

  // Back to a version the history holds already: nothing kept twice.
  const size_t kept = ListHistory(folder, "E1M1", HistoryKind::kBackup).size();
  WriteFileText(map, empty);
  ASSERT_TRUE(SaveMap(editor));
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup).size(), kept);
}

// Saving removes that map's snapshots holding exactly what was saved, and
// no other: another editor's edits and older versions stay.
TEST(MapHistory, SaveRemovesOnlySnapshotsItHolds) {
  TempDir dir;
  Editor editor = MakeTestEditor();
  editor.workDir = dir.path();
  const std::string folder = dir / "maps/.history";
  const std::string saved = SerializeMap(editor);
  const auto held = WriteHistoryFile(dir / "maps/E1M1.qm", saved, HistoryKind::kSnapshot, nullptr);
  const auto otherEdits = WriteHistoryFile(dir / "maps/E1M1.qm", "edits", HistoryKind::kSnapshot, nullptr);
  for (const char* map : {"maps/E1M10.qm", "maps/E11M1.qm"})
    ASSERT_TRUE(WriteHistoryFile(dir / map, saved, HistoryKind::kSnapshot, nullptr));
  ASSERT_TRUE(WriteHistoryFile(dir / "maps/E1M1.qm", "old", HistoryKind::kBackup, nullptr));
  ASSERT_TRUE(SaveMap(editor));
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kSnapshot), std::vector<std::string>{otherEdits->path});
  EXPECT_FALSE(fs::exists(held->path));
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup).size(), 1u);
  EXPECT_EQ(ListHistory(folder, "E1M10", HistoryKind::kSnapshot).size(), 1u);
  EXPECT_EQ(ListHistory(folder, "E11M1", HistoryKind::kSnapshot).size(), 1u);
}

// A history folder that is a symbolic link could lead to anyone's files:
// nothing is written there or removed from it, and saving goes on.
TEST(MapHistory, AHistoryFolderThatIsALinkIsRefused) {
  TempDir dir;
  Editor editor = MakeTestEditor();
  editor.workDir = dir.path();
  const std::string elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(dir / "maps");
  fs::create_directory_symlink(elsewhere, dir / "maps/.history");
  std::vector<std::string> strangers;
  for (int i = 0; i < 25; ++i) {
    strangers.push_back(elsewhere + "/" + HistoryFileName({"E1M1", 1797104405123 + i, 0, HistoryKind::kSnapshot, ""}));
    WriteFileText(strangers.back(), "not ours");
  }
  ASSERT_TRUE(SaveMap(editor));
  Paint(editor, 16, 32, 1);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SaveMap(editor));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is a symbolic link"), std::string::npos) << err;
  std::string error;
  EXPECT_FALSE(WriteHistoryFile(dir / "maps/E1M1.qm", "edits", HistoryKind::kSnapshot, &error));
  EXPECT_NE(error.find("is a symbolic link"), std::string::npos) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 25);
  for (const std::string& path : strangers) EXPECT_EQ(ReadFileText(path), "not ours");
  EXPECT_FALSE(FindUnsavedSnapshots(dir / "maps"));
}

// The start-up check compares what a snapshot holds with its map file:
// times do not count, and it says how the newest relates to the map.
TEST(MapHistory, FindsSnapshotsTheirMapDoesNotHold) {
  TempDir dir;
  const std::string maps = dir / "maps";
  const std::string folder = maps + "/.history";
  EXPECT_FALSE(FindUnsavedSnapshots(maps));  // no folder at all
  fs::create_directories(folder);
  const int64_t t = 1797104405123;
  uint64_t sequence = 0;
  auto snapshot = [&](const char* map, int64_t ms, const std::string& bytes, std::string base = "") {
    const std::string path = folder + "/" + HistoryFileName({map, ms, ++sequence, HistoryKind::kSnapshot, base});
    WriteFileText(path, bytes);
    return path;
  };
  // E1M1's map holds its snapshot, though the map looks older; E1M2's
  // differs, though the map looks newer; E1M3's map is gone; backups never count.
  WriteFileText(maps + "/E1M1.qm", "saved");
  SetModifiedMs(maps + "/E1M1.qm", t - 7200000);
  snapshot("E1M1", t, "saved");
  WriteFileText(maps + "/E1M2.qm", "on disk");
  SetModifiedMs(maps + "/E1M2.qm", t + 7200000);
  snapshot("E1M2", t - 5, "edits");
  snapshot("E1M3", t + 20, "gone");
  WriteFileText(folder + "/" + HistoryFileName({"E1M4", t + 90000, 99, HistoryKind::kBackup, ""}), "x");
  // Nor does a folder under a snapshot's name.
  fs::create_directory(folder + "/" + HistoryFileName({"E1M5", t, 98, HistoryKind::kSnapshot, ""}));
  // The newest by sequence, stamped earliest.
  const std::string newest = snapshot("E1M2", t - 100000, "more edits", kNewMapBase.data());

  struct Case {
    const char* what;
    std::string base;
    const char* map;  // nullptr: removed
    UnsavedSnapshots::Map expected;
  } cases[] = {
      {"edits of an empty map", std::string(kNewMapBase), "on disk", UnsavedSnapshots::Map::kNotTheBase},
      {"edits of the map as it is", ContentHashText("on disk"), "on disk", UnsavedSnapshots::Map::kIsTheBase},
      {"edits of another version", ContentHashText("older"), "on disk", UnsavedSnapshots::Map::kNotTheBase},
      {"a name without a base", "", "on disk", UnsavedSnapshots::Map::kBaseUnknown},
      {"the map gone", ContentHashText("on disk"), nullptr, UnsavedSnapshots::Map::kMissing},
  };
  std::string last = newest;
  for (const Case& c : cases) {
    fs::remove(last);
    last = snapshot("E1M2", t - 100000, "more edits", c.base);
    if (c.map != nullptr) WriteFileText(maps + "/E1M2.qm", c.map);
    else fs::remove(maps + "/E1M2.qm");
    const auto found = FindUnsavedSnapshots(maps);
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->count, 3u) << c.what;
    EXPECT_EQ(found->newest, last) << c.what;
    EXPECT_EQ(found->mapPath, maps + "/E1M2.qm") << c.what;
    EXPECT_EQ(found->map, c.expected) << c.what;
    EXPECT_EQ(found->fromNewMap, c.base == kNewMapBase) << c.what;
  }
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
