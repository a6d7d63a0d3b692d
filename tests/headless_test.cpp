// The script driver: parsing, running frames, and stopping like the real loop.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "editor/headless.h"
#include "platform/canvas.h"
#include "platform/key_names.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

// Builds a test editor and runs the whole script in the constructor, so each test only reads the
// result and the editor's state afterwards.
struct ScriptRun {
  Editor editor = MakeTestEditor();
  ScriptedInput input;
  Canvas canvas;
  HeadlessResult result;

  explicit ScriptRun(const std::string& script) { result = RunScript(editor, input, canvas, script); }
};

// Any bad line fails the whole script before a single frame runs; the error names the 1-based
// line, and a number too long to fit is reported as neither a key name nor a key code rather than
// as out of range.
TEST(Headless, ScriptErrorsNameTheLineAndRunNothing) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"frames 1\njump 3\n", "line 2: unknown command 'jump'"},
      {"key\n", "line 1: 'key' takes 1 argument(s)"},
      {"pointer 1\n", "line 1: 'pointer' takes 2 argument(s)"},
      {"frames 1 2\n", "line 1: 'frames' takes 1 argument(s)"},
      {"key 4x\n", "line 1: '4x' is neither a key name (U, Escape, Left_Shift) nor a key code"},
      {"keydown escape\n", "line 1: 'escape' is neither a key name (U, Escape, Left_Shift) nor a key code"},
      {"click Left\n", "line 1: 'Left' is not a whole number"},
      {"pointer 1 y\n", "line 1: 'y' is not a whole number"},
      {"key 256\n", "line 1: 256 is out of range for 'key'"},
      {"click 0\n", "line 1: 0 is out of range for 'click'"},
      {"frames -1\n", "line 1: -1 is out of range for 'frames'"},
      {"key 99999999999\n", "line 1: '99999999999' is neither a key name (U, Escape, Left_Shift) nor a key code"},
  };
  for (const Case& c : cases) {
    ScriptRun run(c.script);
    EXPECT_FALSE(run.result.ok) << c.script;
    EXPECT_EQ(run.result.error, c.error);
    EXPECT_EQ(run.result.framesRun, 0);
  }
}

// Comments, blank lines, CRLF endings and surrounding spaces are all skipped; events queue until
// the next frames command runs them.
TEST(Headless, EventsReachTheFrames) {
  ScriptRun run(
      "# switch to ceilings, then move the pointer\r\n"
      "\n"
      "  key 50  \r\n"
      "pointer 40 3\n"
      "frames 2\n"
      "keydown 68\n"
      "frames 3\n");
  ASSERT_TRUE(run.result.ok) << run.result.error;
  EXPECT_EQ(run.result.framesRun, 5);
  EXPECT_FALSE(run.result.stopped);
  EXPECT_EQ(run.editor.editMode, EditMode::kCeilings);
  // Keydown 68 holds D for the last three frames, moving 6 each: 18.
  EXPECT_EQ(run.editor.cameraX, 18);
  // The pointer stays at 40 through all frames, so the world position 40 + 18 = 58 truncates to
  // the cell at 48.
  EXPECT_EQ(run.editor.cursorX, (40 + 18) / 16 * 16);
}

// A key by name acts as its code does.
TEST(Headless, KeyNamesActAsTheirCodes) {
  struct Case {
    const char* named;
    const char* coded;
  };
  const Case cases[] = {
      {"key Digit_3\nframes 1\n", "key 51\nframes 1\n"},
      {"key Period\nframes 1\nkey m\nframes 1\n", "key 190\nframes 1\nkey 77\nframes 1\n"},
      {"keydown Left_Shift\nkeydown D\nframes 2\n", "keydown 160\nkeydown 68\nframes 2\n"},
      {"keydown Escape\nframes 3\n", "keydown 27\nframes 3\n"},
  };
  // Each pair runs on its own fresh editor, and every compared field must match between the named
  // and the coded run.
  for (const Case& c : cases) {
    ScriptRun named(c.named), coded(c.coded);
    ASSERT_TRUE(named.result.ok) << c.named << named.result.error;
    EXPECT_EQ(named.result.framesRun, coded.result.framesRun) << c.named;
    EXPECT_EQ(named.result.stopped, coded.result.stopped) << c.named;
    EXPECT_EQ(named.editor.editMode, coded.editor.editMode) << c.named;
    EXPECT_EQ(named.editor.episodeNumber, coded.editor.episodeNumber) << c.named;
    EXPECT_EQ(named.editor.mapNumber, coded.editor.mapNumber) << c.named;
    EXPECT_EQ(named.editor.cameraX, coded.editor.cameraX) << c.named;
  }
}

