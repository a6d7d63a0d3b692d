// The editor's command line, through the real binary. Started without a
// display, an accepted command line gets as far as opening the window and
// fails there (exit 1); help, version and refusals must be answered before
// that (exit 0 or 2, one line), so no window can ever appear for them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kelmar_version.h"
#include "tests/support/run_program.h"
#include "tests/support/test_editor.h"

using namespace kelmar;
namespace fs = std::filesystem;

namespace {

const std::string kEditor = std::string(KELMAR_BINARY_DIR) + "/kelmar-editor";

// No display, and SDL kept from falling back to a window nobody sees.
ProgramOptions Headless(const std::string& workDir = "") {
  ProgramOptions o;
  o.workDir = workDir;
  o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
  o.setEnv = {"SDL_VIDEODRIVER=x11"};
  return o;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

struct Workspace {
  TempDir dir{"kelmar-editor-args"};
  Workspace() {
    fs::create_directories(dir / "maps");
    fs::create_directories(dir / "other");
    fs::create_directories(dir / "-dash");
    WriteFileText(dir / "maps/E2M3.qm", "");
    WriteFileText(dir / "maps/e2m3.qm", "");
    WriteFileText(dir / "maps/E02M3.qm", "");
    WriteFileText(dir / "maps/E256M1.qm", "");
    WriteFileText(dir / "maps/E1M1.QM", "");
    WriteFileText(dir / "other/E2M3.qm", "");
    mkfifo((dir / "maps/E7M7.qm").c_str(), 0644);
    // Readable to the unprivileged user the permission rows run as.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "maps", fs::perms::all);
  }
};

TEST(EditorCommandLine, AnswersOrRefusesWithoutAWindowAndAcceptsFoldersAndMaps) {
  Workspace ws;
  const std::string w = ws.dir.path();
  fs::create_directories(w + "/closed");
  fs::permissions(w + "/closed", fs::perms::none);
  WriteFileText(w + "/maps/E4M4.qm", "");
  fs::permissions(w + "/maps/E4M4.qm", fs::perms::none);

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // in standard output for 0, standard error otherwise
    bool asNobody = false;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: kelmar-editor"},
      {{"-h"}, 0, "usage: kelmar-editor"},
      {{"--version"}, 0, kKelmarVersion},
      {{"--version", w}, 0, kKelmarVersion},
      // Accepted: the window is tried, which fails here.
      {{}, 1, "cannot open the window"},
      {{w}, 1, "cannot open the window"},
      {{w + "/maps/E2M3.qm"}, 1, "cannot open the window"},
      {{w + "//maps/./E2M3.qm"}, 1, "cannot open the window"},
      {{"--", w + "/-dash"}, 1, "cannot open the window"},
      // Refused.
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"-dash"}, 2, "unknown option -dash"},
      {{w, w}, 2, "one folder or map at a time"},
      {{""}, 2, "empty name"},
      {{w + "/missing"}, 2, "No such file or directory"},
      {{w + "/maps/E9M9.qm"}, 2, "No such file or directory"},
      {{w + "/other/E2M3.qm"}, 2, "not in a folder called maps"},
      {{w + "/maps/e2m3.qm"}, 2, "named E<episode>M<map>.qm"},
      {{w + "/maps/E02M3.qm"}, 2, "named E<episode>M<map>.qm"},
      {{w + "/maps/E256M1.qm"}, 2, "each number 0 to 255"},
      {{w + "/maps/E1M1.QM"}, 2, "named E<episode>M<map>.qm"},
      {{w + "/maps/E7M7.qm"}, 2, "neither a folder nor a map file"},
      {{"/dev/null"}, 2, "neither a folder nor a map file"},
      {{w + "/closed"}, 2, "Permission denied", true},
      {{w + "/maps/E4M4.qm"}, 2, "Permission denied", true},
  };
  // The unprivileged user may not reach the build folder (a checkout under a
  // private folder), so the rows run as that user start a copy of the
  // editor from the workspace, which every user can reach.
  const std::string reachable = w + "/kelmar-editor";
  fs::copy_file(kEditor, reachable);
  fs::permissions(reachable, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                 fs::perms::group_read | fs::perms::others_read);
  for (const Case& c : cases) {
    std::vector<std::string> argv = {c.asNobody ? reachable : kEditor};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramOptions options = Headless();
    options.asNobody = c.asNobody;
    if (c.asNobody && geteuid() != 0 && access((w + "/closed").c_str(), R_OK) == 0) continue;
    const ProgramRun run = RunProgram(argv, options);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.out << run.err;
    const std::string& said = c.status == 0 ? run.out : run.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << label << ": " << said;
    if (c.status == 2) {
      EXPECT_EQ(Lines(run.err), 1) << label << ": " << run.err;
      EXPECT_EQ(run.err.rfind("kelmar-editor: ", 0), 0u) << label;
      EXPECT_EQ(run.out, "") << label;
    }
    if (c.status == 0) {
      EXPECT_EQ(run.err, "") << label;
    }
  }
}

// A map named from inside its maps/ folder, by a relative path.
TEST(EditorCommandLine, MapNamedFromInsideItsFolderIsAccepted) {
  Workspace ws;
  const ProgramRun run = RunProgram({kEditor, "E2M3.qm"}, Headless(ws.dir / "maps"));
  EXPECT_EQ(run.status, 1) << run.err;
  const ProgramRun outside = RunProgram({kEditor, "E2M3.qm"}, Headless(ws.dir / "other"));
  EXPECT_EQ(outside.status, 2) << outside.err;
}

}  // namespace
