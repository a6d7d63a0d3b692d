// Whole frames through RunFrame: the global keys, camera, cursor, palette
// hand-over and the save/load step.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/overlay.h"
#include "platform/canvas.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tests/support/frame_rig.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

// Each case presses its keys in one frame; only the lowest-numbered mode key takes effect, and the
// other press is dropped rather than kept for the next frame.
TEST(ModeKeys, LowestKeyWinsAndTheOtherPressIsLost) {
  struct Case {
    std::initializer_list<int> keys;
    EditMode mode;
  };
  const Case cases[] = {
      {{kKey2}, EditMode::kCeilings}, {{kKey3}, EditMode::kFloors},        {{kKey4}, EditMode::kThings},
      {{kKey3, kKey2}, EditMode::kCeilings}, {{kKey4, kKey1}, EditMode::kTiles}, {{kKey4, kKey3}, EditMode::kFloors},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    rig.editor.editMode = EditMode::kThings;
    rig.Press(c.keys);
    rig.Frame();
    EXPECT_EQ(rig.editor.editMode, c.mode);
    rig.Frame();  // a discarded press must not switch now
    EXPECT_EQ(rig.editor.editMode, c.mode);
  }
}

// A mode switch flushes input: keys held across it read as released, and presses queued after the
// mode key in that frame (M, Tab, R) are dropped.
TEST(ModeKeys, FlushReleasesHeldKeysAndDropsUnreadPresses) {
  FrameRig rig;
  rig.Hold({kKeyD, kKeyLeftShift});
  rig.Frame();
  // Both keys are held in one frame: the move uses the old speed 6, and the doubled speed 12 only
  // applies from the next frame.
  ASSERT_EQ(rig.editor.cameraX, 6);
  ASSERT_EQ(rig.editor.scrollSpeed, 12);

  rig.Press({kKey2, kKeyM, kKeyTab, kKeyR});
  rig.Frame();
  EXPECT_EQ(rig.editor.editMode, EditMode::kCeilings);
  EXPECT_EQ(rig.editor.cameraX, 6) << "D held across the switch reads as released";
  EXPECT_EQ(rig.editor.scrollSpeed, 6) << "Left Shift likewise";
  EXPECT_EQ(rig.editor.mapNumber, 1);
  EXPECT_EQ(rig.editor.paletteOpen, 0);

  rig.Frame();  // D is still physically down, but needs a new press
  EXPECT_EQ(rig.editor.cameraX, 6);
}

// The button goes down in the same frame as the switch, so after the flush it counts as released
// and neither frame places a tile.
TEST(ModeKeys, ButtonHeldAcrossTheSwitchDoesNotPaint) {
  FrameRig rig;
  rig.input.QueuePointer(40, 40);
  rig.input.QueueButtonDown(kMouseLeft);
  rig.Press({kKey1});
  rig.Frame(2);
  EXPECT_EQ(rig.editor.tiles.Count(), 0u);
}

// M and Period come before Tab, so they step the map and episode; R comes after Tab and is dropped
// by the flush that opening the palette does.
TEST(TabKey, OpensThePaletteAfterTheMapNameKeysAndDropsTheRest) {
  FrameRig rig;
  rig.editor.cameraX = 12;
  rig.Press({kKeyM, kKeyPeriod, kKeyTab, kKeyR});
  rig.Frame();
  EXPECT_EQ(rig.editor.paletteOpen, 1);
  EXPECT_EQ(rig.editor.mapNumber, 2);
  EXPECT_EQ(rig.editor.episodeNumber, 2);
  EXPECT_EQ(rig.editor.cameraX, 12) << "R was read after the flush";
}

// N and M step the map number down and up, Comma and Period the episode; each is a uint8_t, so 0 -
// 1 gives 255 and 255 + 1 gives 0.
TEST(MapName, StepsWrapAroundTheByte) {
  struct Case {
    int episode, map, key, wantEpisode, wantMap;
  };
  const Case cases[] = {
      {1, 1, kKeyN, 1, 0},        {1, 0, kKeyN, 1, 255},      {1, 255, kKeyM, 1, 0},
      {0, 1, kKeyComma, 255, 1},  {255, 1, kKeyPeriod, 0, 1}, {7, 9, kKeyPeriod, 8, 9},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    rig.editor.episodeNumber = static_cast<uint8_t>(c.episode);
    rig.editor.mapNumber = static_cast<uint8_t>(c.map);
    rig.Press({c.key});
    rig.Frame();
    EXPECT_EQ(rig.editor.episodeNumber, c.wantEpisode) << "key " << c.key;
    EXPECT_EQ(rig.editor.mapNumber, c.wantMap) << "key " << c.key;
  }
  // A fresh editor starts at episode 1, map 1; one N gives map 0, named E1M0.
  FrameRig fresh;
  fresh.Press({kKeyN});
  fresh.Frame();
  EXPECT_EQ(MapName(fresh.editor), "E1M0");
}

