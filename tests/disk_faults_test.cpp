// What the editor does when the disk fails it: a failed save leaves the old
// map file byte for byte and says so in one stderr line; a failed load keeps
// the map in memory; a save killed at any point never leaves a partial map
// under the real name, and its leftover temporary file does not disturb the
// next save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "map/map_history.h"
#include "platform/file_faults.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace fs = std::filesystem;

namespace {

// Clears the hook however the test ends.
struct HookGuard {
  explicit HookGuard(FileFaultHook hook) { SetFileFaultHook(std::move(hook)); }
  ~HookGuard() { SetFileFaultHook(nullptr); }
};

void AddEntities(Editor& editor, int salt) {
  for (int i = 0; i < 40; ++i) {
    TTile tile;
    tile.x = i * 16;
    tile.y = salt * 16;
    tile.textureIndex = i % 3;
    tile.texture = editor.catalogue.textureImages[i % 3].get();
    tile.id = static_cast<uint8_t>(i + salt);
    editor.tiles.Append(tile);
  }
  TSector sector;
  sector.x = salt * 16;
  sector.x1 = sector.x + 16;
  sector.y1 = 16;
  sector.texture = editor.catalogue.textureImages[1].get();
  sector.textureIndex = 1;
  editor.sectors.Append(sector);
  TThing thing;
  thing.x = -16 * salt;
  thing.angle = 3;
  thing.texture = editor.catalogue.textureImages[2].get();
  thing.textureIndex = 2;
  editor.things.Append(thing);
}

// Names in a folder; the history folder beside the maps is looked at on its own.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != ".history") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class DiskFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_ = MakeTestEditor();
    editor_.workDir = dir_.path();
    AddEntities(editor_, 1);
    ASSERT_TRUE(SaveMap(editor_));
    saved_ = ReadFileText(MapPath());
    ASSERT_FALSE(saved_.empty());
    // The map in memory moves on: a save now would change the file.
    editor_.tiles.Clear();
    AddEntities(editor_, 2);
  }
  void TearDown() override { SetFileFaultHook(nullptr); }

  std::string MapPath() const { return dir_ / "maps/E1M1.qm"; }

  // Saves under `hook`; expects failure, the old bytes, no temporary file
  // and one stderr line naming the map file.
  void ExpectFailedSaveKeepsFile(const FileFaultHook& hook, const std::string& what) {
    HookGuard guard(hook);
    ::testing::internal::CaptureStderr();
    const bool saved = SaveMap(editor_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved) << what;
    EXPECT_EQ(ReadFileText(MapPath()), saved_) << what << ": the old file must be intact";
    EXPECT_EQ(Names(dir_ / "maps"), std::vector<std::string>{"E1M1.qm"}) << what << ": no temporary file left";
    ExpectOnlyCompleteBackups(what);
    EXPECT_EQ(CountLines(err), 1) << what << ": " << err;
    EXPECT_NE(err.find("E1M1.qm"), std::string::npos) << what << ": " << err;
  }

  // Whatever the failed save's backup step left in maps/.history is a
  // complete copy of the old file under a final name: no temporary file.
  void ExpectOnlyCompleteBackups(const std::string& what) {
    if (!fs::exists(dir_ / "maps/.history")) return;
    for (const auto& entry : fs::directory_iterator(dir_ / "maps/.history")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(ParseHistoryFileName(name)) << what << ": " << name;
      EXPECT_EQ(ReadFileText(entry.path().string()), saved_) << what << ": " << name;
    }
  }

  TempDir dir_;
  Editor editor_;
  std::string saved_;
};

// Every step of a save fails once, with the errors disks really give.
TEST_F(DiskFaults, FailedSaveAtAnyStepKeepsTheOldFile) {
  const FileStep steps[] = {FileStep::kCreateTemp, FileStep::kWrite, FileStep::kSync, FileStep::kClose,
                            FileStep::kRename};
  const int errors[] = {ENOSPC, EIO, EDQUOT, EROFS};
  for (FileStep step : steps) {
    for (int error : errors) {
      ExpectFailedSaveKeepsFile([&](FileStep s, const std::string&) { return s == step ? error : 0; },
                                "step " + std::to_string(static_cast<int>(step)) + ", " + std::strerror(error));
    }
  }
  // The error text reaches the user.
  HookGuard guard([](FileStep s, const std::string&) { return s == FileStep::kSync ? ENOSPC : 0; });
  ::testing::internal::CaptureStderr();
  SaveMap(editor_);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(std::strerror(ENOSPC)), std::string::npos);
}

