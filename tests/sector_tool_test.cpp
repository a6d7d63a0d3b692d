/*
 * Tests the sector tool by running whole editor frames from scripted input. Each test builds a
 * FrameRig in floors or ceilings mode, seeds sectors with MakeSector, queues pointer, key and
 * button events, runs frames, and then checks the sector list through Snapshot along with the
 * editor's current texture and brush. Left button paints, left button with left shift erases, and
 * right button picks. Buttons held from an earlier frame keep acting, so tests queue up events
 * before switching action. One test calls MapViewKeys and SectorToolStep separately, splitting the
 * cursor update from the tool's step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "editor/frame.h"
#include "platform/keys.h"
#include "tests/tool_frame.h"
#include "tools/sector_rules.h"
#include "tools/sector_tool.h"

using namespace kelmar;

namespace {

// Order and duplicates in the list don't matter: one sector with this class and exactly these
// corners is enough.
bool Contains(const Editor& editor, int cls, int x, int y, int x1, int y1) {
  for (const TSector& s : Snapshot(editor.sectors))
    if (s.sectorClass == cls && s.x == x && s.y == y && s.x1 == x1 && s.y1 == y1) return true;
  return false;
}

enum class Action { kPaint, kErase, kPick };

// The pointer goes in first so the frame computes its cursor from it. Shift and the button are
// never released here; callers queue the up events themselves.
void Act(FrameRig& f, Action action, int pointerX, int pointerY) {
  f.input.QueuePointer(pointerX, pointerY);
  if (action == Action::kErase) f.input.QueueKeyDown(kKeyLeftShift);
  f.input.QueueButtonDown(action == Action::kPick ? kMouseRight : kMouseLeft);
  f.Frame();
}

// Each case starts from a fresh rig holding just this one sector, in the floors mode that class 0
// belongs to.
struct ContainmentCase {
  int x, y, x1, y1;  // the sector from a map file, floor class
  Action action;
  int cursorX, cursorY;
  bool hit;  // removed (paint, erase) or picked
};

// Erase by the exact corner, paint by the cell's top-left point with right
// and bottom edges excluded, pick by the cell's centre with edges included.
TEST(SectorTool, EachActionFindsSectorsByItsOwnRule) {
  const ContainmentCase cases[] = {
      {0, 0, 64, 64, Action::kPaint, 0, 0, true},     {0, 0, 64, 64, Action::kPaint, 48, 48, true},
      {0, 0, 64, 64, Action::kPaint, 16, 32, true},   {0, 0, 64, 64, Action::kPaint, 64, 0, false},
      {0, 0, 64, 64, Action::kPaint, 0, 64, false},   {0, 0, 64, 64, Action::kErase, 0, 0, true},
      {0, 0, 64, 64, Action::kErase, 16, 0, false},   {0, 0, 64, 64, Action::kErase, 48, 48, false},
      {0, 0, 64, 64, Action::kPick, 0, 0, true},      {0, 0, 64, 64, Action::kPick, 48, 48, true},
      {0, 0, 64, 64, Action::kPick, 48, 0, true},     {0, 0, 64, 64, Action::kPick, 64, 0, false},
      {0, 0, 64, 64, Action::kPick, 0, 64, false},
      // Inverted corners: painted over and picked nowhere, erased at (x, y).
      {32, 32, 0, 0, Action::kPaint, 32, 32, false},  {32, 32, 0, 0, Action::kPaint, 16, 16, false},
      {32, 32, 0, 0, Action::kPick, 32, 32, false},   {32, 32, 0, 0, Action::kPick, 16, 16, false},
      {32, 32, 0, 0, Action::kErase, 32, 32, true},   {32, 32, 48, 0, Action::kErase, 32, 32, true},
      // One-cell sectors: the centre of (32, 0) lies beyond (16, 0)'s edge.
      {16, 0, 32, 16, Action::kPick, 16, 0, true},    {16, 0, 32, 16, Action::kPick, 32, 0, false},
  };
  for (const ContainmentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "sector " << c.x << "," << c.y << "-" << c.x1 << "," << c.y1
                                    << " action " << static_cast<int>(c.action) << " at " << c.cursorX << ","
                                    << c.cursorY);
    FrameRig f(EditMode::kFloors);
    // The sector gets texture index 1 while the rig's current index starts at 0, so a successful
    // pick shows up as 0 becoming 1.
    f.editor.sectors.Append(MakeSector(0, c.x, c.y, c.x1, c.y1, 1, f.editor));
    Act(f, c.action, c.cursorX, c.cursorY);
    // Picking changes only the current texture and never the list.
    if (c.action == Action::kPick) {
      EXPECT_EQ(f.editor.currentTextureIndex, c.hit ? 1 : 0);
      EXPECT_EQ(f.editor.currentTexture, f.editor.catalogue.textureImages[c.hit ? 1 : 0].get());
      EXPECT_EQ(f.editor.sectors.Count(), 1u);
    } else {
      // A hit means the original corners are gone. Painting at (48, 48) removes the 64-wide sector
      // and appends the cell (48, 48)-(64, 64), so Contains is false. A miss at (64, 0) keeps the
      // original next to the new cell.
      EXPECT_EQ(Contains(f.editor, 0, c.x, c.y, c.x1, c.y1), !c.hit);
    }
  }
}

// Pointer (37, 50) snaps down to the 16-unit cell (32, 48), so the corners are (32, 48)-(48, 64).
// The brush moves there too, its orientation resets to 0 and its flag is kept.
TEST(SectorTool, PaintAppendsOneCellOfTheModesClassAndTheBrushFollows) {
  for (EditMode mode : {EditMode::kFloors, EditMode::kCeilings}) {
    FrameRig f(mode);
    f.editor.currentTexture = f.editor.catalogue.textureImages[2].get();
    f.editor.currentTextureIndex = 2;
    f.editor.brushTile.orientation = 4;
    f.editor.brushTile.flag = 9;
    Act(f, Action::kPaint, 37, 50);

    const std::vector<TSector> sectors = Snapshot(f.editor.sectors);
    ASSERT_EQ(sectors.size(), 1u);
    const TSector& s = sectors[0];
    // Ceilings paint class 1, floors class 0.
    EXPECT_EQ(s.sectorClass, mode == EditMode::kCeilings ? 1 : 0);
    EXPECT_EQ(s.x, 32);
    EXPECT_EQ(s.y, 48);
    EXPECT_EQ(s.x1, 48);
    EXPECT_EQ(s.y1, 64);
    EXPECT_EQ(s.lightLevel, 255);
    EXPECT_EQ(s.texture, f.editor.catalogue.textureImages[2].get());
    EXPECT_EQ(s.textureIndex, 2);

    const TTile& brush = f.editor.brushTile;
    EXPECT_EQ(brush.x, 32);
    EXPECT_EQ(brush.y, 48);
    EXPECT_EQ(brush.orientation, 0);
    EXPECT_EQ(brush.textureIndex, 2);
    EXPECT_EQ(brush.flag, 9);
  }
}

// Both sectors contain (16, 0) under paint's rule, since the first spans x 0 to 24. Pick's cell
// centre (24, 8) lies on the first one's included right edge, and the later one wins, giving index
// 2.
TEST(SectorTool, OverlappingSectorsPickLastAndPaintRemovesBoth) {
  FrameRig f(EditMode::kFloors);
  f.editor.sectors.Append(MakeSector(0, 0, 0, 24, 16, 1, f.editor));
  f.editor.sectors.Append(MakeSector(0, 16, 0, 32, 16, 2, f.editor));
  Act(f, Action::kPick, 16, 0);
  EXPECT_EQ(f.editor.currentTextureIndex, 2);

  // Releases the right button so that only paint acts in the next frame.
  f.input.QueueButtonUp(kMouseRight);
  Act(f, Action::kPaint, 16, 0);
  const std::vector<TSector> sectors = Snapshot(f.editor.sectors);
  ASSERT_EQ(sectors.size(), 1u);
  EXPECT_EQ(sectors[0].x, 16);
  EXPECT_EQ(sectors[0].x1, 32);
  EXPECT_EQ(sectors[0].textureIndex, 2);
}

// Each mode touches only its own class; class 2 belongs to neither.
TEST(SectorTool, FloorsCeilingsAndOtherClassesStayIndependent) {
  FrameRig f(EditMode::kFloors);
  f.editor.sectors.Append(MakeSector(2, 0, 0, 16, 16, 1, f.editor));
  Act(f, Action::kPaint, 0, 0);
  f.input.QueueButtonUp(kMouseLeft);

  f.editor.editMode = EditMode::kCeilings;
  f.editor.currentTexture = f.editor.catalogue.textureImages[1].get();
  f.editor.currentTextureIndex = 1;
  Act(f, Action::kPaint, 0, 0);
  f.input.QueueButtonUp(kMouseLeft);
  // Three sectors: the class 2 one, the painted floor (class 0) and the ceiling (class 1, texture
  // 1).
  ASSERT_EQ(f.editor.sectors.Count(), 3u);

  // The ceiling, last in the list, is what the ceilings mode picks.
  f.editor.currentTextureIndex = 0;
  Act(f, Action::kPick, 0, 0);
  f.input.QueueButtonUp(kMouseRight);
  EXPECT_EQ(f.editor.currentTextureIndex, 1);

  // In ceilings mode erase removes only the class 1 sector at this corner.
  Act(f, Action::kErase, 0, 0);
  f.input.QueueButtonUp(kMouseLeft);
  f.input.QueueKeyUp(kKeyLeftShift);
  EXPECT_TRUE(Contains(f.editor, 2, 0, 0, 16, 16));
  EXPECT_TRUE(Contains(f.editor, 0, 0, 0, 16, 16));
  EXPECT_FALSE(Contains(f.editor, 1, 0, 0, 16, 16));

  // Floors mode: class 2 is neither erased nor picked.
  f.editor.editMode = EditMode::kFloors;
  f.editor.currentTextureIndex = 2;
  // With the floor gone only class 2 remains, so the pick finds nothing and the index stays 2.
  f.editor.sectors.RemoveIf([](const TSector& s) { return s.sectorClass == 0; });
  Act(f, Action::kPick, 0, 0);
  f.input.QueueButtonUp(kMouseRight);
  EXPECT_EQ(f.editor.currentTextureIndex, 2);
  Act(f, Action::kErase, 0, 0);
  EXPECT_TRUE(Contains(f.editor, 2, 0, 0, 16, 16));
}

// The right button picks in each frame it is held: first cell (0, 0) with index 1, then cell (16,
// 0) with index 2.
TEST(SectorTool, HeldButtonsActInEveryFrame) {
  FrameRig f(EditMode::kCeilings);
  f.editor.sectors.Append(MakeSector(1, 0, 0, 16, 16, 1, f.editor));
  f.editor.sectors.Append(MakeSector(1, 16, 0, 32, 16, 2, f.editor));
  f.input.QueueButtonDown(kMouseRight);
  f.Frame();
  EXPECT_EQ(f.editor.currentTextureIndex, 1);
  f.input.QueuePointer(20, 0);  // sweep with the button still held
  f.Frame();
  EXPECT_EQ(f.editor.currentTextureIndex, 2);

  f.input.QueueButtonUp(kMouseRight);
  f.input.QueueButtonDown(kMouseLeft);
  f.input.QueuePointer(0, 0);
  f.Frame();
  // Each paint removes what is at the cursor and appends, so the second frame replaces its own
  // cell. With the cell at 40 the final order is 16, 0, 32.
  f.Frame();  // the same cell again: still one sector there, now the last
  f.input.QueuePointer(40, 0);
  f.Frame();
  const std::vector<TSector> sectors = Snapshot(f.editor.sectors);
  ASSERT_EQ(sectors.size(), 3u);
  EXPECT_EQ(sectors[0].x, 16);
  EXPECT_EQ(sectors[1].x, 0);
  EXPECT_EQ(sectors[1].textureIndex, 2);
  EXPECT_EQ(sectors[2].x, 32);
}

// The painted cell comes from the pointer as it is when paint runs; the
// sectors removed are those at the cursor computed earlier in the frame.
TEST(SectorTool, PaintPlacesTheCellUnderThePointerReadAtThatMoment) {
  FrameRig f(EditMode::kFloors);
  f.editor.sectors.Append(MakeSector(0, 0, 0, 16, 16, 1, f.editor));
  // With camera -24, pointer x 20 is world -4, which the test requires to give cursor 0.
  f.editor.cameraX = -24;
  f.input.QueuePointer(20, 5);  // world (-4, 5): cursor (0, 0)
  f.input.QueueButtonDown(kMouseLeft);
  MapViewKeys(f.editor, f.input);
  ASSERT_EQ(f.editor.cursorX, 0);
  f.input.QueuePointer(60, 40);  // world (36, 40)
  // No MapViewKeys runs again, so the cursor is still (0, 0) and the sector there is removed. The
  // new cell comes from the fresh pointer: world (36, 40) gives (32, 32).
  SectorToolStep(f.editor, f.input, kFloorClass);

  const std::vector<TSector> sectors = Snapshot(f.editor.sectors);
  ASSERT_EQ(sectors.size(), 1u);
  EXPECT_EQ(sectors[0].x, 32);
  EXPECT_EQ(sectors[0].y, 32);
}

// The first frame parks the marker far away so that `before` is the unmarked pixel. Pointer (160,
// 240) then puts the cursor cell over x 160 to 175, y 240 to 255.
TEST(SectorToolDrawing, MarkerBlendsHalfMagentaOverTheCursorCell) {
  FrameRig f(EditMode::kFloors);
  f.input.QueuePointer(400, 300);
  f.Frame();
  const uint32_t before = f.canvas.RgbAt(170, 250);
  f.input.QueuePointer(160, 240);
  f.Frame();

  const uint32_t after = f.canvas.RgbAt(170, 250);
  const auto blended = [](uint32_t dst, int shift, int src) {
    const int d = static_cast<int>((dst >> shift) & 0xFF);
    // E.g. a red channel of 100 under magenta's 255 gives (255 + 100 + 1) / 2 = 178.
    return (src + d + 1) / 2;  // half of each, rounded half up
  };
  EXPECT_NEAR(static_cast<int>((after >> 16) & 0xFF), blended(before, 16, 255), 1);
  EXPECT_NEAR(static_cast<int>((after >> 8) & 0xFF), blended(before, 8, 0), 1);
  EXPECT_NEAR(static_cast<int>(after & 0xFF), blended(before, 0, 255), 1);
  // x 176 is the first column past the cell, so it matches an unmarked column further on.
  EXPECT_EQ(f.canvas.RgbAt(176, 250), f.canvas.RgbAt(192, 250));  // nothing right of the cell
  EXPECT_EQ(f.canvas.RgbAt(170, 256), f.canvas.RgbAt(170, 272));  // nor below it
}

}  // namespace