// Map steps act on presses only: M held over three frames steps once, and two presses of M within
// one frame also step once.
TEST(MapName, HeldKeyAndRepeatedPressesStepOnce) {
  FrameRig rig;
  rig.Hold({kKeyM});
  rig.Frame(3);
  EXPECT_EQ(rig.editor.mapNumber, 2);

  FrameRig twice;
  twice.Press({kKeyM, kKeyM});
  twice.Frame();
  EXPECT_EQ(twice.editor.mapNumber, 2);
}

// With both keys of an axis held, D beats A and W beats S; each frame moves 6 at the default
// speed, with negative Y being up.
TEST(Camera, OppositeKeysFavourRightAndUp) {
  struct Case {
    std::initializer_list<int> held;
    int dx, dy;
  };
  const Case cases[] = {
      {{kKeyD}, 6, 0},  {{kKeyA}, -6, 0}, {{kKeyD, kKeyA}, 6, 0},
      {{kKeyW}, 0, -6}, {{kKeyS}, 0, 6},  {{kKeyW, kKeyS}, 0, -6},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    rig.Hold(c.held);
    rig.Frame();
    EXPECT_EQ(rig.editor.cameraX, c.dx);
    EXPECT_EQ(rig.editor.cameraY, c.dy);
  }
}

// A frame's move uses the speed in force before that frame's Shift change, so the steps run 6, 6,
// 12, 12, 6, giving totals 6, 12, 24, 36, 42.
TEST(Camera, SpeedChangeLagsOneFrame) {
  FrameRig rig;
  rig.Hold({kKeyD});
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 6);
  rig.Hold({kKeyLeftShift});
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 12);
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 24);
  rig.input.QueueKeyUp(kKeyLeftShift);
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 36);
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 42);
}

TEST(Camera, RResetsBothAxes) {
  FrameRig rig;
  rig.editor.cameraX = 30;
  rig.editor.cameraY = -18;
  rig.Press({kKeyR});
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 0);
  EXPECT_EQ(rig.editor.cameraY, 0);
}

// The cursor is the world position (camera plus pointer) truncated toward zero to a multiple of
// 16, so at negative positions it lands one cell right of or below the cell under the pointer.
TEST(Cursor, SnapsTowardZero) {
  struct Case {
    int cameraX, cameraY, pointerX, pointerY, cursorX, cursorY;
  };
  // For example camera 600 and pointer 100 give world 700, 700 / 16 = 43 cells, cursor 688; camera
  // -24 and pointer 7 give -17, truncated to -1 cell, cursor -16.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},         {0, 0, 15, 15, 0, 0},      {0, 0, 16, 31, 16, 16},
      {-12, 0, 7, 0, 0, 0},       // world -5
      {-24, -24, 7, 7, -16, -16}, // world -17
      {-12, 0, 0, 0, 0, 0},       // the cell right of the one under the pointer
      {-16, 0, 0, 0, -16, 0},     {-48, 0, 0, 0, -48, 0},    {600, 36, 100, 50, 688, 80},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    rig.editor.cameraX = c.cameraX;
    rig.editor.cameraY = c.cameraY;
    rig.input.QueuePointer(c.pointerX, c.pointerY);
    rig.Frame();
    EXPECT_EQ(rig.editor.cursorX, c.cursorX) << "camera " << c.cameraX << " pointer " << c.pointerX;
    EXPECT_EQ(rig.editor.cursorY, c.cursorY) << "camera " << c.cameraY << " pointer " << c.pointerY;
  }
}