TEST_F(DiskFaults, SaveIntoAMissingFolderThatCannotBeMadeFailsCleanly) {
  fs::remove_all(dir_ / "maps");
  HookGuard guard([](FileStep s, const std::string&) { return s == FileStep::kCreateFolder ? EROFS : 0; });
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveMap(editor_));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(err), 1) << err;
  EXPECT_NE(err.find("maps"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir_ / "maps"));
}

// Real failures, no seam: the folder is a file, a name too long, a folder
// where the map should be, a read-only folder.
TEST_F(DiskFaults, RealFileSystemRefusalsKeepEverything) {
  {
    SCOPED_TRACE("maps/E1M1.qm is a folder");
    fs::remove(MapPath());
    fs::create_directory(MapPath());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveMap(editor_));
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
    EXPECT_TRUE(fs::is_directory(MapPath()));
    EXPECT_EQ(Names(dir_ / "maps"), std::vector<std::string>{"E1M1.qm"});
    fs::remove(MapPath());
  }
  {
    SCOPED_TRACE("maps is a file");
    fs::remove_all(dir_ / "maps");
    WriteFileText(dir_ / "maps", "not a folder");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveMap(editor_));
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
    EXPECT_EQ(ReadFileText(dir_ / "maps"), "not a folder");
    fs::remove(dir_ / "maps");
  }
  {
    SCOPED_TRACE("a path too long");
    Editor far = MakeTestEditor();
    AddEntities(far, 3);
    far.workDir = dir_ / std::string(300, 'w');  // one name longer than any file system allows
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveMap(far));
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadMap(far));
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
    EXPECT_EQ(far.tiles.Count(), 40u) << "the failed load keeps the map";
  }
  if (::geteuid() != 0) {
    SCOPED_TRACE("read-only maps/");
    fs::create_directory(dir_ / "maps");
    WriteFileText(MapPath(), saved_);
    ::chmod((dir_ / "maps").c_str(), 0555);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveMap(editor_));
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
    ::chmod((dir_ / "maps").c_str(), 0755);
    EXPECT_EQ(ReadFileText(MapPath()), saved_);
    EXPECT_EQ(Names(dir_ / "maps"), std::vector<std::string>{"E1M1.qm"});
  }
}

// Saves that keep failing leave no backups behind and prune none of the
// distinct versions kept before; the first save that succeeds keeps the
// replaced file once.
TEST_F(DiskFaults, FailedSavesNeitherPileUpBackupsNorPruneVersions) {
  const std::string folder = dir_ / "maps/.history";
  std::vector<std::string> versions;
  for (int i = 0; i < static_cast<int>(kHistoryKept) - 1; ++i)
    versions.push_back(WriteHistoryFile(MapPath(), "version " + std::to_string(i), HistoryKind::kBackup, nullptr)->path);
  for (FileStep step : {FileStep::kWrite, FileStep::kRename}) {
    HookGuard guard([step](FileStep s, const std::string& path) {
      return s == step && path.find("/.history/") == std::string::npos ? ENOSPC : 0;
    });
    for (int i = 0; i < 12; ++i) {
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(SaveMap(editor_));
      ::testing::internal::GetCapturedStderr();
    }
  }
  EXPECT_EQ(ListHistory(folder, "E1M1", HistoryKind::kBackup), versions);
  ASSERT_TRUE(SaveMap(editor_));
  auto backups = ListHistory(folder, "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(backups.size(), kHistoryKept);
  EXPECT_EQ(std::vector<std::string>(backups.begin(), backups.end() - 1), versions);
  EXPECT_EQ(ReadFileText(backups.back()), saved_);
}

// Where the history cannot take a hard link, the replaced bytes are read
// before the save and written after it succeeded; a backup that then finds
// no room costs the save nothing.
TEST_F(DiskFaults, WithoutHardLinksTheBackupIsWrittenAfterTheSave) {
  const std::string next = SerializeMap(editor_);
  const struct {
    const char* what;
    bool backupFits;
  } cases[] = {{"room for both", true}, {"no room for the backup", false}};
  for (const auto& c : cases) {
    WriteFileText(MapPath(), saved_);
    fs::remove_all(dir_ / "maps/.history");
    std::vector<FileStep> order;
    HookGuard guard([&](FileStep s, const std::string& path) {
      const bool history = path.find("/.history/") != std::string::npos;
      if (s == FileStep::kLink) return EPERM;
      if (s == FileStep::kRename) order.push_back(history ? FileStep::kLink : FileStep::kRename);
      return history && s == FileStep::kWrite && !c.backupFits ? ENOSPC : 0;
    });
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(SaveMap(editor_)) << c.what;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFileText(MapPath()), next) << c.what;
    const auto backups = ListHistory(dir_ / "maps/.history", "E1M1", HistoryKind::kBackup);
    if (c.backupFits) {
      ASSERT_EQ(backups.size(), 1u) << c.what;
      EXPECT_EQ(ReadFileText(backups[0]), saved_);
      EXPECT_EQ(err, "");
      // The map was placed first ("kLink" stands for the backup's placing).
      EXPECT_EQ(order, (std::vector<FileStep>{FileStep::kRename, FileStep::kLink}));
    } else {
      EXPECT_TRUE(backups.empty()) << c.what;
      EXPECT_EQ(CountLines(err), 1) << err;
      EXPECT_NE(err.find("no backup of the replaced file was kept"), std::string::npos) << err;
    }
  }
}

