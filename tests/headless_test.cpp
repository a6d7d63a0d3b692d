// The script driver: parsing, running frames, and stopping like the real loop.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "editor/headless.h"
#include "platform/canvas.h"
#include "platform/scripted_input.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

struct ScriptRun {
  Editor editor = MakeTestEditor();
  ScriptedInput input;
  Canvas canvas;
  HeadlessResult result;

  explicit ScriptRun(const std::string& script) { result = RunScript(editor, input, canvas, script); }
};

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
      {"key 4x\n", "line 1: '4x' is not a whole number"},
      {"pointer 1 y\n", "line 1: 'y' is not a whole number"},
      {"key 256\n", "line 1: 256 is out of range for 'key'"},
      {"click 0\n", "line 1: 0 is out of range for 'click'"},
      {"frames -1\n", "line 1: -1 is out of range for 'frames'"},
      {"key 99999999999\n", "line 1: '99999999999' is not a whole number"},
  };
  for (const Case& c : cases) {
    ScriptRun run(c.script);
    EXPECT_FALSE(run.result.ok) << c.script;
    EXPECT_EQ(run.result.error, c.error);
    EXPECT_EQ(run.result.framesRun, 0);
  }
}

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
  EXPECT_EQ(run.editor.cameraX, 18);
  EXPECT_EQ(run.editor.cursorX, (40 + 18) / 16 * 16);
}

TEST(Headless, CloseRequestStopsBeforeTheNextFrame) {
  ScriptRun run("frames 3\nclose\nframes 5\nkey 50\nframes 1\n");
  EXPECT_TRUE(run.result.ok);
  EXPECT_TRUE(run.result.stopped);
  EXPECT_EQ(run.result.framesRun, 3);
  EXPECT_EQ(run.editor.editMode, EditMode::kTiles) << "nothing after the stop runs";
}

TEST(Headless, HeldEscapeStopsButAPressedOneDoesNot) {
  ScriptRun held("frames 2\nkeydown 27\nframes 4\n");
  EXPECT_TRUE(held.result.stopped);
  EXPECT_EQ(held.result.framesRun, 2);

  ScriptRun pressed("key 27\nframes 4\n");
  EXPECT_FALSE(pressed.result.stopped);
  EXPECT_EQ(pressed.result.framesRun, 4);
}

}  // namespace