// Pointer coordinates below zero still set the cursor while a button is held: -5 truncates to 0
// and -17 to -16.
TEST(Cursor, FollowsAPointerOutsideTheWindowWhileAButtonIsHeld) {
  FrameRig rig;
  rig.editor.editMode = EditMode::kThings;  // a held button does nothing there
  rig.input.QueueButtonDown(kMouseRight);
  rig.input.QueuePointer(-5, -17);
  rig.Frame();
  EXPECT_EQ(rig.editor.cursorX, 0);
  EXPECT_EQ(rig.editor.cursorY, -16);
}

TEST(Cursor, FarCameraAndPointerDoNotOverflow) {
  FrameRig rig;
  // Adding 700 to INT_MAX - 5, or -700 to INT_MIN + 5, would leave the int range.
  rig.editor.cameraX = INT_MAX - 5;
  rig.editor.cameraY = INT_MIN + 5;
  rig.input.QueueButtonDown(kMouseRight);
  rig.input.QueuePointer(700, -700);
  rig.Frame();
  // Past the int range the cursor stays on the last whole cell inside it.
  EXPECT_EQ(rig.editor.cursorX, INT_MAX / 16 * 16);
  EXPECT_EQ(rig.editor.cursorY, INT_MIN / 16 * 16);
}

// While the palette is open, other presses wait instead of acting; once it has closed, R resets
// the camera and M steps the map.
TEST(Palette, PressesMadeWhileOpenActAfterItCloses) {
  FrameRig rig;
  rig.editor.cameraX = 30;
  rig.Press({kKeyTab});
  rig.Frame();
  ASSERT_EQ(rig.editor.paletteOpen, 1);

  rig.Press({kKeyR, kKeyM});
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 30);
  EXPECT_EQ(rig.editor.mapNumber, 1);

  rig.Press({kKeyTab});
  rig.Frame();
  ASSERT_EQ(rig.editor.paletteOpen, 0);
  rig.Frame();
  EXPECT_EQ(rig.editor.cameraX, 0);
  EXPECT_EQ(rig.editor.mapNumber, 2);
}

// Held-back presses keep their order: after closing, kKey3 switches to floors and its flush drops
// the M queued behind it.
TEST(Palette, ModeKeyPressedWhileOpenDiscardsLaterKeysAfterClosing) {
  FrameRig rig;
  rig.editor.paletteOpen = 1;
  rig.Press({kKey3, kKeyM, kKeyTab});
  rig.Frame();  // palette frame: Tab closes, the others wait
  rig.Frame();
  EXPECT_EQ(rig.editor.editMode, EditMode::kFloors);
  EXPECT_EQ(rig.editor.mapNumber, 1);
}

// O saves at once; U in the same frame is held over to the next frame, where it loads the saved
// file back, and it loads only once.
TEST(SaveLoad, OAndUInOneFrameSaveNowAndLoadNextFrame) {
  TempDir dir;
  FrameRig rig;
  rig.editor.workDir = dir.path();
  TTile tile;
  tile.x = 32;
  tile.y = 48;
  tile.texture = rig.editor.catalogue.textureImages[1].get();
  tile.textureIndex = 1;
  rig.editor.tiles.Append(tile);

  // The fresh editor's map is E1M1, so the save goes to maps/E1M1.qm under workDir.
  rig.Press({kKeyO, kKeyU});
  rig.Frame();
  EXPECT_NE(ReadFileText(dir / "maps/E1M1.qm").find("moss"), std::string::npos);

  rig.editor.tiles.Clear();
  rig.Frame();
  ASSERT_EQ(rig.editor.tiles.Count(), 1u) << "U stayed counted and loaded";
  EXPECT_EQ(rig.editor.tiles.LastAt(32, 48)->texture, rig.editor.catalogue.textureImages[1].get());

  rig.editor.tiles.Clear();
  rig.Frame();
  EXPECT_EQ(rig.editor.tiles.Count(), 0u);
}

// An open palette does not hold back a save, and saving leaves the palette open.
TEST(SaveLoad, WorkWhileThePaletteIsOpen) {
  TempDir dir;
  FrameRig rig;
  rig.editor.workDir = dir.path();
  rig.editor.paletteOpen = 1;
  rig.Press({kKeyO});
  rig.Frame();
  EXPECT_NE(ReadFileText(dir / "maps/E1M1.qm"), "");
  EXPECT_EQ(rig.editor.paletteOpen, 1);
}

}  // namespace