// A real small disk: a backup never takes the space its save needs.
TEST_F(DiskFaults, ANearlyFullDiskStillTakesTheSaveAndItsBackup) {
  const std::string mount = dir_ / "small";
  fs::create_directories(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=200k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount};
  Editor editor = MakeTestEditor();
  editor.workDir = mount;
  auto fill = [&editor](int salt) {
    editor.tiles.Clear();
    for (int i = 0; i < 2000; ++i) {
      TTile tile;
      tile.x = i * 16;
      tile.y = salt * 16;
      tile.texture = editor.catalogue.At(i % 3);
      tile.textureIndex = i % 3;
      editor.tiles.Append(tile);
    }
  };
  fill(1);
  ASSERT_TRUE(SaveMap(editor));
  const std::string old = ReadFileText(mount + "/maps/E1M1.qm");
  ASSERT_GT(old.size(), 30000u);
  // Leave less room than the map and its copy would take together.
  const std::string filler = mount + "/filler";
  for (size_t size = 200 * 1024; size >= 4096; size -= 4096) {
    std::error_code ignored;
    fs::remove(filler, ignored);
    WriteFileText(filler, std::string(size, 'x'));
    if (fs::file_size(filler) == size && fs::space(mount).available >= old.size() + old.size() / 2 &&
        fs::space(mount).available < 2 * old.size())
      break;
  }
  ASSERT_LT(fs::space(mount).available, 2 * old.size());
  fill(2);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SaveMap(editor));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_TRUE(ReadFileText(mount + "/maps/E1M1.qm") == SerializeMap(editor)) << "the map holds the save";
  auto backups = ListHistory(mount + "/maps/.history", "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(ReadFileText(backups[0]) == old) << "the backup holds the replaced map";

  // The next save finds the room taken by that backup: the oldest backups
  // give way, the save goes through, and one line says so.
  const std::string second = ReadFileText(mount + "/maps/E1M1.qm");
  fill(3);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SaveMap(editor));
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(line), 1) << line;
  EXPECT_NE(line.find("to make room for the save"), std::string::npos) << line;
  EXPECT_TRUE(ReadFileText(mount + "/maps/E1M1.qm") == SerializeMap(editor)) << "the map holds the save";
  backups = ListHistory(mount + "/maps/.history", "E1M1", HistoryKind::kBackup);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(ReadFileText(backups[0]) == second) << "the backup holds the map the last save replaced";
}

