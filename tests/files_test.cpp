/*
 * Tests the platform file layer and the output rule. The areas covered are folder listing, path
 * text, size-limited whole-file reads, byte-for-byte comparison of a file with a buffer, atomic
 * writes, the choice WriteOutputFile makes from what lies at an output path, and how log lines
 * end. Each Files test runs in a fresh temporary folder made by SetUp and removed by TearDown, so
 * exact listings can prove that no temporary file is left behind. Failures are injected through
 * SetFileFaultHook, and tests that set it clear it with nullptr, so later tests use real file
 * calls.
 */
#include "cli/output_file.h"
#include "platform/file_faults.h"
#include "platform/file_reading.h"
#include "platform/file_writing.h"
#include "platform/path_text.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own folder under the system temporary path. Path builds names
// inside it, Write stores exact bytes, Read returns a file's bytes, and Sorted makes listings
// comparable whatever order the folder yields them in.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X characters in place, so the pattern must be a mutable string
    // passed through data(); dir_ then holds the name it chose.
    std::string pattern = (fs::temp_directory_path() / "kelmar-files-XXXXXX").string();
    // A null return means no folder was made; the fatal assertion stops the test before anything
    // runs against an empty dir_.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner permissions are added back first because one test leaves a folder at 0555, where its
    // entries could not be removed. Errors are ignored so cleanup never fails a test.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps bytes such as CR LF unchanged; the temporary stream flushes and closes at
    // the end of the statement.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to end of file; if the file cannot be opened the stream fails at once and the result
    // is empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// ListFolder returns raw names, including dot, dot-dot and hidden entries, in no set order, hence
// Sorted. A missing path or a regular file gives no value.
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

// StripExtension cuts at the last dot of the final component only: "a.d/file" keeps its folder's
// dot, "a.d/f.x" becomes "a.d/f", and ".png" strips to empty.
TEST(FileNames, StripAndJoin) {
  const std::pair<std::string, std::string> extensions[] = {
      {"brick.png", "brick"}, {"Wall.Old.PNG", "Wall.Old"}, {".png", ""},       {"noext", "noext"},
      {"trailing.", "trailing"}, {"", ""},                  {"a.d/file", "a.d/file"}, {"a.d/f.x", "a.d/f"}};
  for (const auto& [name, stripped] : extensions) EXPECT_EQ(StripExtension(name), stripped) << name;

  // StripDirectory keeps what follows the last slash, so "maps/" gives an empty name.
  const std::pair<std::string, std::string> directories[] = {
      {"textures/brick.png", "brick.png"}, {"brick.png", "brick.png"}, {"/a/b/c", "c"}, {"maps/", ""}};
  for (const auto& [path, name] : directories) EXPECT_EQ(StripDirectory(path), name) << path;

  // JoinPath adds a slash only when the folder is non-empty and does not already end in one.
  EXPECT_EQ(JoinPath("", "E1M1.qm"), "E1M1.qm");
  EXPECT_EQ(JoinPath("maps", "E1M1.qm"), "maps/E1M1.qm");
  EXPECT_EQ(JoinPath("maps/", "E1M1.qm"), "maps/E1M1.qm");
}

