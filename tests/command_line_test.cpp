// The command-line programs run as a shell runs them: input from standard
// input, a pipe or a FIFO named as a file, the size limit they share with the
// editor, kelmar-convert's judgement of what its input is and where it may
// write, and --quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelmar_version.h"
#include "map/map_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace kelmar;

namespace {

const std::string kDemo = KELMAR_SOURCE_DIR "/demo";

std::string Binary(const std::string& name) { return std::string(KELMAR_BINARY_DIR) + "/" + name; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What standard input is for a run.
struct Stdin {
  enum Kind { kBytes, kClosed, kFile } kind = kBytes;
  std::string bytes;  // kBytes: written through a pipe; kFile: the path opened
};

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  int errLines() const { return static_cast<int>(std::count(err.begin(), err.end(), '\n')); }
};

// Runs a program with `args`; `fifo`, when given, is written `fifoBytes` by
// a writer that opens it as the program does.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const Stdin& in = {},
            const std::string& fifo = "", const std::string& fifoBytes = "") {
  // A program that ends without reading its input must not end the test.
  signal(SIGPIPE, SIG_IGN);
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (in.kind == Stdin::kBytes) dup2(inPipe[0], 0);
    if (in.kind == Stdin::kFile) dup2(open(in.bytes.c_str(), O_RDONLY), 0);
    if (in.kind == Stdin::kClosed) close(0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  std::thread feeder([&] {
    if (in.kind == Stdin::kBytes) {
      size_t at = 0;
      while (at < in.bytes.size()) {
        const ssize_t n = write(inPipe[1], in.bytes.data() + at, in.bytes.size() - at);
        if (n <= 0) break;  // the program stopped reading
        at += static_cast<size_t>(n);
      }
    }
    close(inPipe[1]);
  });
  std::thread fifoWriter([&] {
    if (fifo.empty()) return;
    const int fd = open(fifo.c_str(), O_WRONLY);  // waits for the program's open
    if (fd < 0) return;
    if (write(fd, fifoBytes.data(), fifoBytes.size()) < 0) {
    }
    close(fd);
  });
  Outcome o;
  pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&o.out, &o.err};
  for (int open = 2; open > 0;) {
    poll(streams, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(streams[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      } else {
        into[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  feeder.join();
  if (!fifo.empty()) {
    // A program that never opened the FIFO leaves its writer waiting.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    fifoWriter.join();
    if (unblock >= 0) close(unblock);
  } else {
    fifoWriter.join();
  }
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

// A map whose size is set by one long texture name: as cheap to read as a
// small map, as large as the test needs.
std::string MapOfSize(size_t bytes) {
  const std::string head = "TILES\r\n1\r\n0,0,0,";
  const std::string tail = ",0,0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n";
  return head + std::string(bytes - head.size() - tail.size(), 'n') + tail;
}

// One map given to each program as a file, as "-", as /dev/stdin (a pipe by
// name) and as a FIFO: every way gives what the file gives.
TEST(CommandLine, StandardInputPipesAndFifosReadAsTheFile) {
  TempDir dir;
  const std::string map = kDemo + "/maps/E1M1.qm";
  const std::string bytes = ReadText(map);
  const std::string textures = kDemo + "/textures";
  struct Program {
    std::string name;
    std::vector<std::string> before, after;  // arguments around the input
  };
  const std::vector<Program> programs = {
      {"kelmar-check", {"--textures", textures, "--json"}, {}},
      {"kelmar-convert", {}, {"--to", "json"}},
      {"kelmar-render", {"--textures", textures, "-o", "-", "--region", "0,0,320,240"}, {}},
  };
  const std::string fifo = dir / "map.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const Program& p : programs) {
    auto args = [&](const std::string& input) {
      std::vector<std::string> all = p.before;
      all.push_back(input);
      all.insert(all.end(), p.after.begin(), p.after.end());
      return all;
    };
    const Outcome fromFile = RunProgram(Binary(p.name), args(map));
    ASSERT_EQ(fromFile.status, 0) << p.name << "\n" << fromFile.err;
    ASSERT_FALSE(fromFile.out.empty());
    const std::vector<std::pair<std::string, Outcome>> ways = {
        {"-", RunProgram(Binary(p.name), args("-"), {Stdin::kBytes, bytes})},
        {"/dev/stdin", RunProgram(Binary(p.name), args("/dev/stdin"), {Stdin::kBytes, bytes})},
        {"FIFO", RunProgram(Binary(p.name), args(fifo), {}, fifo, bytes)},
    };
    for (const auto& [way, o] : ways) {
      EXPECT_EQ(o.status, fromFile.status) << p.name << " " << way << "\n" << o.err;
      if (p.name == "kelmar-check") {
        // The findings are the same; only the file's name differs.
        std::string expected = fromFile.out;
        const std::string shown = way == "FIFO" ? fifo : way;
        for (size_t at; (at = expected.find(map)) != std::string::npos;) expected.replace(at, map.size(), shown);
        EXPECT_EQ(o.out, expected) << p.name << " " << way;
      } else {
        EXPECT_EQ(o.out, fromFile.out) << p.name << " " << way;
      }
    }
  }
}

// Every program reads what the editor reads, up to the one limit; past it,
// one line and status 2. A stream that never ends stops at the limit (one
// program is enough there: they share the reader, and each run reads 1 GiB).
TEST(CommandLine, OneSizeLimitForEveryProgramThatReadsAMap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "each run reads up to 1 GiB, beyond the sanitizer build's time limit; the plain build runs it";
#endif
  TempDir dir;
  const std::string large = dir / "large.qm";
  WriteText(large, MapOfSize(size_t{65} << 20));  // over the limit the tools once had
  const std::string tooLarge = dir / "too-large.qm";
  WriteText(tooLarge, "");
  fs::resize_file(tooLarge, kMaxMapFileBytes + 1);  // sparse: costs no disk
  struct Row {
    std::string program;
    std::vector<std::string> args;  // INPUT stands for the map
  };
  const std::vector<Row> rows = {
      {"kelmar-check", {"--textures", kDemo + "/textures", "INPUT"}},
      {"kelmar-convert", {"INPUT", "-o", dir / "out.json"}},
      {"kelmar-render", {"INPUT", "--region", "0,0,16,16", "-o", dir / "out.png", "--quiet"}},
  };
  for (const Row& row : rows) {
    auto with = [&](const std::string& input) {
      std::vector<std::string> args = row.args;
      std::replace(args.begin(), args.end(), std::string("INPUT"), input);
      return args;
    };
    const Outcome accepted = RunProgram(Binary(row.program), with(large));
    EXPECT_LT(accepted.status, 2) << row.program << "\n" << accepted.err.substr(0, 300);

    std::vector<std::pair<std::string, Outcome>> refused = {
        {"file", RunProgram(Binary(row.program), with(tooLarge))},
        {"file as standard input", RunProgram(Binary(row.program), with("-"), {Stdin::kFile, tooLarge})}};
    if (row.program == "kelmar-check")
      refused.emplace_back("endless standard input", RunProgram(Binary(row.program), with("-"), {Stdin::kFile, "/dev/zero"}));
    for (const auto& [label, o] : refused) {
      EXPECT_EQ(o.status, 2) << row.program << " " << label;
      EXPECT_EQ(o.errLines(), 1) << row.program << " " << label << "\n" << o.err;
      EXPECT_NE(o.err.find("larger than the limit of 1024 MiB"), std::string::npos) << o.err;
    }
  }
}

// Memory running out is one line and status 2, never an abort: each program
// reads a map of a million tiles with its address space capped at 80 MiB,
// which those that hold the whole map in memory cannot do.
TEST(CommandLine, MemoryRunningOutIsOneLineAndStatus2) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves terabytes of address space; the plain build runs it";
#endif
  TempDir dir;
  const std::string map = dir / "big.qm";
  {
    std::string text = "TILES\n1000000\n";
    for (int i = 0; i < 1000000; ++i)
      text += std::to_string(i % 1000 * 16) + "," + std::to_string(i / 1000 * 16) + ",0,brick,0,0\n";
    WriteText(map, text + "SECTORS\n0\nTHINGS\n0\n");
  }
  const std::string out = dir / "out";
  const std::vector<std::vector<std::string>> runs = {
      {"kelmar-check", "--quiet", map},
      {"kelmar-convert", map, "-o", out},
      {"kelmar-render", map, "--region", "0,0,16,16", "--quiet", "-o", out},
      {"kelmar-diff", map, map},
      {"kelmar-merge", map, map, map, "-o", out},
  };
  int ranOut = 0;
  for (const auto& run : runs) {
    std::vector<std::string> args = {"-c", "ulimit -v 81920 && exec \"$0\" \"$@\"", Binary(run[0])};
    args.insert(args.end(), run.begin() + 1, run.end());
    fs::remove(out);
    const Outcome o = RunProgram("/bin/sh", args);
    ASSERT_TRUE(o.status == 0 || o.status == 1 || o.status == 2) << run[0] << " ended with " << o.status << "\n" << o.err;
    if (o.err.find("out of memory") == std::string::npos) continue;
    ++ranOut;
    EXPECT_EQ(o.status, 2) << run[0];
    EXPECT_EQ(o.err, run[0] + ": out of memory\n");
    EXPECT_FALSE(fs::exists(out)) << run[0];
  }
  EXPECT_GT(ranOut, 0) << "no program ran out of memory: the cap no longer tests anything";
}

// Input that cannot be read, for every program: one line, status 2, no
// output file.
TEST(CommandLine, UnreadableInputIsOneLineAndStatus2) {
  TempDir dir;
  const std::string out = dir / "out";
  struct Row {
    std::string input;
    Stdin in;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"-", {Stdin::kClosed, ""}, "standard input is closed"},
      {"/dev/null", {}, "a device, not a file to read"},
      {dir.path(), {}, "a folder, not a file to read"},
      {dir / "missing.qm", {}, "No such file or directory"},
  };
  for (const std::string program : {"kelmar-check", "kelmar-convert", "kelmar-render"}) {
    for (const Row& row : rows) {
      std::vector<std::string> args = {row.input};
      if (program != "kelmar-check") args.insert(args.end(), {"-o", program == "kelmar-render" ? out + ".png" : out});
      const Outcome o = RunProgram(Binary(program), args, row.in);
      EXPECT_EQ(o.status, 2) << program << " " << row.input;
      EXPECT_EQ(o.errLines(), 1) << program << " " << row.input << "\n" << o.err;
      EXPECT_NE(o.err.find(row.reason), std::string::npos) << o.err;
      EXPECT_FALSE(fs::exists(out) || fs::exists(out + ".png")) << program << " " << row.input;
    }
  }
}

// kelmar-convert judges its input by content and its output by the form it
// would receive; every refusal leaves the output as it was.
TEST(CommandLine, ConvertTellsJsonFromAMapByContentAndKeepsOutputsHonest) {
  TempDir dir;
  const std::string map = ReadText(kDemo + "/maps/E1M1.qm");
  const Outcome json = RunProgram(Binary("kelmar-convert"), {kDemo + "/maps/E1M1.qm"});
  ASSERT_EQ(json.status, 0);
  WriteText(dir / "gen.json.tmp", json.out);  // JSON under a name that says nothing
  WriteText(dir / "map.json", map);           // a map file under a JSON name
  WriteText(dir / "empty", "");
  const std::string kOld = "the old output\n";

  struct Row {
    std::vector<std::string> args;  // the output is always dir/OUT
    std::string out;                // the output's name, in dir
    std::string written;            // what OUT must hold after; kOld: refused
    std::string reason;             // part of the one line of a refusal
  };
  const std::vector<Row> rows = {
      {{dir / "gen.json.tmp"}, "E1M2.qm", map, ""},
      {{dir / "map.json"}, "out.json", json.out, ""},
      {{dir / "gen.json.tmp", "--to", "qm"}, "out.map", map, ""},
      {{dir / "map.json", "--to=json"}, "out.txt", json.out, ""},
      {{kDemo + "/maps/E1M1.qm"}, "E1M2.qm", kOld, "would receive JSON"},
      {{dir / "gen.json.tmp"}, "out.JSON", kOld, "would receive a map file"},
      {{dir / "gen.json.tmp", "--to", "json"}, "out.txt", kOld, "is already JSON"},
      {{kDemo + "/maps/E1M1.qm", "--to", "qm"}, "out.txt", kOld, "is already a map file"},
      {{kDemo + "/maps/E1M1.qm", "--to", "qm"}, "out.json", kOld, "would receive a map file"},
      {{dir / "empty"}, "out.json", kOld, "is empty"},
      {{dir / "gen.json.tmp", "--to", "xml"}, "out.txt", kOld, "--to takes json or qm"},
      {{dir / "gen.json.tmp", "--help=x"}, "out.txt", kOld, "--help takes no value"},
      {{dir / "gen.json.tmp", "--version=1"}, "out.txt", kOld, "--version takes no value"},
      {{dir / "gen.json.tmp", "--textures", kDemo + "/textures"}, "out.qm", kOld, "--textures goes with"},
  };
  for (const Row& row : rows) {
    const std::string out = dir / row.out;
    WriteText(out, kOld);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"-o", out});
    const Outcome o = RunProgram(Binary("kelmar-convert"), args);
    const std::string label = row.args.back() + " -o " + row.out;
    EXPECT_EQ(ReadText(out), row.written) << label;
    EXPECT_EQ(o.status, row.written == kOld ? 2 : 0) << label << "\n" << o.err;
    EXPECT_EQ(o.errLines(), row.written == kOld ? 1 : 0) << label << "\n" << o.err;
    EXPECT_NE(o.err.find(row.reason), std::string::npos) << label << "\n" << o.err;
    fs::remove(out);
  }

  // A folder that is not there is not made; standard input read from the
  // output file is that file.
  WriteText(dir / "same.txt", json.out);
  const std::vector<std::pair<Outcome, std::string>> refused = {
      {RunProgram(Binary("kelmar-convert"), {kDemo + "/maps/E1M1.qm", "-o", dir / "newdir/x.json"}),
       (dir / "newdir/x.json") + ": there is no folder " + (dir / "newdir") + " to write into"},
      {RunProgram(Binary("kelmar-convert"), {kDemo + "/maps/E1M1.qm", "-o", dir / "empty/x.json"}),
       (dir / "empty/x.json") + ": " + (dir / "empty") + " is not a folder"},
      {RunProgram(Binary("kelmar-convert"), {"-", "-o", dir / "same.txt"}, {Stdin::kFile, dir / "same.txt"}),
       (dir / "same.txt") + " is standard input; refusing to write over it"},
      {RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >> \"$1\"", Binary("kelmar-convert"), dir / "same.txt"}),
       "standard output is the input " + (dir / "same.txt") + "; refusing to write over it"},
      {RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" -o - >> \"$1\"", Binary("kelmar-convert"), dir / "same.txt"}),
       "standard output is the input " + (dir / "same.txt") + "; refusing to write over it"},
  };
  for (const auto& [o, line] : refused) {
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "kelmar-convert: " + line + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "newdir"));
  EXPECT_EQ(ReadText(dir / "same.txt"), json.out);
}