// A full disk midway through the content: RLIMIT_FSIZE makes the kernel
// refuse the write past the limit after a part has gone out. Run in a child
// so the limit stays there.
TEST_F(DiskFaults, DiskFullMidwayKeepsTheOldFile) {
  const std::string next = SerializeMap(editor_);
  ASSERT_GT(next.size(), 600u);
  const std::string errPath = dir_ / "child-stderr";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{500, 500};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    _exit(SaveMap(editor_) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the save must report the failure";
  EXPECT_EQ(ReadFileText(MapPath()), saved_);
  EXPECT_EQ(Names(dir_ / "maps"), std::vector<std::string>{"E1M1.qm"});
  ExpectOnlyCompleteBackups("disk full");
  const std::string err = ReadFileText(errPath);
  EXPECT_EQ(CountLines(err), 1) << err;
  EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
}

// The process dies at each step of a save (a crash, a kill, a power cut as
// far as this process can tell). The real name always holds the complete
// old map; the next save in a new process goes through and the one after
// that loads what it wrote.
TEST_F(DiskFaults, SaveKilledAtAnyStepNeverLeavesAPartialMap) {
  const FileStep steps[] = {FileStep::kCreateTemp, FileStep::kWrite, FileStep::kSync, FileStep::kClose,
                            FileStep::kRename};
  const std::string next = SerializeMap(editor_);
  for (FileStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    WriteFileText(MapPath(), saved_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetFileFaultHook([step](FileStep s, const std::string& path) {
        if (s == step && path.find("/.history/") == std::string::npos) ::raise(SIGKILL);
        return 0;
      });
      SaveMap(editor_);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the hook must have been reached";
    EXPECT_EQ(ReadFileText(MapPath()), saved_);

    // Loading now gives the old map, whatever was left beside it.
    Editor reader = MakeTestEditor();
    reader.workDir = dir_.path();
    ASSERT_TRUE(LoadMap(reader));
    EXPECT_EQ(SerializeMap(reader), saved_);

    ASSERT_TRUE(SaveMap(editor_));
    EXPECT_EQ(ReadFileText(MapPath()), next);
  }
}

// A temporary file of the name a save is about to use already exists: a
// leftover of a killed run whose process id came round again. The save goes
// through under another name and leaves the stranger's file alone, even when
// it is a link to some other file.
TEST_F(DiskFaults, LeftoverTemporaryFileOfTheSameNameIsSteppedOver) {
  const std::string victim = dir_ / "victim";
  WriteFileText(victim, "not to be written");
  for (const bool asLink : {false, true}) {
    SCOPED_TRACE(asLink ? "a link" : "a file");
    std::vector<std::string> planted;
    HookGuard guard([&](FileStep s, const std::string& path) {
      if (s == FileStep::kCreateTemp && planted.size() < 3 && path.find("/.history/") == std::string::npos) {
        if (asLink)
          fs::create_symlink(victim, path);
        else
          WriteFileText(path, "half a map from a killed run");
        planted.push_back(path);
      }
      return 0;
    });
    ASSERT_TRUE(SaveMap(editor_));
    ASSERT_EQ(planted.size(), 3u);
    EXPECT_EQ(ReadFileText(MapPath()), SerializeMap(editor_));
    EXPECT_EQ(ReadFileText(victim), "not to be written");
    for (const std::string& path : planted) {
      EXPECT_EQ(asLink ? fs::is_symlink(path) : fs::is_regular_file(path), true) << path;
      fs::remove(path);
    }
    EXPECT_EQ(Names(dir_ / "maps"), std::vector<std::string>{"E1M1.qm"});
  }
}

TEST_F(DiskFaults, FailedLoadKeepsTheMapInMemory) {
  const std::string inMemory = SerializeMap(editor_);
  int reads = 0;
  struct Case {
    const char* what;
    FileFaultHook hook;
    void (*prepare)(const std::string& mapPath);
    std::string reason;  // what the line must say
  };
  const Case cases[] = {
      {"no such map", nullptr, [](const std::string& p) { fs::remove(p); }, std::strerror(ENOENT)},
      {"the map is a folder", nullptr,
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "a folder"},
      {"the map is a FIFO", nullptr,
       [](const std::string& p) {
         fs::remove_all(p);
         ::mkfifo(p.c_str(), 0600);
       },
       "a FIFO"},
      {"cannot open", [](FileStep s, const std::string&) { return s == FileStep::kOpenRead ? EACCES : 0; }, nullptr,
       std::strerror(EACCES)},
      {"read error after the first block",
       [&reads](FileStep s, const std::string&) { return s == FileStep::kRead && ++reads > 1 ? EIO : 0; }, nullptr,
       std::strerror(EIO)},
      {"too large", nullptr,
       [](const std::string& p) { fs::resize_file(p, (size_t{1} << 30) + 1); },  // sparse: costs no disk
       "larger than the limit of 1024 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(MapPath());
    WriteFileText(MapPath(), saved_);
    if (c.prepare) c.prepare(MapPath());
    HookGuard guard(c.hook);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadMap(editor_));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_NE(err.find("E1M1.qm"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(SerializeMap(editor_), inMemory);
  }
  EXPECT_GT(reads, 1) << "the read fault was reached";
}

}  // namespace