TEST_F(Files, ReadsRegularFilesWhole) {
  // The length 8 is given because the bytes include a NUL, which would otherwise end the string
  // early.
  const std::string bytes("\x89PNG\0\r\n\xff", 8);
  Write("a.bin", bytes);
  Write("empty", "");
  const auto read = ReadWholeFile(Path("a.bin"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
  EXPECT_TRUE(ReadWholeFile(Path("empty")).value().empty());
  // The second argument is a size limit and is inclusive: 8 bytes pass a limit of 8, while the
  // next test refuses 100 bytes against 99.
  EXPECT_TRUE(ReadWholeFile(Path("a.bin"), 8).has_value()) << "exactly the limit";
}

TEST_F(Files, RefusesWhatIsNotASmallRegularFile) {
  Write("big", std::string(100, 'x'));
  fs::create_directory(Path("folder"));
  // Opening a named pipe for reading would wait for a writer, so ReadWholeFile must refuse it
  // without blocking.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile(Path("missing")).has_value());
  EXPECT_FALSE(ReadWholeFile(Path("folder")).has_value());
  EXPECT_FALSE(ReadWholeFile(Path("fifo")).has_value()) << "and returns at once, with no writer";
  EXPECT_FALSE(ReadWholeFile(Path("big"), 99).has_value());
}

// Differences anywhere, across the pieces the file is read in, and at the end.
TEST_F(Files, FileHoldsComparesEveryByte) {
  // 200000 bytes is long enough to be read in several pieces. The values cycle through 23 letters,
  // so a misplaced piece would not compare equal by chance.
  std::string large(200000, 'm');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  Write("large", large);
  Write("empty", "");
  const struct {
    const char* file;
    std::string bytes;
    bool holds;
  } cases[] = {
      {"large", large, true},
      {"large", large.substr(0, large.size() - 1), false},
      {"large", large + "x", false},
      {"large", std::string(1, 'z') + large.substr(1), false},
      {"large", large.substr(0, 65536) + "z" + large.substr(65537), false},
      {"large", large.substr(0, large.size() - 1) + "z", false},
      {"empty", "", true},
      {"empty", "x", false},
  };
  // Every row must give a value, and only a mismatch gives false; errors come back as an empty
  // optional instead.
  for (const auto& c : cases) {
    const std::optional<bool> holds = FileHolds(Path(c.file), c.bytes);
    ASSERT_TRUE(holds.has_value()) << c.file << " " << c.bytes.size();
    EXPECT_EQ(*holds, c.holds) << c.file << " " << c.bytes.size();
  }
  fs::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  // An unreadable path differs from a mismatch: it returns no value and fills the optional error
  // text.
  for (const char* unreadable : {"missing", "folder", "fifo"}) {
    std::string error;
    EXPECT_FALSE(FileHolds(Path(unreadable), "", &error).has_value()) << unreadable;
    EXPECT_FALSE(error.empty()) << unreadable;
  }
}

TEST_F(Files, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
  // The old content is longer than the new, so a write that did not truncate would leave trailing
  // bytes behind.
  Write("E1M1.qm", "a much longer old content");
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(Path("E1M1.qm"), "TILES\n", &error)) << error;
  EXPECT_EQ(Read(Path("E1M1.qm")), "TILES\n");
  // Exactly one entry besides dot and dot-dot means no temporary file from the write survives.
  EXPECT_EQ(Sorted(*ListFolder(dir_)), (std::vector<std::string>{".", "..", "E1M1.qm"}));

  // An empty payload still replaces the file rather than being skipped.
  ASSERT_TRUE(WriteFileAtomic(Path("E1M1.qm"), "", &error)) << error;
  EXPECT_EQ(Read(Path("E1M1.qm")), "");
}

TEST_F(Files, AtomicWriteCreatesAMissingFolderAndKeepsPermissions) {
  std::string error;
  // The maps folder does not exist yet, so WriteFileAtomic must create it.
  ASSERT_TRUE(WriteFileAtomic(Path("maps/E1M2.qm"), "THINGS\n", &error)) << error;
  EXPECT_EQ(Read(Path("maps/E1M2.qm")), "THINGS\n");

  ::chmod(Path("maps/E1M2.qm").c_str(), 0640);
  // After chmod to 0640, the rewrite must give the replacement the old file's mode, which stat
  // checks below.
  ASSERT_TRUE(WriteFileAtomic(Path("maps/E1M2.qm"), "again", &error)) << error;
  struct stat info;
  ASSERT_EQ(::stat(Path("maps/E1M2.qm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(Files, FailedAtomicWritesKeepTheOldFileAndNoTemporary) {
  // A regular file named maps sits where a folder is needed.
  Write("maps", "a file where the folder should be");
  fs::create_directory(Path("folder-target"));
  const std::string targets[] = {
      "maps/E1M1.qm",            // the folder is a file
      "folder-target",           // the target is a folder: the rename fails after writing
      "missing/deeper/E1M1.qm",  // only the last folder is created
  };
  for (const std::string& target : targets) {
    // The listing taken before each attempt is the baseline that a failed write must leave
    // unchanged.
    const auto before = Sorted(*ListFolder(dir_));
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(Path(target), "new", &error)) << target;
    // The error must name the full path and fit on one line.
    EXPECT_NE(error.find(dir_), std::string::npos) << "names the path: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(Sorted(*ListFolder(dir_)), before) << target << ": no temporary file left";
  }
  EXPECT_EQ(Read(Path("maps")), "a file where the folder should be");
  EXPECT_TRUE(fs::is_empty(Path("folder-target")));
}

TEST_F(Files, AtomicWriteIntoAReadOnlyFolderFailsCleanly) {
  // Root bypasses folder write permission, so the failure this test relies on would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::create_directory(Path("maps"));
  // The old content holds a NUL and CR LF; the explicit length of 15 keeps every byte for the
  // survival check below.
  const std::string old = std::string("TILES\n\0binary\r\n", 15);
  std::ofstream(Path("maps/E1M1.qm"), std::ios::binary) << old;
  ::chmod(Path("maps").c_str(), 0555);
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(Path("maps/E1M1.qm"), "new", &error));
  EXPECT_NE(error.find("E1M1.qm"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("maps/E1M1.qm")), old);
  EXPECT_EQ(Sorted(*ListFolder(Path("maps"))), (std::vector<std::string>{".", "..", "E1M1.qm"}));
}

// Reading names why it failed, in words a user can act on.
TEST_F(Files, FailedReadsSayWhy) {
  Write("big", std::string(100, 'x'));
  fs::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  // The link names itself, so resolving it never ends and the system reports a loop.
  fs::create_symlink("loop", Path("loop"));
  const struct {
    const char* name;
    size_t limit;
    const char* reason;
  } cases[] = {
      {"missing", 1000, "No such file or directory"},
      {"folder", 1000, "a folder"},
      {"fifo", 1000, "a FIFO"},
      {"big", 99, "larger than the limit of 99 bytes"},
      {"loop", 1000, "Too many levels of symbolic links"},
  };
  // Each reason must appear in the error text. System failures use their strerror wording, and the
  // size refusal states the limit.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadWholeFile(Path(c.name), c.limit, &error).has_value()) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  Write("sparse", "");
  // 3 << 20 makes a 3 MiB file without writing data, so the size check must go by the reported
  // size. A limit of 2 << 20 is then worded as "2 MiB" rather than in bytes, as the exact
  // comparison shows.
  fs::resize_file(Path("sparse"), 3 << 20);
  EXPECT_FALSE(ReadWholeFile(Path("sparse"), 2 << 20, &error).has_value());
  EXPECT_EQ(error, "larger than the limit of 2 MiB");
  // The hook fails only the read open, with EACCES; returning 0 lets every other step proceed, so
  // the error is exactly strerror(EACCES).
  SetFileFaultHook([](FileStep s, const std::string&) { return s == FileStep::kOpenRead ? EACCES : 0; });
  EXPECT_FALSE(ReadWholeFile(Path("big"), 1000, &error).has_value());
  // Cleared right after the one call it is meant for, so later tests use real file calls.
  SetFileFaultHook(nullptr);
  EXPECT_EQ(error, std::strerror(EACCES));
}

// Saving through a link replaces the file the link leads to, in that file's
// folder, and keeps the link; a link that leads nowhere fails and changes
// nothing.
TEST_F(Files, AtomicWriteThroughLinksReplacesTheirTarget) {
  fs::create_directory(Path("maps"));
  fs::create_directory(Path("elsewhere"));
  Write("elsewhere/real.qm", "old");
  ::chmod(Path("elsewhere/real.qm").c_str(), 0640);
  // The relative target resolves from maps to elsewhere/real.qm.
  fs::create_symlink("../elsewhere/real.qm", Path("maps/relative.qm"));
  // chain.qm holds an absolute path to relative.qm, so saving through it takes two hops before
  // reaching the real file.
  fs::create_symlink(Path("maps/relative.qm"), Path("maps/chain.qm"));  // absolute, then relative
  for (const char* link : {"maps/relative.qm", "maps/chain.qm"}) {
    SCOPED_TRACE(link);
    const fs::path before = fs::read_symlink(Path(link));
    std::string error;
    // Each link gets distinct text, so the read below proves this pass wrote it.
    ASSERT_TRUE(WriteFileAtomic(Path(link), std::string("new from ") + link, &error)) << error;
    EXPECT_EQ(Read(Path("elsewhere/real.qm")), std::string("new from ") + link);
    EXPECT_EQ(fs::read_symlink(Path(link)), before) << "the link stays a link";
    struct stat info;
    ASSERT_EQ(::stat(Path("elsewhere/real.qm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only real.qm remains in elsewhere after each pass.
    EXPECT_EQ(Sorted(*ListFolder(Path("elsewhere"))), (std::vector<std::string>{".", "..", "real.qm"}));
  }

  fs::create_symlink("../elsewhere/gone.qm", Path("maps/dangling.qm"));
  // loop_a and loop_b point at each other, and self.qm points at itself; both kinds must be
  // reported with the word "loop".
  fs::create_symlink("loop_b.qm", Path("maps/loop_a.qm"));
  fs::create_symlink("loop_a.qm", Path("maps/loop_b.qm"));
  fs::create_symlink("self.qm", Path("maps/self.qm"));
  const struct {
    const char* link;
    const char* says;
  } broken[] = {
      {"maps/dangling.qm", "which does not exist"},
      {"maps/loop_a.qm", "loop"},
      {"maps/self.qm", "loop"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.link);
    // Both folders are captured before each attempt, so any created temporary or replaced link
    // would show as a difference.
    const auto folders = std::make_pair(Sorted(*ListFolder(Path("maps"))), Sorted(*ListFolder(Path("elsewhere"))));
    const fs::path target = fs::read_symlink(Path(c.link));
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(Path(c.link), "new", &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(Path(c.link)), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(Path(c.link)));
    EXPECT_EQ(fs::read_symlink(Path(c.link)), target);
    EXPECT_EQ(std::make_pair(Sorted(*ListFolder(Path("maps"))), Sorted(*ListFolder(Path("elsewhere")))), folders);
  }
}

// Leftovers of killed saves may take every name a save would try first; the
// save still goes through. When no name at all can be had, the line says so.
TEST_F(Files, AtomicWriteFindsATemporaryNamePastManyLeftovers) {
  int planted = 0;
  // For the first 150 temporary-name attempts the hook creates a file at the proposed path, so
  // that name is taken when the real create runs. The save must keep trying new names past all of
  // them.
  SetFileFaultHook([&](FileStep s, const std::string& path) {
    if (s == FileStep::kCreateTemp && planted < 150) {
      std::ofstream(path) << "leftover";
      ++planted;
    }
    return 0;
  });
  std::string error;
  EXPECT_TRUE(WriteFileAtomic(Path("E1M1.qm"), "TILES\n", &error)) << error;
  EXPECT_EQ(Read(Path("E1M1.qm")), "TILES\n");
  // The hook fired for 150 attempts before a free name was found.
  EXPECT_EQ(planted, 150);

  // Failing every temporary create with EEXIST means no name can be had; the save must give up,
  // say so, and keep the TILES content.
  SetFileFaultHook([](FileStep s, const std::string&) { return s == FileStep::kCreateTemp ? EEXIST : 0; });
  EXPECT_FALSE(WriteFileAtomic(Path("E1M1.qm"), "lost", &error));
  SetFileFaultHook(nullptr);
  EXPECT_NE(error.find("no free name for a temporary file"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("E1M1.qm")), "TILES\n");
}

// The output rule of every program that writes a file, one row per kind of
// thing found at the output path.
TEST_F(Files, OutputRuleByWhatIsAtThePath) {
  Write("map.qm", "the input");
  Write("old.png", "old picture");
  fs::create_directory(Path("folder"));
  fs::create_symlink("map.qm", Path("link-to-input"));
  // The hard link shares the input's file under another name, so only the file's identity, not its
  // path, can catch it.
  fs::create_hard_link(Path("map.qm"), Path("hard-link-to-input"));
  fs::create_symlink("old.png", Path("link-to-old"));
  fs::create_symlink("nowhere.png", Path("dangling"));
  // NullDeviceIn gives the null device path for this folder. When that is not /dev/null, it is a
  // null-device entry inside dir_, added to the expected listing below.
  const std::string null = NullDeviceIn(dir_);
  fs::create_symlink(null, Path("link-to-null"));
  fs::create_symlink("loop", Path("loop"));
  const std::vector<std::string> inputs = {Path("map.qm")};
  const struct {
    std::string out;
    OutputResult result;
    std::string landsIn;  // the file that must then hold the bytes
    const char* says;     // part of the refusal
  } cases[] = {
      {Path("new.png"), OutputResult::kWritten, Path("new.png"), ""},
      {Path("old.png"), OutputResult::kWritten, Path("old.png"), ""},
      {Path("link-to-old"), OutputResult::kWritten, Path("old.png"), ""},
      {null, OutputResult::kWritten, "", ""},
      {Path("link-to-null"), OutputResult::kWritten, "", ""},
      {Path("folder"), OutputResult::kRefused, "", "is a folder"},
      {Path("map.qm"), OutputResult::kRefused, "", "refusing to write over it"},
      {Path("link-to-input"), OutputResult::kRefused, "", "refusing to write over it"},
      {Path("hard-link-to-input"), OutputResult::kRefused, "", "refusing to write over it"},
      {Path("dangling"), OutputResult::kRefused, "", "does not exist"},
      {Path("loop"), OutputResult::kRefused, "", "loop"},
  };
  // Rows with landsIn check that the bytes arrived there. Refusals must match OutputRefusal's
  // text, so both functions agree on the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::string error;
    EXPECT_EQ(WriteOutputFile(c.out, "PNG", inputs, &error), c.result) << error;
    if (!c.landsIn.empty()) {
      EXPECT_EQ(Read(c.landsIn), "PNG");
    }
    // An empty says string is found at position 0 in any text, so written rows pass this check.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    if (c.result == OutputResult::kRefused) {
      EXPECT_EQ(OutputRefusal(c.out, inputs), error);
    }
  }
  // Afterwards the input is untouched, links stay links, and the null device is still a character
  // device rather than a replaced file.
  EXPECT_EQ(Read(Path("map.qm")), "the input");
  EXPECT_TRUE(fs::is_symlink(Path("link-to-old")));
  EXPECT_TRUE(fs::is_symlink(Path("dangling")));
  EXPECT_TRUE(fs::is_character_file(null)) << "written through, never replaced (this matters as root)";
  EXPECT_TRUE(fs::is_empty(Path("folder")));
  std::vector<std::string> expected = {".",      "..",       "dangling", "folder",  "hard-link-to-input",
                                       "link-to-input", "link-to-null", "link-to-old", "loop", "map.qm",
                                       "new.png", "old.png"};
  if (null != "/dev/null") expected.push_back("null-device");
  EXPECT_EQ(Sorted(*ListFolder(dir_)), Sorted(expected));
}

TEST_F(Files, OutputRuleWritesFifosAndStandardOutputStraightThrough) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  // A child process reads the pipe, since opening a FIFO for writing waits until a reader opens
  // it. alarm(20) ends the child if nothing comes.
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::alarm(20);
    std::ifstream in(Path("fifo"), std::ios::binary);
    std::ofstream(Path("received"), std::ios::binary) << in.rdbuf();
    // _exit leaves the child without running the test framework's exit handlers.
    _exit(0);
  }
  std::string error;
  EXPECT_EQ(WriteOutputFile(Path("fifo"), "through the pipe", {}, &error), OutputResult::kWritten) << error;
  int status = 0;
  // Waiting for the child makes sure received is complete before it is read.
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_EQ(Read(Path("received")), "through the pipe");
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));

  ::testing::internal::CaptureStdout();
  // "-" means standard output; no file of that name may be created.
  EXPECT_EQ(WriteOutputFile("-", "to stdout", {}, &error), OutputResult::kWritten) << error;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout");
  EXPECT_FALSE(fs::exists(Path("-"))) << "no file named -";

  // Standard output appending to the input map is the input all the same.
  Write("map.qm", "the input");
  // Standard output is redirected to the input map opened for appending. WriteOutputFile must see
  // that "-" is the input file and refuse, and stdout is restored afterwards.
  const int saved = ::dup(STDOUT_FILENO);
  const int map = ::open(Path("map.qm").c_str(), O_WRONLY | O_APPEND);
  ::dup2(map, STDOUT_FILENO);
  const OutputResult result = WriteOutputFile("-", "PNG", {Path("map.qm")}, &error);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(map);
  EXPECT_EQ(result, OutputResult::kRefused);
  EXPECT_NE(error.find("refusing to write over it"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("map.qm")), "the input");
}

// WriteStdoutLine ends lines with CR LF and WriteStderrLine with LF. Control bytes inside a line
// are written as backslash-x hex escapes, so ESC and CR appear as \x1B and \x0D in the expected
// text.
TEST(Log, LinesEndInCrLfOnStandardOutputAndShowNoTerminalControls) {
  ::testing::internal::CaptureStdout();
  WriteStdoutLine("TEXTURE LOADED: brick");
  WriteStdoutLine("");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TEXTURE LOADED: brick\r\n\r\n");

  ::testing::internal::CaptureStderr();
  WriteStderrLine("cannot open maps/E1M1.qm");
  WriteStderrLine("cannot open maps/\x1B[2J\r.qm");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cannot open maps/E1M1.qm\ncannot open maps/\\x1B[2J\\x0D.qm\n");
}

}  // namespace