// The names of the keys the editor reads give the codes it reads them by;
// no name or code is listed twice.
TEST(KeyNames, NameTheEditorsKeysAndEachCodeOnce) {
  const std::pair<const char*, int> editorKeys[] = {
      {"Tab", kKeyTab},       {"Escape", kKeyEscape},         {"Left", kKeyLeft},          {"Right", kKeyRight},
      {"Digit_1", kKey1},     {"Digit_4", kKey4},             {"A", kKeyA},                {"U", kKeyU},
      {"u", kKeyU},           {"Z", kKeyZ},                   {"Left_Shift", kKeyLeftShift},
      {"Right_Shift", kKeyRightShift}, {"Comma", kKeyComma},  {"Period", kKeyPeriod},
  };
  // Lower-case u is accepted as U; the list below, such as "1", "shift" and "Digit_10", must all
  // return std::nullopt.
  for (const auto& [name, code] : editorKeys) EXPECT_EQ(KeyCodeByName(name), code) << name;
  for (const char* none : {"", "1", "shift", "Shift_L", "UU", "F13", "Digit_10"})
    EXPECT_EQ(KeyCodeByName(none), std::nullopt) << none;
  // Walking AllKeyNames, a second insert of any name or code fails, each code must lie in 1 to
  // kKeyCodeCount - 1, and each name must look up to its own code.
  std::set<std::string> names;
  std::set<int> codes;
  for (const KeyName& k : AllKeyNames()) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_TRUE(codes.insert(k.code).second) << k.name << " " << k.code;
    EXPECT_TRUE(k.code > 0 && k.code < kKeyCodeCount) << k.name;
    EXPECT_EQ(KeyCodeByName(k.name), k.code) << k.name;
  }
}

// The manual page lists every name a script may use (ranges such as "A to Z"
// stand for their members).
TEST(KeyNames, ManualPageListsEveryName) {
  // The manual page is read from the source tree named by KELMAR_SOURCE_DIR.
  const std::string page = ReadFileText(std::string(KELMAR_SOURCE_DIR) + "/docs/man/kelmar-capture.1.scd");
  for (const KeyName& k : AllKeyNames()) {
    const std::string name = k.name;
    // Single letters and the Digit_, KP_ and F names are covered by the range lines checked below,
    // so only the remaining names must appear between asterisks.
    const bool inRange = name.size() == 1 || name.rfind("Digit_", 0) == 0 ||
                         (name.rfind("KP_", 0) == 0 && name.size() == 4) ||
                         (name[0] == 'F' && name.size() <= 3 && isdigit(static_cast<unsigned char>(name[1])));
    if (inRange) continue;
    EXPECT_NE(page.find("*" + name + "*"), std::string::npos) << name;
  }
  for (const char* range : {"*A* to *Z*", "*Digit_0* to *Digit_9*", "*F1* to *F12*", "*KP_0* to *KP_9*"})
    EXPECT_NE(page.find(range), std::string::npos) << range;
}

// The close command stops the run at once: the three frames before it count, and every later
// command, including the key 50 switch, is skipped.
TEST(Headless, CloseRequestStopsBeforeTheNextFrame) {
  ScriptRun run("frames 3\nclose\nframes 5\nkey 50\nframes 1\n");
  EXPECT_TRUE(run.result.ok);
  EXPECT_TRUE(run.result.stopped);
  EXPECT_EQ(run.result.framesRun, 3);
  EXPECT_EQ(run.editor.editMode, EditMode::kTiles) << "nothing after the stop runs";
}

// A held Escape stops the run before any of the four later frames, leaving two run; a pressed
// Escape is released again, so all four frames run.
TEST(Headless, HeldEscapeStopsButAPressedOneDoesNot) {
  ScriptRun held("frames 2\nkeydown 27\nframes 4\n");
  EXPECT_TRUE(held.result.stopped);
  EXPECT_EQ(held.result.framesRun, 2);

  ScriptRun pressed("key 27\nframes 4\n");
  EXPECT_FALSE(pressed.result.stopped);
  EXPECT_EQ(pressed.result.framesRun, 4);
}

}  // namespace
