// Recovery snapshots through the headless driver, on a manual clock that
// moves 16 or 17 ms a frame as the real loop's does: when they are written
// and with which bytes, what saving and quitting do to them, the start-up
// line, and what a failing disk or a killed editor leaves behind.
#include "editor/recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/headless.h"
#include "editor/map_io.h"
#include "map/map_history.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/file_faults.h"
#include "platform/scripted_input.h"
#include "tests/support/test_editor.h"

namespace fs = std::filesystem;
using namespace kelmar;

namespace {

// About a second of frames on the 16/17 ms schedule.
constexpr int kFramesPerSecond = 60;

std::string Frames(int seconds) { return "frames " + std::to_string(seconds * kFramesPerSecond) + "\n"; }

// Paints one tile at the cell under window pixel (x, y).
std::string PaintAt(int x, int y) {
  return "pointer " + std::to_string(x) + " " + std::to_string(y) + "\nbuttondown 1\nframes 1\nbuttonup 1\nframes 1\n";
}

constexpr const char* kSave = "key 79\nframes 1\n";
constexpr const char* kLoad = "key 85\nframes 1\n";
constexpr const char* kEscape = "keydown 27\nframes 1\n";

struct HookGuard {
  explicit HookGuard(FileFaultHook hook) { SetFileFaultHook(std::move(hook)); }
  ~HookGuard() { SetFileFaultHook(nullptr); }
};

bool InHistory(const std::string& path) { return path.find("/.history/") != std::string::npos; }

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() : recovery_([this](std::string_view line) { lines_.emplace_back(line); }) {
    editor_.workDir = dir_.path();
  }

  HeadlessResult Run(const std::string& script) {
    HeadlessResult result = RunScript(editor_, input_, canvas_, script, HeadlessLoop{&clock_, &recovery_});
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(recovery_.WaitIdle(editor_, 60000));
    return result;
  }
  // Frames go by in microseconds here, while the writer thread works in real
  // time: runs single frames until the snapshot under way is on disk.
  void FinishSnapshot() {
    for (int i = 0; i < 10000 && recovery_.Busy(); ++i) Run("frames 1\n");
    EXPECT_FALSE(recovery_.Busy());
  }
  std::vector<std::string> Snapshots(const char* map = "E1M1") const {
    return ListHistory(dir_ / "maps/.history", map, HistoryKind::kSnapshot);
  }
  std::vector<std::string> Backups() const {
    return ListHistory(dir_ / "maps/.history", "E1M1", HistoryKind::kBackup);
  }
  std::string MapFile() const { return dir_ / "maps/E1M1.qm"; }

  TempDir dir_;
  Editor editor_ = MakeTestEditor();
  ScriptedInput input_;
  Canvas canvas_;
  ManualClock clock_;
  std::vector<std::string> lines_;
  Recovery recovery_;
};

TEST_F(RecoveryTest, AChangeAndThirtySecondsOfFramesWriteTheBytesASaveWould) {
  Run(PaintAt(40, 40) + Frames(29));
  EXPECT_TRUE(Snapshots().empty()) << "not before 30 s";
  Run(Frames(2));
  const auto snapshots = Snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(ReadFileText(snapshots[0]), SerializeMap(editor_));
  EXPECT_NE(SerializeMap(editor_).find("\r\n1\r\n"), std::string::npos) << "the painted tile is in it";
  // No map file was written, and nothing more while nothing changes.
  EXPECT_FALSE(fs::exists(MapFile()));
  Run(Frames(31));
  EXPECT_EQ(Snapshots().size(), 1u);
  // The next change is snapshotted 30 s after it, not at once.
  Run(PaintAt(80, 40) + Frames(20));
  EXPECT_EQ(Snapshots().size(), 1u);
  Run(Frames(11));
  ASSERT_EQ(Snapshots().size(), 2u);
  EXPECT_EQ(ReadFileText(Snapshots().back()), SerializeMap(editor_));
  EXPECT_TRUE(lines_.empty());
}

