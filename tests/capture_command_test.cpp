// kelmar-capture's command line and scripts through the real program: help
// on standard output, keys by name giving the same picture as by code, and
// every bad script or argument one line, exit status 2 and no picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelmar_version.h"
#include "platform/file_reading.h"
#include "tests/support/run_program.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

// The program under test, run as a separate process by RunProgram from the build folder, so the
// arguments, exit status and both output streams are the ones a user would see.
const std::string kCapture = std::string(KELMAR_BINARY_DIR) + "/kelmar-capture";
const std::string kDemo = std::string(KELMAR_SOURCE_DIR) + "/demo";

// Each flag alone must exit 0, put its text somewhere in standard output and leave standard error
// empty. --help is checked by its usage line, -h by a script command the help lists, and --version
// by the constant from kelmar_version.h.
TEST(CaptureCommand, AnswersHelpAndVersionOnStandardOutput) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--help"}, "usage: kelmar-capture WORKDIR SCRIPT OUT.png"},
      {{"-h"}, "keydown K"},
      {{"--version"}, kKelmarVersion},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kCapture};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.status, 0) << c.args[0];
    // find rather than equality, so only that text is required and the rest of the output is not
    // compared.
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args[0] << ": " << run.out;
    EXPECT_EQ(run.err, "") << c.args[0];
  }
}

// Two scripts take the same steps, one naming keys and one giving codes. The names match the codes
// only if the two PNG files are byte for byte equal, which needs equal pictures to encode to equal
// bytes.
TEST(CaptureCommand, KeyNamesGiveTheSamePictureAsCodes) {
  TempDir dir;
  // Episode 1 map 1 loaded, the view moved with Shift held, floors mode.
  WriteFileText(dir / "named.txt",
                "key U\nframes 1\nkeydown Left_Shift\nkeydown d\nframes 5\nkeyup d\nkeyup Left_Shift\n"
                "key Digit_3\npointer 300 200\nframes 2\n");
  // Each line pairs with the named script's line in turn: U with 85, Left_Shift with 160,
  // lower-case d with 68 and Digit_3 with 51.
  WriteFileText(dir / "coded.txt",
                "key 85\nframes 1\nkeydown 160\nkeydown 68\nframes 5\nkeyup 68\nkeyup 160\n"
                "key 51\npointer 300 200\nframes 2\n");
  // ASSERT stops the test if either run fails, so the comparison never reads a picture that was
  // not written.
  ASSERT_EQ(RunProgram({kCapture, kDemo, dir / "named.txt", dir / "named.png"}).status, 0);
  ASSERT_EQ(RunProgram({kCapture, kDemo, dir / "coded.txt", dir / "coded.png"}).status, 0);
  WriteFileText(dir / "empty.txt", "frames 1\n");
  ASSERT_EQ(RunProgram({kCapture, kDemo, dir / "empty.txt", dir / "empty.png"}).status, 0);
  EXPECT_EQ(ReadFileText(dir / "named.png"), ReadFileText(dir / "coded.png"));
  // Without this check, two scripts whose keys were all ignored would also give equal pictures and
  // pass.
  EXPECT_NE(ReadFileText(dir / "named.png"), ReadFileText(dir / "empty.png")) << "the script did nothing";
}

// Every case must exit 2, put the expected text in standard error as exactly one line, and leave
// no out.png. The cases cover argument errors, script errors with their line number, and an
// unreadable script.
TEST(CaptureCommand, BadArgumentsAndScriptsAreOneLineAndNoPicture) {
  TempDir dir;
  WriteFileText(dir / "ok.txt", "frames 1\n");
  const struct {
    std::vector<std::string> args;
    std::string script;  // written to bad.txt when not empty
    const char* says;
  } cases[] = {
      {{}, "", "usage: kelmar-capture"},
      {{"--bogus"}, "", "usage: kelmar-capture"},
      {{"--help", "x"}, "", "usage: kelmar-capture"},
      {{kDemo, dir / "bad.txt", dir / "out.png"}, "frames 1\nkey Shift\n", "line 2: 'Shift' is neither a key name"},
      {{kDemo, dir / "bad.txt", dir / "out.png"}, "keydown escape\n", "'escape' is neither a key name"},
      {{kDemo, dir / "bad.txt", dir / "out.png"}, "click Left\n", "'Left' is not a whole number"},
      {{kDemo, dir / "missing.txt", dir / "out.png"}, "", "cannot read the script"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label + c.script);
    // Cases with no script leave bad.txt as an earlier case wrote it, but they name other files or
    // none, and missing.txt is never created.
    if (!c.script.empty()) WriteFileText(dir / "bad.txt", c.script);
    std::vector<std::string> argv = {kCapture};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Counting newline characters makes a message spread over two lines, or one missing its line
    // end, fail.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Every case names the same out.png, so a picture left by one failing run would fail that case
    // and each one after it.
    EXPECT_FALSE(ReadWholeFile(dir / "out.png"));
  }
}

}  // namespace
