// Standard streams that are closed, full or abandoned by their reader: every
// program starts with descriptors 0-2 open, the editor's writes never hang,
// and a command-line program whose output was not written exits with 2 and
// says so on standard error. What the programs print there is text a
// terminal shows, whatever names the files hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/output_file.h"
#include "platform/quoted_text.h"
#include "platform/standard_streams.h"

namespace fs = std::filesystem;
using namespace kelmar;

namespace {

// Reads until a zero-byte read, which on a pipe means every write end is closed. It retries reads
// cut short by a signal and stops quietly at any other error. Callers must close their own copy of
// the write end first, or this call never returns.
std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Runs `body` in a child process; true when it returned true.
template <typename Body>
bool InChild(Body body) {
  // The child leaves with _exit, so it runs no atexit handlers of the test binary and flushes no
  // stdio buffers it inherited. A body that returns false, or a child killed by a signal
  // (WIFEXITED false), counts as a failure.
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each case runs in a forked child because it closes descriptors or changes signal handling. The
// test process keeps its own descriptors 0-2.
TEST(PrepareStandardStreams, FillsClosedDescriptorsSoLaterFilesCannotTakeThem) {
  EXPECT_TRUE(InChild([] {
    // Descriptors 0 and 2 are closed but 1 is left open, so the check shows that
    // StandardStreamWasClosed records each descriptor on its own: 0 and 2 report closed and 1 does
    // not.
    close(0);
    close(2);
    PrepareStandardStreams();
    // open returns the lowest free descriptor. If 0 were still free here it would be chosen, and
    // this file would then be read as standard input. A result above 2 shows that all three
    // standard descriptors are taken.
    const int later = open("/dev/zero", O_RDONLY);
    return fcntl(0, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1 && later > 2 && StandardStreamWasClosed(0) &&
           !StandardStreamWasClosed(1) && StandardStreamWasClosed(2) && write(2, "x", 1) == 1;
  }));
  // Output written straight to standard output is not lost in the /dev/null
  // that took the place of a closed one.
  EXPECT_TRUE(InChild([] {
    // Descriptor 1 is open again once PrepareStandardStreams has run. Even so, the test expects
    // WriteOutputFile to "-" to report kFailed with an error that names standard output.
    close(1);
    PrepareStandardStreams();
    std::string error;
    return WriteOutputFile("-", "PNG", {}, &error) == OutputResult::kFailed &&
           error.find("standard output") != std::string::npos;
  }));
  // A write to a pipe with no reader fails instead of ending the process.
  EXPECT_TRUE(InChild([] {
    // SIGPIPE's default action ends the process, and InChild would then report failure. Getting -1
    // with EPIPE shows the child survives a write to a pipe with no reader.
    PrepareStandardStreams();
    int ends[2];
    if (pipe(ends) != 0) return false;
    close(ends[0]);
    return write(ends[1], "x", 1) == -1 && errno == EPIPE;
  }));
}

TEST(WriteWithin, GivesUpOnStreamsThatDoNotTakeTheBytes) {
  // With SIGPIPE ignored, writes below to a pipe whose reader is gone return EPIPE instead of
  // killing the test binary.
  signal(SIGPIPE, SIG_IGN);
  const std::string big(256 * 1024, 'x');  // more than a pipe holds
  int ends[2];

  ASSERT_EQ(pipe(ends), 0);  // a reader that never reads
  // Nobody reads this pipe, so it fills and the write cannot finish. WriteWithin must return false
  // rather than block.
  EXPECT_FALSE(WriteWithin(ends[1], big, 50));
  // The pipe is already full from the call above, so even a short line fails when the third
  // argument is 0.
  EXPECT_FALSE(WriteWithin(ends[1], "one more line\n", 0));
  close(ends[0]);
  close(ends[1]);

  ASSERT_EQ(pipe(ends), 0);  // a reader that has gone
  close(ends[0]);
  EXPECT_FALSE(WriteWithin(ends[1], "line\n", 50));
  close(ends[1]);

  // Every write to /dev/full fails with ENOSPC.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteWithin(full, "line\n", 50));
  close(full);

  EXPECT_FALSE(WriteWithin(-1, "line\n", 50));
}

TEST(WriteWithin, DeliversEverythingToAReaderThatKeepsUp) {
  std::string text;
  // The lines are numbered, so any lost, repeated or reordered chunk shows up in the comparison at
  // the end.
  for (int i = 0; text.size() < 100 * 1024; ++i) text += "line " + std::to_string(i) + "\n";
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string received;
  // The reader drains the pipe while WriteWithin writes. It only sees end of file after the close
  // below.
  std::thread reader([&] { received = ReadAll(ends[0]); });
  EXPECT_TRUE(WriteWithin(ends[1], text, 10000));
  // The reader must be joined after this close, not before; otherwise ReadAll waits forever and
  // the join deadlocks.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received, text);
}

// ---- the real command-line programs -------------------------------------

enum class Output { Pipe, Closed, DevFull, BrokenPipe };

struct Outcome {
  // The status stays -1 when RunProgram returns an empty Outcome because a pipe could not be made.
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Standard error always goes to a pipe. Standard output follows `how`: a pipe read to the end,
// closed, /dev/full, or a pipe whose read end is already closed.
Outcome RunProgram(const std::vector<std::string>& argv, Output how) {
  int err[2], out[2] = {-1, -1};
  if (pipe(err) != 0) return {};
  if (how == Output::Pipe || how == Output::BrokenPipe) {
    if (pipe(out) != 0) return {};
    if (how == Output::BrokenPipe) {
      // The read end is closed before fork, so no process holds it and the program's first write
      // finds no reader. Setting out[0] to -1 stops the parent from reading or closing it.
      close(out[0]);
      out[0] = -1;
    }
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // An ignored SIGPIPE survives exec, and the WriteWithin test ignores it in this process.
    // Restoring the default means a write to a broken pipe raises SIGPIPE unless the program
    // handles it itself.
    signal(SIGPIPE, SIG_DFL);  // as a shell would start it
    switch (how) {
      case Output::Closed: close(1); break;
      case Output::DevFull: dup2(open("/dev/full", O_WRONLY), 1); break;
      default: dup2(out[1], 1); break;
    }
    dup2(err[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a full path. If exec fails, the child exits
    // with 127.
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes its write ends so that only the child holds them. ReadAll then returns when
  // the child exits, because the child's copies close at that moment.
  close(err[1]);
  if (out[1] >= 0) close(out[1]);
  Outcome o;
  if (out[0] >= 0) {
    o.out = ReadAll(out[0]);
    close(out[0]);
  }
  o.err = ReadAll(err[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // For example, a program killed by SIGPIPE (13 on Linux) reports 141 here. That can never equal
  // the expected 2.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

class CommandOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes running at the same time apart. remove_all clears
    // anything left by an earlier run that had the same ID.
    dir_ = fs::temp_directory_path() / ("kelmar-streams-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work" / "textures");
    fs::copy(fs::path(KELMAR_SOURCE_DIR) / "demo" / "textures", dir_ / "work" / "textures");
    // The tile line in broken.qm has two fields where fine.qm's has six. Programs given broken.qm
    // therefore have something to report.
    std::ofstream(dir_ / "broken.qm", std::ios::binary) << "TILES\r\n1\r\nx,y\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n";
    std::ofstream(dir_ / "script.txt");
    std::ofstream(dir_ / "fine.qm", std::ios::binary) << "TILES\r\n1\r\n0,0,0,a,0,0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string BinaryPath(const char* name) { return std::string(KELMAR_BINARY_DIR) + "/" + name; }

  fs::path dir_;
};

// Each program with something to say on standard output, and the status it
// ends with when that is written.
TEST_F(CommandOutputTest, AnOutputThatCannotBeWrittenEndsWithStatus2AndOneLine) {
  struct Program {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Program> programs = {
      {"kelmar-check", {"--help"}, 0},
      {"kelmar-check", {"--textures", (dir_ / "work" / "textures").string(), (dir_ / "broken.qm").string()}, 1},
      {"kelmar-check", {"--json", "--textures", (dir_ / "work" / "textures").string(), (dir_ / "broken.qm").string()}, 1},
      {"kelmar-render", {"--help"}, 0},
      {"kelmar-convert", {(dir_ / "fine.qm").string()}, 0},
      {"kelmar-capture", {(dir_ / "work").string(), (dir_ / "script.txt").string(), (dir_ / "out.png").string()}, 0},
      {"kelmar-diff", {(dir_ / "fine.qm").string(), (dir_ / "broken.qm").string()}, 1},
      {"kelmar-diff", {"--json", (dir_ / "fine.qm").string(), (dir_ / "broken.qm").string()}, 1},
      {"kelmar-merge", {(dir_ / "fine.qm").string(), (dir_ / "fine.qm").string(), (dir_ / "broken.qm").string()}, 0},
      {"kelmar-history", {"--help"}, 0},
  };
  struct Failure {
    Output how;
    const char* reason;
  };
  const std::vector<Failure> failures = {
      {Output::Closed, "it is closed"},
      {Output::DevFull, std::strerror(ENOSPC)},
      {Output::BrokenPipe, std::strerror(EPIPE)},
  };
  for (const Program& p : programs) {
    std::vector<std::string> argv = {BinaryPath(p.name)};
    argv.insert(argv.end(), p.args.begin(), p.args.end());
    // The label is the name plus the first argument, such as "kelmar-check --textures". It only
    // appears in failure messages.
    const std::string label = p.name + (" " + p.args.front());

    // A working pipe is tried first, so a status of 2 below comes from the output and not from bad
    // arguments.
    const Outcome fine = RunProgram(argv, Output::Pipe);
    EXPECT_EQ(fine.status, p.status) << label << "\n" << fine.err;
    EXPECT_FALSE(fine.out.empty()) << label;
    EXPECT_EQ(fine.err, "") << label;

    for (const Failure& f : failures) {
      const Outcome o = RunProgram(argv, f.how);
      // Programs that would exit 0 or 1 must all end with 2. With BrokenPipe, 2 instead of 141
      // shows the program did not die from SIGPIPE.
      EXPECT_EQ(o.status, 2) << label << " / " << f.reason;
      // Exact equality means standard error holds this one line and nothing else. An example is
      // "kelmar-diff: cannot write to standard output: " followed by strerror(EPIPE) and a
      // newline.
      EXPECT_EQ(o.err, std::string(p.name) + ": cannot write to standard output: " + f.reason + "\n")
          << label << " / " << f.reason;
    }
  }
}


// A picture or map written to "-" goes to standard output as a stream: when
// that stream cannot take it, the status is 2 as for any report, not the
// status of a file that could not be written.
TEST_F(CommandOutputTest, AnOutputNamedDashThatCannotBeWrittenEndsWithStatus2AndOneLine) {
  const std::string textures = (dir_ / "work" / "textures").string();
  const std::vector<std::vector<std::string>> commands = {
      {"kelmar-render", (dir_ / "fine.qm").string(), "--textures", textures, "-o", "-"},
      {"kelmar-capture", (dir_ / "work").string(), (dir_ / "script.txt").string(), "-"},
      {"kelmar-convert", (dir_ / "fine.qm").string(), "-o", "-"},
      {"kelmar-merge", (dir_ / "fine.qm").string(), (dir_ / "fine.qm").string(), (dir_ / "fine.qm").string(), "-o", "-"},
  };
  for (const auto& command : commands) {
    // BinaryPath takes a const char*, hence c_str on the program name.
    std::vector<std::string> argv = {BinaryPath(command.front().c_str())};
    argv.insert(argv.end(), command.begin() + 1, command.end());
    const Outcome fine = RunProgram(argv, Output::Pipe);
    EXPECT_EQ(fine.status, 0) << command.front() << "\n" << fine.err;
    EXPECT_FALSE(fine.out.empty()) << command.front();

    for (Output how : {Output::Closed, Output::DevFull, Output::BrokenPipe}) {
      const Outcome o = RunProgram(argv, how);
      // Casting the enum to int labels the failure by its position in Output: Closed is 1, DevFull
      // 2, BrokenPipe 3.
      EXPECT_EQ(o.status, 2) << command.front() << " / " << static_cast<int>(how) << "\n" << o.err;
      // rfind with position 0 only matches at the start, so this is a prefix check on the program
      // name and colon.
      EXPECT_EQ(o.err.rfind(command.front() + ": ", 0), 0u) << o.err;
      // Exactly one newline means the failure is reported as a single line, whatever its wording.
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
  }
}

// Names taken from files (texture files, maps, link targets) holding bytes a
// terminal obeys: every line the programs print shows them as \xNN.
TEST_F(CommandOutputTest, NamesFromFilesArePrintedEscaped) {
  const fs::path work = dir_ / "hostile";
  fs::create_directories(work / "textures");
  fs::create_directories(work / "maps");
  const fs::path brick = fs::path(KELMAR_SOURCE_DIR) / "demo" / "textures" / "brick.png";
  fs::copy_file(brick, work / "textures" / "title\x1B]0;owned\x07.png");
  fs::copy_file(brick, work / "textures" / "amb\x1B[2J.png");
  // The two files differ only in the case of the extension. The test expects kelmar-check to say
  // that the map's texture name matches 2 textures.
  fs::copy_file(brick, work / "textures" / "amb\x1B[2J.PNG");
  const std::string map = (work / "maps" / "E\x1B[31mM1\xFF.qm").string();
  std::ofstream(map, std::ios::binary) << "TILES\r\n1\r\n0,0,0,amb\x1B[2J,0,0\r\nSECTORS\r\n0\r\n"
                                          "THINGS\r\n1\r\n0,0,0,evil\x1B]0;x\x07\xC2\x9B,0\r\n";
  const std::string link = (dir_ / "out.png").string();
  // The link points at a target that does not exist, with control bytes in its name. Rendering to
  // it must fail with status 2 and name the target escaped.
  fs::create_symlink("nowhere\x1B[2J", link);
  std::ofstream(dir_ / "script.txt");

  struct Run {
    std::vector<std::string> command;
    int status;
    std::vector<std::string> shown;  // printed somewhere, escaped
  };
  const std::string textures = (work / "textures").string();
  const std::vector<Run> runs = {
      {{"kelmar-check", map},
       1,
       {"M1\\xFF.qm:3: texture \"amb\\x1B[2J\" names 2 textures", "amb\\x1B[2J.png", "\"evil\\x1B]0;x\\x07\\xC2\\x9B\""}},
      {{"kelmar-check", "--json", map}, 1, {"amb\\u001B[2J.png"}},
      {{"kelmar-check", map + "\x1B[2J"}, 2, {"cannot read " + PrintableText(map) + "\\x1B[2J: "}},
      {{"kelmar-capture", work.string(), (dir_ / "script.txt").string(), (dir_ / "shot.png").string()},
       0,
       {"TEXTURE LOADED: title\\x1B]0;owned\\x07\r\n", "TEXTURE LOADED: amb\\x1B[2J\r\n"}},
      {{"kelmar-render", map, "--textures", textures, "-o", link}, 2, {"nowhere\\x1B[2J, which does not exist"}},
      {{"kelmar-convert", map + "\x07"}, 2, {"cannot read " + PrintableText(map) + "\\x07: "}},
  };
  for (const Run& run : runs) {
    std::vector<std::string> argv = {BinaryPath(run.command.front().c_str())};
    argv.insert(argv.end(), run.command.begin() + 1, run.command.end());
    // The label itself passes through PrintableText, so failure messages in the test log carry no
    // raw control bytes.
    const std::string label = PrintableText(run.command.front() + " " + run.command[1]);
    const Outcome o = RunProgram(argv, Output::Pipe);
    EXPECT_EQ(o.status, run.status) << label << "\n" << PrintableText(o.err);
    for (const std::string* stream : {&o.out, &o.err}) {
      std::string text = *stream;
      // "\r\n" is removed before "\n", so a stray "\r" elsewhere is kept and caught by the check
      // below.
      for (const char* lineEnd : {"\r\n", "\n"})
        for (size_t at; (at = text.find(lineEnd)) != std::string::npos;) text.erase(at, std::strlen(lineEnd));
      // A stream that PrintableText leaves unchanged contains nothing it would escape.
      EXPECT_EQ(PrintableText(text), text) << label;
    }
    // The output and error streams are searched together, so each expected fragment may appear on
    // either one.
    for (const std::string& part : run.shown)
      EXPECT_NE((o.out + o.err).find(part), std::string::npos)
          << label << ": no " << PrintableText(part) << " in\n" << PrintableText(o.out + o.err);
  }
}

}  // namespace