// A loop that sleeps while nothing happens asks when to wake for the next
// snapshot: sleeping that long and running one frame starts it, a
// millisecond less does not.
TEST_F(RecoveryTest, TheTimeUntilTheNextSnapshotIsExact) {
  Run(Frames(1));
  EXPECT_EQ(recovery_.MsUntilDue(clock_.NowMs()), std::nullopt) << "nothing to keep";
  Run(PaintAt(40, 40) + "frames 3\n");
  const std::optional<uint32_t> due = recovery_.MsUntilDue(clock_.NowMs());
  ASSERT_TRUE(due.has_value());
  EXPECT_GT(*due, Recovery::kIntervalMs - 1000);
  // The frame itself waits 16 ms for its turn before the snapshot check.
  clock_.Advance(*due - 17);
  Run("frames 1\n");
  EXPECT_FALSE(recovery_.Busy());
  EXPECT_EQ(recovery_.MsUntilDue(clock_.NowMs()), 1u);
  clock_.Advance(1);
  EXPECT_EQ(recovery_.MsUntilDue(clock_.NowMs()), 0u);
  Run("frames 1\n");
  EXPECT_TRUE(recovery_.Busy() || !Snapshots().empty()) << "due, and no snapshot started";
  EXPECT_EQ(recovery_.MsUntilDue(clock_.NowMs()).value_or(0), 0u) << "a snapshot under way needs frames";
  FinishSnapshot();
  EXPECT_EQ(Snapshots().size(), 1u);
  EXPECT_EQ(recovery_.MsUntilDue(clock_.NowMs()), std::nullopt) << "everything is in the snapshot";
}

// Unchanged lists are never snapshotted: a fresh editor, after a save, after
// a load, after edits that were saved.
TEST_F(RecoveryTest, NoSnapshotWhileTheListsMatchTheFile) {
  Run(Frames(31));
  Run(PaintAt(40, 40) + kSave + Frames(31));
  EXPECT_TRUE(Snapshots().empty());
  Run(kLoad + Frames(31));
  EXPECT_TRUE(Snapshots().empty());
  EXPECT_EQ(editor_.tiles.Count(), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "maps/.history"));
}

// U over unsaved edits keeps them first, as quitting would; a later save
// removes neither that snapshot nor the older one of the same run.
TEST_F(RecoveryTest, LoadingOverUnsavedEditsKeepsThemFirst) {
  Run(kSave);
  Run(PaintAt(40, 40) + Frames(31));
  ASSERT_EQ(Snapshots().size(), 1u);
  const std::string older = ReadFileText(Snapshots()[0]);
  Run(PaintAt(80, 40));
  const std::string replaced = SerializeMap(editor_);
  Run(kLoad);
  EXPECT_EQ(editor_.tiles.Count(), 0u);
  ASSERT_EQ(Snapshots().size(), 2u);
  EXPECT_EQ(ReadFileText(Snapshots()[1]), replaced);
  Run(PaintAt(120, 40) + Frames(31) + kSave);
  const auto kept = Snapshots();
  ASSERT_EQ(kept.size(), 2u) << "the snapshot after the load went with the save; the two before it stay";
  EXPECT_EQ(ReadFileText(kept[0]), older);
  EXPECT_EQ(ReadFileText(kept[1]), replaced);
  // U with nothing unsaved writes nothing.
  Run(kLoad);
  EXPECT_EQ(Snapshots().size(), 2u);
}

TEST_F(RecoveryTest, QuittingWithUnsavedChangesWritesOneAtOnce) {
  struct Case {
    const char* what;
    std::string before;
    std::string quit;
    size_t snapshots;
  };
  const Case cases[] = {
      {"Escape with a change", PaintAt(40, 40), kEscape, 1},
      {"close box with a change", PaintAt(40, 40), "close\nframes 1\n", 1},
      {"Escape, nothing changed", "frames 3\n", kEscape, 0},
      {"Escape after saving", PaintAt(40, 40) + kSave, kEscape, 0},
      // The 30 s one already holds these edits: no second copy of them.
      {"Escape after a snapshot", PaintAt(40, 40) + Frames(31), kEscape, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Editor editor = MakeTestEditor();
    editor.workDir = dir.path();
    ScriptedInput input;
    ManualClock clock;
    Recovery recovery;
    const HeadlessResult result =
        RunScript(editor, input, canvas_, c.before + c.quit + "frames 5\n", HeadlessLoop{&clock, &recovery});
    EXPECT_TRUE(result.stopped);
    // BeforeQuit has returned: the snapshot is on disk already.
    const auto snapshots = ListHistory(dir / "maps/.history", "E1M1", HistoryKind::kSnapshot);
    ASSERT_EQ(snapshots.size(), c.snapshots);
    if (!snapshots.empty()) {
      EXPECT_EQ(ReadFileText(snapshots[0]), SerializeMap(editor));
    }
  }
}

TEST_F(RecoveryTest, SavingRemovesTheMapsSnapshotsAndKeepsWhatItReplaced) {
  // Another editor's snapshot of the same map, of other edits, stays.
  const auto others = WriteHistoryFile(MapFile(), "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n",
                                       HistoryKind::kSnapshot, nullptr, kNewMapBase);
  ASSERT_TRUE(others);
  Run(PaintAt(40, 40) + Frames(31));
  ASSERT_EQ(Snapshots().size(), 2u);
  Run(kSave);
  EXPECT_EQ(Snapshots(), std::vector<std::string>{others->path});
  EXPECT_TRUE(Backups().empty()) << "nothing was replaced";
  const std::string first = ReadFileText(MapFile());

  Run(PaintAt(120, 40) + Frames(31) + kSave);
  EXPECT_EQ(Snapshots(), std::vector<std::string>{others->path});
  const auto backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadFileText(backups[0]), first);
  Run(kSave);  // the same bytes again: no backup
  EXPECT_EQ(Backups().size(), 1u);
}