// --json answers for every file named: one it could not read is a finding,
// not a clean file.
TEST(CommandLine, CheckJsonListsUnreadableFiles) {
  TempDir dir;
  const Outcome o = RunProgram(Binary("kelmar-check"), {"--json", "--quiet", dir / "missing.qm", kDemo + "/maps/E1M1.qm"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out.rfind("[\n  {\"file\": \"" + (dir / "missing.qm") +
                            "\", \"line\": 0, \"message\": \"cannot read " + (dir / "missing.qm") +
                            ": No such file or directory\", \"code\": \"unreadable\"}",
                        0),
            0u)
      << o.out;
  EXPECT_EQ(o.errLines(), 1) << o.err;
}

// --quiet leaves out the notes and nothing else.
TEST(CommandLine, QuietLeavesOutNotesOnly) {
  TempDir dir;
  WriteText(dir / "E1M1.qm", "TILES\r\n1\r\n0,0,0,a,0,0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n");
  struct Row {
    std::string program;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Row> rows = {
      {"kelmar-check", {dir / "E1M1.qm"}, 0},
      {"kelmar-check", {"-"}, 0},
      {"kelmar-render", {dir / "E1M1.qm", "-o", dir / "out.png"}, 0},
      {"kelmar-render", {"-", "-o", dir / "out.png"}, 0},
  };
  const Stdin map{Stdin::kBytes, ReadText(dir / "E1M1.qm")};
  for (const Row& row : rows) {
    const Outcome noisy = RunProgram(Binary(row.program), row.args, map);
    EXPECT_EQ(noisy.status, row.status);
    EXPECT_EQ(noisy.errLines(), 1) << noisy.err;  // no texture folder
    for (const std::string quiet : {"--quiet", "-q"}) {
      std::vector<std::string> args = row.args;
      args.push_back(quiet);
      const Outcome o = RunProgram(Binary(row.program), args, map);
      EXPECT_EQ(o.status, row.status) << row.program << " " << quiet;
      EXPECT_EQ(o.err, "") << row.program << " " << quiet;
      EXPECT_EQ(o.out, noisy.out) << row.program;
    }
  }
  // Failures still speak.
  const Outcome o = RunProgram(Binary("kelmar-check"), {"--quiet", dir / "missing.qm"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errLines(), 1);
}

// The map diff, merge and history programs answer --help and --version on
// standard output with status 0 and nothing on standard error, even where
// the other arguments they need are missing.
TEST(CommandLine, DiffMergeAndHistoryAnswerHelpAndVersion) {
  for (const std::string program : {"kelmar-diff", "kelmar-merge", "kelmar-history"}) {
    const struct {
      const char* arg;
      std::string out;  // the whole output, or its start for the help text
    } rows[] = {
        {"--help", "usage: " + program + " "},
        {"-h", "usage: " + program + " "},
        {"--version", program + " " + kKelmarVersion + "\n"},
    };
    for (const auto& row : rows) {
      const Outcome o = RunProgram(Binary(program), {row.arg});
      EXPECT_EQ(o.status, 0) << program << " " << row.arg;
      EXPECT_EQ(o.err, "") << program << " " << row.arg;
      if (std::string(row.arg) == "--version") {
        EXPECT_EQ(o.out, row.out) << program;
      } else {
        EXPECT_EQ(o.out.rfind(row.out, 0), 0u) << program << " " << row.arg << ": " << o.out;
        EXPECT_NE(o.out.find("--version"), std::string::npos) << program << ": the options are listed";
      }
    }
  }
}

}  // namespace
