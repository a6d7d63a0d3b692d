/*
 * Drives the tiles tool one frame at a time through FrameRig and checks the tile list, the brush
 * tile, the current texture and the canvas. The parameterized suite fixes the precedence of the
 * frame's single action: erase (left shift with a held button) before paint (left button) before
 * pick (right button). The other tests cover held buttons, right clicks deferred past erase, paint
 * or the palette, exact-cell matching with duplicates, the fields a pick copies, per-frame key
 * steps and the fixed texture panel.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "editor/assets/builtin_shapes.h"
#include "platform/keys.h"
#include "tests/tool_frame.h"

using namespace kelmar;

namespace {

enum class Outcome { kErase, kPaint, kPick, kNothing };

// Buttons held down, an optional right click, and keys held, all queued before the one frame that
// runs.
struct PrecedenceCase {
  const char* name;
  std::vector<int> buttonsDown;
  bool rightClick;  // pressed and released within the frame
  std::vector<int> keysDown;
  Outcome outcome;
};

// Lets test output name a case instead of dumping its bytes.
void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

class TilePrecedence : public testing::TestWithParam<PrecedenceCase> {};

TEST_P(TilePrecedence, OneActionPerFrame) {
  const PrecedenceCase& c = GetParam();
  FrameRig f;
  // The tile at the origin has texture 2, flag 5 and id 7, so a pick shows on the brush and a
  // paint shows as texture 0 and flag 0.
  f.editor.tiles.Append(MakeTile(0, 0, 2, f.editor, 5, 7));
  for (int key : c.keysDown) f.input.QueueKeyDown(key);
  for (int button : c.buttonsDown) f.input.QueueButtonDown(button);
  if (c.rightClick) f.input.QueueButtonClick(kMouseRight);
  f.Frame();

  const std::vector<TTile> tiles = Snapshot(f.editor.tiles);
  // Paint writes the brush's starting texture 0 and flag 0, and nothing leaves both the tile and
  // the brush as they were.
  switch (c.outcome) {
    case Outcome::kErase:
      EXPECT_TRUE(tiles.empty());
      break;
    case Outcome::kPaint:
      ASSERT_EQ(tiles.size(), 1u);
      EXPECT_EQ(tiles[0].textureIndex, 0);
      EXPECT_EQ(tiles[0].flag, 0);
      break;
    case Outcome::kPick:
      ASSERT_EQ(tiles.size(), 1u);
      EXPECT_EQ(tiles[0].textureIndex, 2);
      EXPECT_EQ(f.editor.brushTile.flag, 5);
      EXPECT_EQ(f.editor.currentTextureIndex, 2);
      break;
    case Outcome::kNothing:
      ASSERT_EQ(tiles.size(), 1u);
      EXPECT_EQ(tiles[0].textureIndex, 2);
      EXPECT_EQ(f.editor.brushTile.flag, 0);
      EXPECT_EQ(f.editor.currentTextureIndex, 0);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, TilePrecedence,
    testing::Values(
        PrecedenceCase{"LeftShiftLeft", {kMouseLeft}, false, {kKeyLeftShift}, Outcome::kErase},
        PrecedenceCase{"LeftShiftRight", {kMouseRight}, false, {kKeyLeftShift}, Outcome::kErase},
        PrecedenceCase{"LeftShiftBoth", {kMouseLeft, kMouseRight}, false, {kKeyLeftShift}, Outcome::kErase},
        PrecedenceCase{"Left", {kMouseLeft}, false, {}, Outcome::kPaint},
        PrecedenceCase{"RightShiftLeft", {kMouseLeft}, false, {kKeyRightShift}, Outcome::kPaint},
        PrecedenceCase{"BothButtons", {kMouseLeft, kMouseRight}, false, {}, Outcome::kPaint},
        PrecedenceCase{"RightPress", {kMouseRight}, false, {}, Outcome::kPick},
        PrecedenceCase{"RightClick", {}, true, {}, Outcome::kPick},
        PrecedenceCase{"RightShiftRightClick", {}, true, {kKeyRightShift}, Outcome::kPick},
        // Erase needs a held button; a click already released is a pick.
        PrecedenceCase{"LeftShiftReleasedRightClick", {}, true, {kKeyLeftShift}, Outcome::kPick},
        PrecedenceCase{"LeftShiftAlone", {}, false, {kKeyLeftShift}, Outcome::kNothing}),
    [](const testing::TestParamInfo<PrecedenceCase>& info) { return info.param.name; });

TEST(TileTool, HeldRightButtonPicksOnlyOnItsPress) {
  FrameRig f;
  f.editor.tiles.Append(MakeTile(0, 0, 2, f.editor, 5));
  f.input.QueueButtonDown(kMouseRight);
  f.Frame();
  ASSERT_EQ(f.editor.brushTile.flag, 5);

  // After the pick on the press, the tile under the cursor becomes flag 9 and texture 1, and the
  // held button must not pick it again.
  f.editor.tiles.Clear();
  f.editor.tiles.Append(MakeTile(0, 0, 1, f.editor, 9));
  f.Frame(2);
  EXPECT_EQ(f.editor.brushTile.flag, 5);
  EXPECT_EQ(f.editor.currentTextureIndex, 2);
}

TEST(TileTool, HeldLeftButtonRepaintsUnderTheCursorEveryFrame) {
  FrameRig f;
  f.editor.tiles.Append(MakeTile(0, 0, 2, f.editor));
  f.editor.tiles.Append(MakeTile(16, 0, 2, f.editor));
  f.input.QueueButtonDown(kMouseLeft);
  f.Frame();
  // Pointer (40, 3) snaps to the cell at (32, 0); repainting a cell removes its tile and appends
  // the new one, so the untouched tile at 16 ends up first.
  f.input.QueuePointer(40, 3);
  f.Frame();

  const std::vector<TTile> tiles = Snapshot(f.editor.tiles);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].x, 16);  // untouched, so it moves to the front
  EXPECT_EQ(tiles[1].x, 0);
  EXPECT_EQ(tiles[1].textureIndex, 0);
  EXPECT_EQ(tiles[2].x, 32);
}

// A right click made while erase or paint runs is left counted and picks in
// the first later frame without either, at that frame's cursor.
TEST(TileTool, RightClickWaitsUntilNeitherEraseNorPaintRuns) {
  for (bool erasing : {false, true}) {
    SCOPED_TRACE(erasing ? "erase" : "paint");
    FrameRig f;
    f.editor.tiles.Append(MakeTile(32, 0, 2, f.editor, 5));
    if (erasing) f.input.QueueKeyDown(kKeyLeftShift);
    f.input.QueueButtonDown(kMouseLeft);
    f.input.QueueButtonClick(kMouseRight);
    f.Frame();
    // Paint or erase took this frame, so the right click has not picked yet.
    EXPECT_EQ(f.editor.brushTile.flag, 0);

    f.input.QueueButtonUp(kMouseLeft);
    if (erasing) f.input.QueueKeyUp(kKeyLeftShift);
    // (35, 2) lies in the cell at (32, 0), where the flag-5 tile waits for the deferred pick.
    f.input.QueuePointer(35, 2);
    f.Frame();
    EXPECT_EQ(f.editor.brushTile.flag, 5);
    EXPECT_EQ(f.editor.currentTextureIndex, 2);
  }
}

// Closing the palette with Tab flushes nothing, so a right click and a key
// press made there act in the next tiles frame; a choosing click flushes the
// mouse but not the keys.
TEST(TileTool, ClicksAndKeysFromThePaletteReachTheTool) {
  for (bool closeWithTab : {true, false}) {
    SCOPED_TRACE(closeWithTab ? "closed with Tab" : "closed by choosing");
    FrameRig f;
    f.editor.tiles.Append(MakeTile(32, 0, 2, f.editor, 5));
    f.input.QueuePointer(35, 2);
    f.input.QueueKeyPress(kKeyTab);
    f.Frame();
    ASSERT_EQ(f.editor.paletteOpen, 1);

    f.input.QueueButtonClick(kMouseRight);
    f.input.QueueKeyPress(kKeyX);
    if (closeWithTab)
      f.input.QueueKeyPress(kKeyTab);
    else
      f.input.QueueButtonClick(kMouseLeft);
    f.Frame();
    ASSERT_EQ(f.editor.paletteOpen, 0);
    // The X press made while the palette was open has not stepped the id in this frame.
    EXPECT_EQ(f.editor.brushTile.id, 0);

    f.Frame();
    // The following frame picks only if the right click survived, and the X step then brings the
    // id to 1 in both cases.
    EXPECT_EQ(f.editor.brushTile.flag, closeWithTab ? 5 : 0);
    EXPECT_EQ(f.editor.brushTile.id, 1);
  }
}

TEST(TileTool, EraseAndPaintClearEveryTileOfTheCellButNoOther) {
  for (bool erasing : {false, true}) {
    SCOPED_TRACE(erasing ? "erase" : "paint");
    FrameRig f;
    // As a map file can hold them: duplicates, and a tile off the grid.
    f.editor.tiles.Append(MakeTile(0, 0, 1, f.editor));
    f.editor.tiles.Append(MakeTile(16, 0, 1, f.editor));
    f.editor.tiles.Append(MakeTile(0, 0, 2, f.editor));
    f.editor.tiles.Append(MakeTile(3, 0, 1, f.editor));
    f.editor.tiles.Append(MakeTile(0, 0, 1, f.editor));
    if (erasing) f.input.QueueKeyDown(kKeyLeftShift);
    f.input.QueueButtonDown(kMouseLeft);
    f.Frame();

    const std::vector<TTile> tiles = Snapshot(f.editor.tiles);
    // Cells match by exact coordinates: all three tiles at (0, 0), duplicates included, go, and x
    // 16 and the off-grid x 3 stay in order; paint then appends its tile last.
    ASSERT_EQ(tiles.size(), erasing ? 2u : 3u);
    EXPECT_EQ(tiles[0].x, 16);
    EXPECT_EQ(tiles[1].x, 3);
    if (!erasing) {
      EXPECT_EQ(tiles[2].x, 0);
      EXPECT_EQ(tiles[2].textureIndex, 0);
    }
  }
}

TEST(TileTool, PickTakesTheLastTileOfTheCell) {
  FrameRig f;
  f.editor.tiles.Append(MakeTile(0, 0, 1, f.editor, 3, 4));
  f.editor.tiles.Append(MakeTile(16, 0, 0, f.editor, 8, 8));
  TTile last = MakeTile(0, 0, 2, f.editor, 9, 11);
  last.orientation = 3;
  // Of the two tiles at (0, 0), the later one, with orientation 3, texture 2, flag 9 and id 11, is
  // the one the pick must copy.
  f.editor.tiles.Append(last);
  f.input.QueueButtonClick(kMouseRight);
  f.Frame();

  const TTile& brush = f.editor.brushTile;
  EXPECT_EQ(brush.orientation, 3);
  EXPECT_EQ(brush.texture, f.editor.catalogue.textureImages[2].get());
  EXPECT_EQ(brush.textureIndex, 2);
  EXPECT_EQ(brush.flag, 9);
  EXPECT_EQ(brush.id, 11);
  EXPECT_EQ(f.editor.currentTexture, f.editor.catalogue.textureImages[2].get());
  EXPECT_EQ(f.editor.currentTextureIndex, 2);
  // A pick copies and never removes, so all three tiles remain.
  EXPECT_EQ(f.editor.tiles.Count(), 3u);
}

TEST(TileTool, PickOnAnEmptyCellChangesNothing) {
  FrameRig f;
  // The only tile is at x 16, so the pick at the origin finds an empty cell and the preset brush
  // must survive.
  f.editor.tiles.Append(MakeTile(16, 0, 2, f.editor, 5, 5));
  f.editor.brushTile.flag = 6;
  f.editor.brushTile.id = 4;
  f.editor.currentTexture = f.editor.catalogue.textureImages[1].get();
  f.editor.currentTextureIndex = 1;
  f.input.QueueButtonClick(kMouseRight);
  f.Frame();

  EXPECT_EQ(f.editor.brushTile.flag, 6);
  EXPECT_EQ(f.editor.brushTile.id, 4);
  EXPECT_EQ(f.editor.brushTile.textureIndex, 1);
  EXPECT_EQ(f.editor.currentTexture, f.editor.catalogue.textureImages[1].get());
}

struct BrushKeyCase {
  std::vector<int> presses;
  int flag, id;
  int wantFlag, wantId;
};

TEST(TileTool, BrushKeysStepFlagAndIdOncePerFrameWithWrap) {
  // F and G step the flag down and up, and Z and X step the id, each wrapping within 0..255; a
  // repeated key steps once (10 to 9), opposite keys cancel, and G with X step both.
  const BrushKeyCase cases[] = {
      {{kKeyF}, 0, 0, 255, 0},          {{kKeyG}, 255, 0, 0, 0},
      {{kKeyZ}, 0, 0, 0, 255},          {{kKeyX}, 0, 255, 0, 0},
      {{kKeyF, kKeyF}, 10, 10, 9, 10},  {{kKeyF, kKeyG, kKeyZ, kKeyX}, 10, 10, 10, 10},
      {{kKeyG, kKeyX}, 10, 20, 11, 21},
  };
  for (const BrushKeyCase& c : cases) {
    FrameRig f;
    f.editor.brushTile.flag = static_cast<uint8_t>(c.flag);
    f.editor.brushTile.id = static_cast<uint8_t>(c.id);
    for (int key : c.presses) f.input.QueueKeyPress(key);
    f.Frame();
    EXPECT_EQ(f.editor.brushTile.flag, c.wantFlag) << "from " << c.flag;
    EXPECT_EQ(f.editor.brushTile.id, c.wantId) << "from " << c.id;
  }
}

TEST(TileTool, KeyStepShowsFromTheNextPaintedCopy) {
  FrameRig f;
  f.editor.brushTile.id = 5;
  f.input.QueueButtonDown(kMouseLeft);
  f.input.QueueKeyPress(kKeyX);
  f.Frame();
  // The first frame paints with id 5 before the X step takes effect, and the next frame repaints
  // the same cell with 6.
  EXPECT_EQ(Snapshot(f.editor.tiles).at(0).id, 5);
  f.Frame();
  EXPECT_EQ(Snapshot(f.editor.tiles).at(0).id, 6);
}

// Any nonzero flag gives a tile the yellow outline; the cursor marker keeps
// the brush's plain frame, tinted magenta.
TEST(TileToolDrawing, FlaggedTilesLookAlikeWhileTheMarkerStaysPlain) {
  FrameRig f;
  f.editor.brushTile.flag = 1;
  f.input.QueuePointer(160, 240);
  f.input.QueueButtonDown(kMouseLeft);
  f.Frame();
  f.editor.brushTile.flag = 200;
  f.input.QueuePointer(176, 240);
  f.Frame();
  f.input.QueueButtonUp(kMouseLeft);
  f.input.QueuePointer(208, 240);
  f.Frame();

  // Finds the first set pixel of shape 0 in the 16 x 16 cell, where the colour checks below look.
  int outlineX = -1, outlineY = -1;
  for (int y = 0; y < 16 && outlineX < 0; ++y)
    for (int x = 0; x < 16 && outlineX < 0; ++x)
      if (ShapeHasPixel(0, x, y)) outlineX = x, outlineY = y;
  ASSERT_GE(outlineX, 0);

  // Tiles painted with flags 1 and 200 must match pixel for pixel.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(f.canvas.RgbAt(160 + x, 240 + y), f.canvas.RgbAt(176 + x, 240 + y)) << x << "," << y;
  EXPECT_EQ(f.canvas.RgbAt(160 + outlineX, 240 + outlineY), 0xFBF236u);
  // The marker at (208, 240), shown once the button is released, has the same pixel in the marker
  // tint instead.
  EXPECT_EQ(f.canvas.RgbAt(208 + outlineX, 240 + outlineY), 0xFF00FFu);
}

TEST(TileToolDrawing, TexturePanelStaysFixedInTheWindow) {
  FrameRig f;
  const Image wide = SolidImage(100, 40, 10, 200, 30);
  f.editor.currentTexture = &wide;
  f.editor.brushTile.flag = 7;
  f.editor.brushTile.id = 42;
  // Tiles far off screen still feed the largest id shown, 9, while the one with id 255 is not
  // counted.
  f.editor.tiles.Append(MakeTile(2000, 2000, 0, f.editor, 0, 9));
  f.editor.tiles.Append(MakeTile(2016, 2000, 0, f.editor, 0, 255));
  f.editor.cameraX = 60;
  f.editor.cameraY = -30;
  f.input.QueuePointer(400, 400);
  f.Frame();

  // Own size, not stretched: 100 x 40 from (32, 24).
  EXPECT_EQ(f.canvas.RgbAt(32, 24), 0x0AC81Eu);
  // The last pixel of the 100 x 40 image is (131, 63), and one step right or down must differ.
  EXPECT_EQ(f.canvas.RgbAt(131, 63), 0x0AC81Eu);
  EXPECT_NE(f.canvas.RgbAt(132, 63), 0x0AC81Eu);
  EXPECT_NE(f.canvas.RgbAt(131, 64), 0x0AC81Eu);
  EXPECT_TRUE(ShowsText(f.canvas, 4, 4, "CURRENT TEXTURE:"));
  EXPECT_TRUE(ShowsText(f.canvas, 4, 96, "FLAG: 7"));
  EXPECT_TRUE(ShowsText(f.canvas, 4, 128, "ID: 42"));
  EXPECT_TRUE(ShowsText(f.canvas, 4, 160, "LARGEST ID: 9"));
}

TEST(TileToolDrawing, EmptyCatalogueDrawsPanelWithoutImage) {
  FrameRig f(EditMode::kTiles, {});
  f.input.QueueButtonDown(kMouseLeft);
  f.Frame();
  // Painting with no texture still adds a tile, with a null texture.
  ASSERT_EQ(f.editor.tiles.Count(), 1u);
  EXPECT_EQ(Snapshot(f.editor.tiles)[0].texture, nullptr);
  // Inside the panel's image area the canvas stays black.
  EXPECT_EQ(f.canvas.RgbAt(60, 50), 0x000000u);
  EXPECT_TRUE(ShowsText(f.canvas, 4, 96, "FLAG: 0"));
}

}  // namespace
