#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/log.h"

using namespace kelmar;

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelmar-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

TEST_F(Files, ListingHoldsEveryEntryWithDotAndDotDot) {
  Write("brick.png", "x");
  Write(".hidden", "");
  fs::create_directory(Path("sub"));
  const auto names = ListFolder(dir_);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(Sorted(*names), (std::vector<std::string>{".", "..", ".hidden", "brick.png", "sub"}));
  EXPECT_FALSE(ListFolder(Path("missing")).has_value());
  EXPECT_FALSE(ListFolder(Path("brick.png")).has_value());
}

TEST(FileNames, StripAndJoin) {
  const std::pair<std::string, std::string> extensions[] = {
      {"brick.png", "brick"}, {"Wall.Old.PNG", "Wall.Old"}, {".png", ""},       {"noext", "noext"},
      {"trailing.", "trailing"}, {"", ""},                  {"a.d/file", "a.d/file"}, {"a.d/f.x", "a.d/f"}};
  for (const auto& [name, stripped] : extensions) EXPECT_EQ(StripExtension(name), stripped) << name;

  const std::pair<std::string, std::string> directories[] = {
      {"textures/brick.png", "brick.png"}, {"brick.png", "brick.png"}, {"/a/b/c", "c"}, {"maps/", ""}};
  for (const auto& [path, name] : directories) EXPECT_EQ(StripDirectory(path), name) << path;

  EXPECT_EQ(JoinPath("", "E1M1.qm"), "E1M1.qm");
  EXPECT_EQ(JoinPath("maps", "E1M1.qm"), "maps/E1M1.qm");
  EXPECT_EQ(JoinPath("maps/", "E1M1.qm"), "maps/E1M1.qm");
}

TEST_F(Files, ReadsRegularFilesWhole) {
  const std::string bytes("\x89PNG\0\r\n\xff", 8);
  Write("a.bin", bytes);
  Write("empty", "");
  const auto read = ReadWholeFile(Path("a.bin"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
  EXPECT_TRUE(ReadWholeFile(Path("empty")).value().empty());
  EXPECT_TRUE(ReadWholeFile(Path("a.bin"), 8).has_value()) << "exactly the limit";
}

TEST_F(Files, RefusesWhatIsNotASmallRegularFile) {
  Write("big", std::string(100, 'x'));
  fs::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile(Path("missing")).has_value());
  EXPECT_FALSE(ReadWholeFile(Path("folder")).has_value());
  EXPECT_FALSE(ReadWholeFile(Path("fifo")).has_value()) << "and returns at once, with no writer";
  EXPECT_FALSE(ReadWholeFile(Path("big"), 99).has_value());
}

TEST_F(Files, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
  Write("E1M1.qm", "a much longer old content");
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(Path("E1M1.qm"), "TILES\n", &error)) << error;
  EXPECT_EQ(Read(Path("E1M1.qm")), "TILES\n");
  EXPECT_EQ(Sorted(*ListFolder(dir_)), (std::vector<std::string>{".", "..", "E1M1.qm"}));

  ASSERT_TRUE(WriteFileAtomic(Path("E1M1.qm"), "", &error)) << error;
  EXPECT_EQ(Read(Path("E1M1.qm")), "");
}

TEST_F(Files, AtomicWriteCreatesAMissingFolderAndKeepsPermissions) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(Path("maps/E1M2.qm"), "THINGS\n", &error)) << error;
  EXPECT_EQ(Read(Path("maps/E1M2.qm")), "THINGS\n");

  ::chmod(Path("maps/E1M2.qm").c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomic(Path("maps/E1M2.qm"), "again", &error)) << error;
  struct stat info;
  ASSERT_EQ(::stat(Path("maps/E1M2.qm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(Files, FailedAtomicWritesKeepTheOldFileAndNoTemporary) {
  Write("maps", "a file where the folder should be");
  fs::create_directory(Path("folder-target"));
  const std::string targets[] = {
      "maps/E1M1.qm",            // the folder is a file
      "folder-target",           // the target is a folder: the rename fails after writing
      "missing/deeper/E1M1.qm",  // only the last folder is created
  };
  for (const std::string& target : targets) {
    const auto before = Sorted(*ListFolder(dir_));
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(Path(target), "new", &error)) << target;
    EXPECT_NE(error.find(dir_), std::string::npos) << "names the path: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(Sorted(*ListFolder(dir_)), before) << target << ": no temporary file left";
  }
  EXPECT_EQ(Read(Path("maps")), "a file where the folder should be");
  EXPECT_TRUE(fs::is_empty(Path("folder-target")));
}

TEST_F(Files, AtomicWriteIntoAReadOnlyFolderFailsCleanly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::create_directory(Path("maps"));
  const std::string old = std::string("TILES\n\0binary\r\n", 15);
  std::ofstream(Path("maps/E1M1.qm"), std::ios::binary) << old;
  ::chmod(Path("maps").c_str(), 0555);
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(Path("maps/E1M1.qm"), "new", &error));
  EXPECT_NE(error.find("E1M1.qm"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("maps/E1M1.qm")), old);
  EXPECT_EQ(Sorted(*ListFolder(Path("maps"))), (std::vector<std::string>{".", "..", "E1M1.qm"}));
}

TEST(Log, StandardOutputLinesEndInCrLf) {
  ::testing::internal::CaptureStdout();
  WriteStdoutLine("TEXTURE LOADED: brick");
  WriteStdoutLine("");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TEXTURE LOADED: brick\r\n\r\n");

  ::testing::internal::CaptureStderr();
  WriteStderrLine("cannot open maps/E1M1.qm");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cannot open maps/E1M1.qm\n");
}

}  // namespace