// Saved under another name (M, then O): the edits snapshotted under the old
// name are in the new file, and the next start does not announce them.
TEST_F(RecoveryTest, SavingUnderAnotherNameRemovesThisRunsSnapshots) {
  Run(kSave);
  Run(kLoad + PaintAt(40, 40) + Frames(31));
  ASSERT_EQ(Snapshots().size(), 1u);
  Run(std::string("key 77\nframes 1\n") + kSave + "key 78\nframes 1\n" + kEscape);
  EXPECT_TRUE(Snapshots().empty());
  EXPECT_TRUE(Snapshots("E1M2").empty());
  Recovery next([this](std::string_view line) { lines_.emplace_back(line); });
  next.AtStart(editor_);
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

// Two editors on one workspace: one's save removes nothing of the other's
// edits, and an editor whose snapshot was removed anyway writes it again
// on quitting instead of trusting it.
TEST_F(RecoveryTest, AnotherEditorsSaveNeverLosesThisOnesEdits) {
  Run(PaintAt(40, 40) + Frames(31));
  ASSERT_EQ(Snapshots().size(), 1u);
  {
    Editor other = MakeTestEditor();
    other.workDir = dir_.path();
    ASSERT_TRUE(SaveMap(other));  // an empty map
    other.tiles.Clear();
    ASSERT_TRUE(SaveMap(other));  // the same bytes again
  }
  ASSERT_EQ(Snapshots().size(), 1u) << "the other editor's save removed this one's edits";
  fs::remove(Snapshots()[0]);  // gone anyway, by hand or by an older program
  Run(kEscape);
  const auto snapshots = Snapshots();
  ASSERT_EQ(snapshots.size(), 1u) << "quitting trusted a snapshot that was gone";
  EXPECT_EQ(ReadFileText(snapshots[0]), SerializeMap(editor_));
}

// A map of more slots than one pause copies goes through the background
// writer, a piece per frame, while painting goes on; the snapshot is the
// lists as they stand once the copy caught up.
TEST_F(RecoveryTest, ALargeMapIsCopiedInPiecesWhilePaintingGoesOn) {
  TTile tile;
  tile.texture = editor_.catalogue.At(1);
  tile.textureIndex = 1;
  for (int i = 0; i < 10 * static_cast<int>(Recovery::kSlotsPerPause); ++i) {
    tile.x = (i % 1000) * 16;
    tile.y = (i / 1000) * 16;
    editor_.tiles.Append(tile);
  }
  Run(Frames(30) + "frames 1\n");
  ASSERT_TRUE(recovery_.Busy()) << "the snapshot has started";
  recovery_.WaitIdle(editor_, 60000);  // its storage is ready: copying begins
  // Two frames a paint, a piece each: the copy is under way throughout.
  for (int i = 0; i < 4; ++i) Run(PaintAt(16 * i, 16));  // on top of old tiles: removals too
  EXPECT_TRUE(recovery_.Busy());
  FinishSnapshot();
  const auto snapshots = Snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(ReadFileText(snapshots[0]), SerializeMap(editor_));
}

// The start-up line names the newest snapshot no map file holds and says
// what its edits started from, compared with what the map file holds now.
TEST_F(RecoveryTest, StartUpNamesTheNewestSnapshotItsMapLacks) {
  recovery_.AtStart(editor_);
  EXPECT_TRUE(lines_.empty());
  auto startUpLine = [this] {
    lines_.clear();
    Recovery next([this](std::string_view line) { lines_.emplace_back(line); });
    next.AtStart(editor_);
    return lines_.empty() ? std::string() : lines_[0];
  };
  // Edits of an empty map, and a saved map with other content: the case
  // where copying the snapshot over the map would lose the map.
  Run(PaintAt(40, 40) + Frames(31));
  Run(PaintAt(80, 40) + Frames(31));
  ASSERT_EQ(Snapshots().size(), 2u);
  WriteFileText(MapFile(), "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n");
  std::string line = startUpLine();
  EXPECT_NE(line.find(Snapshots().back()), std::string::npos) << line;
  EXPECT_NE(line.find("2 recovery snapshots"), std::string::npos) << line;
  EXPECT_NE(line.find("edits of an empty map, not of " + MapFile()), std::string::npos) << line;
  EXPECT_NE(line.find("keep the map before restoring"), std::string::npos) << line;
  // Once the map is saved they are gone, and so is the line.
  Run(kSave);
  EXPECT_EQ(startUpLine(), "");
  // Edits of the map as it is on disk.
  Run(kLoad + PaintAt(120, 40) + kEscape);
  EXPECT_NE(startUpLine().find("edits made to " + MapFile() + " as it is now"), std::string::npos) << line;
  // The map file was changed since by someone else.
  WriteFileText(MapFile(), "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n");
  line = startUpLine();
  EXPECT_NE(line.find("edits of another version than " + MapFile() + " holds now"), std::string::npos) << line;
}

// The disk refuses the snapshots in the ways real disks do: the map files
// are never touched, frames go on, one line per kind of failure however many
// times it happens, and snapshots come back when the disk does.
TEST_F(RecoveryTest, FailingSnapshotsNeverTouchTheMapsAndSayItOnce) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& maps);
    FileFaultHook hook;
  };
  const Case cases[] = {
      {"disk full", nullptr,
       [](FileStep s, const std::string& path) { return s == FileStep::kWrite && InHistory(path) ? ENOSPC : 0; }},
      {"read-only maps folder", nullptr,
       [](FileStep s, const std::string& path) {
         return (s == FileStep::kCreateFolder || (s == FileStep::kCreateTemp && InHistory(path))) ? EROFS : 0;
       }},
      {".history is a file", [](const std::string& maps) { WriteFileText(maps + "/.history", "mine"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "maps");
    WriteFileText(dir / "maps/E1M1.qm", "TILES\r\n0\r\n");
    if (c.prepare) c.prepare(dir / "maps");
    Editor editor = MakeTestEditor();
    editor.workDir = dir.path();
    ScriptedInput input;
    ManualClock clock;
    std::vector<std::string> lines;
    Recovery recovery([&](std::string_view line) { lines.emplace_back(line); });
    HookGuard guard(c.hook);
    std::string script;
    // Two tries on the clock and one on quitting.
    for (int i = 0; i < 2; ++i) script += PaintAt(40 * i, 40) + Frames(31);
    const HeadlessResult result = RunScript(editor, input, canvas_, script + kEscape, HeadlessLoop{&clock, &recovery});
    EXPECT_TRUE(result.stopped);
    EXPECT_GT(result.framesRun, 2 * 31 * kFramesPerSecond);
    EXPECT_EQ(ReadFileText(dir / "maps/E1M1.qm"), "TILES\r\n0\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("recovery snapshot"), std::string::npos) << lines[0];
    if (fs::is_directory(dir / "maps/.history")) {
      EXPECT_TRUE(fs::is_empty(dir / "maps/.history"));
    } else if (c.prepare) {
      EXPECT_EQ(ReadFileText(dir / "maps/.history"), "mine");
    }
  }
}

TEST_F(RecoveryTest, SnapshotsResumeWhenTheDiskRecovers) {
  {
    HookGuard guard([](FileStep s, const std::string& path) { return s == FileStep::kWrite && InHistory(path) ? ENOSPC : 0; });
    Run(PaintAt(40, 40) + Frames(31));
  }
  EXPECT_TRUE(Snapshots().empty());
  Run(Frames(31));  // the same edits, tried again
  ASSERT_EQ(Snapshots().size(), 1u);
  EXPECT_EQ(ReadFileText(Snapshots()[0]), SerializeMap(editor_));
  EXPECT_EQ(lines_.size(), 1u);
}

// The editor dies at every step of writing a snapshot (the one on quitting,
// which goes through the same writing as the others): no file under a final
// history name is ever partial, the map file is untouched, and the next
// editor's snapshot goes through.
TEST_F(RecoveryTest, KilledMidSnapshotLeavesNoPartialSnapshot) {
  fs::create_directories(dir_ / "maps");
  WriteFileText(MapFile(), "TILES\r\n0\r\n");
  const FileStep steps[] = {FileStep::kCreateFolder, FileStep::kCreateTemp, FileStep::kWrite,
                            FileStep::kSync,         FileStep::kClose,      FileStep::kRename};
  for (FileStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    fs::remove_all(dir_ / "maps/.history");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetFileFaultHook([step](FileStep s, const std::string& path) {
        if (s == step && (InHistory(path) || path.ends_with("/.history"))) ::raise(SIGKILL);
        return 0;
      });
      RunScript(editor_, input_, canvas_, PaintAt(40, 40) + kEscape, HeadlessLoop{&clock_, &recovery_});
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the hook must have been reached";
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_EQ(ReadFileText(MapFile()), "TILES\r\n0\r\n");
  }
  // Leftover temporary files do not stand in the way.
  Run(PaintAt(40, 40) + Frames(31));
  ASSERT_EQ(Snapshots().size(), 1u);
  EXPECT_EQ(ReadFileText(Snapshots()[0]), SerializeMap(editor_));
}

}  // namespace
