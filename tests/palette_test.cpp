/*
 * Tests the tile palette through FrameRig. Each test builds a rig with the palette open and a
 * given number of textures, queues pointer, key and button input, runs frames, then checks editor
 * state and canvas pixels. The checks rely on 64-pixel cells, twelve to a row, shifted up by
 * paletteScroll. The cell under the pointer is overlaid with white at alpha 0.5, and a left click
 * on a texture cell chooses it and closes the palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/palette_screen.h"
#include "map/map_file.h"
#include "platform/keys.h"
#include "tests/tool_frame.h"

using namespace kelmar;

namespace {

// Gives "t0" up to "t<count-1>"; a count of zero gives an empty list.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("t" + std::to_string(i));
  return names;
}

struct OpenPalette : FrameRig {
  // Setting paletteOpen before any frame means the first Frame already draws and handles the
  // palette.
  explicit OpenPalette(int textures) : FrameRig(EditMode::kTiles, Names(textures)) { editor.paletteOpen = 1; }
};

// White at alpha 0.5 over `colour`, each channel rounded half up.
uint32_t Lightened(uint32_t colour) {
  uint32_t out = 0;
  // Works as (c + 256) / 2 per channel: 0 gives 0x80 and 0xFF stays 0xFF, so Lightened(0) is
  // 0x808080.
  for (int shift : {16, 8, 0}) out |= ((((colour >> shift) & 0xFF) + 255 + 1) / 2) << shift;
  return out;
}

TEST(Palette, TwelveCellsToARowEachTextureStretchedToItsCell) {
  // Thirteen textures fill the first row of twelve and one cell of the second.
  OpenPalette f(13);
  // A 10x10 image for texture 1: the pixels checked at both corners of cell 1 show it stretched
  // over the 64-pixel cell.
  f.editor.catalogue.textureImages[1] = std::make_unique<const Image>(SolidImage(10, 200, 200, 10, 90));
  f.input.QueuePointer(720, 500);
  f.Frame();

  EXPECT_EQ(f.canvas.RgbAt(0, 0), TestTextureColor(0));
  EXPECT_EQ(f.canvas.RgbAt(767, 63), TestTextureColor(11));
  EXPECT_EQ(f.canvas.RgbAt(0, 64), TestTextureColor(12));
  EXPECT_EQ(f.canvas.RgbAt(63, 127), TestTextureColor(12));
  // Pixel (64, 64) lies in cell 13, which names no texture, so it stays black.
  EXPECT_EQ(f.canvas.RgbAt(64, 64), 0x000000u);
  EXPECT_EQ(f.canvas.RgbAt(64, 0), 0xC80A5Au);
  EXPECT_EQ(f.canvas.RgbAt(127, 63), 0xC80A5Au);
  // Pointer (720, 500) is column 11, row 7, cell 95. It has no texture, yet it is still
  // highlighted.
  EXPECT_EQ(f.canvas.RgbAt(704, 448), Lightened(0));  // the empty cell under the pointer
  EXPECT_EQ(f.editor.paletteOpen, 1);
}

TEST(Palette, ScrolledCursorCellHighlightAndChoice) {
  OpenPalette f(20);
  // With scroll 10, pointer (100, 60) reads map y 70. That is row 1, column 1, cell 13. The cursor
  // holds the cell's unscrolled corner, and the cell is drawn from screen y 54 to 117.
  f.editor.paletteScroll = 10;
  f.input.QueuePointer(100, 60);
  f.Frame();
  EXPECT_EQ(f.editor.cursorX, 64);
  EXPECT_EQ(f.editor.cursorY, 64);
  EXPECT_EQ(f.canvas.RgbAt(64, 54), Lightened(TestTextureColor(13)));
  EXPECT_EQ(f.canvas.RgbAt(127, 117), Lightened(TestTextureColor(13)));
  EXPECT_EQ(f.canvas.RgbAt(64, 53), TestTextureColor(1));
  EXPECT_EQ(f.canvas.RgbAt(128, 54), TestTextureColor(14));
  EXPECT_EQ(f.canvas.Alpha(), 0.5f);
  EXPECT_EQ(f.canvas.OriginY(), -10.0f);

  f.input.QueueButtonClick(kMouseLeft);
  f.Frame();
  EXPECT_EQ(f.editor.currentTextureIndex, 13);
  EXPECT_EQ(f.editor.currentTexture, f.editor.catalogue.textureImages[13].get());
  EXPECT_EQ(f.editor.paletteOpen, 0);
}

TEST(Palette, BottomRightPixelIsCellOneHundredAndSeven) {
  OpenPalette f(120);
  // Column 767 / 64 = 11 and row 575 / 64 = 8 give 8 * 12 + 11 = 107.
  f.input.QueuePointer(767, 575);
  f.input.QueueButtonClick(kMouseLeft);
  f.Frame();
  EXPECT_EQ(f.editor.currentTextureIndex, 107);
  EXPECT_EQ(f.canvas.RgbAt(767, 575), Lightened(TestTextureColor(107)));
}

// Drawing only the rows in view must give the same picture as drawing them all.
TEST(Palette, PictureMatchesDrawingEveryCell) {
  // Scrolls of 62 and 64 straddle a row boundary. A scroll of 1000 is near the end of 200
  // textures, which take 17 rows, or 1088 pixels.
  for (int scroll : {0, 1, 10, 62, 64, 100, 1000}) {
    SCOPED_TRACE(testing::Message() << "scroll " << scroll);
    OpenPalette f(200);
    f.editor.paletteScroll = scroll;
    f.input.QueuePointer(300, 200);
    f.Frame();

    Canvas all;
    all.SetBlend(true);
    all.SetOrigin(0, static_cast<float>(-scroll));
    for (int i = 0; i < 200; ++i)
      all.DrawImageStretched(*f.editor.catalogue.textureImages[i], 0, static_cast<float>(i % 12 * 64),
                             static_cast<float>(i / 12 * 64), 64, 64);
    all.SetAlpha(0.5f);
    // Pointer x 300 is column 4, at x 256. Its row is (200 + scroll) / 64 in map space.
    all.FillRect(256, static_cast<float>((200 + scroll) / 64 * 64), 64, 64);
    ASSERT_EQ(0, memcmp(all.Pixels(), f.canvas.Pixels(), Canvas::kWidth * Canvas::kHeight * 4));
  }
}

TEST(Palette, WAndSScrollByTwoAndNeverAboveTheTop) {
  struct Case {
    std::vector<int> held;
    int start, frames, want;
  };
  // S held for 60 frames from 0 reaches 120, two a frame. W and S together cancel. W from 4 stops
  // at 0 instead of going negative.
  const Case cases[] = {{{kKeyW}, 0, 5, 0},   {{kKeyS}, 0, 60, 120},        {{kKeyW, kKeyS}, 40, 5, 40},
                        {{kKeyW}, 40, 1, 38}, {{kKeyW}, 4, 5, 0},           {{}, 40, 3, 40}};
  for (const Case& c : cases) {
    OpenPalette f(3);
    f.editor.paletteScroll = c.start;
    for (int key : c.held) f.input.QueueKeyDown(key);
    f.Frame(c.frames);
    EXPECT_EQ(f.editor.paletteScroll, c.want) << "from " << c.start << " over " << c.frames;
  }
}

TEST(Palette, ScrollSurvivesClosingAndReopening) {
  OpenPalette f(3);
  f.input.QueueKeyDown(kKeyS);
  f.Frame(10);
  f.input.QueueKeyUp(kKeyS);
  f.input.QueueKeyPress(kKeyTab);
  f.Frame();
  ASSERT_EQ(f.editor.paletteOpen, 0);
  f.input.QueueKeyPress(kKeyTab);
  f.Frame(2);
  EXPECT_EQ(f.editor.paletteOpen, 1);
  // Ten frames of S give 20, and that value is kept across closing and reopening.
  EXPECT_EQ(f.editor.paletteScroll, 20);
}

TEST(Palette, TabClosesWithoutChoosingUnlessAClickComesWithIt) {
  for (bool click : {false, true}) {
    OpenPalette f(3);
    // Pointer (70, 10) lies in cell 1.
    f.input.QueuePointer(70, 10);
    f.input.QueueKeyPress(kKeyTab);
    if (click) f.input.QueueButtonClick(kMouseLeft);
    f.Frame();
    EXPECT_EQ(f.editor.paletteOpen, 0);
    EXPECT_EQ(f.editor.currentTextureIndex, click ? 1 : 0);
    EXPECT_EQ(f.editor.currentTexture, f.editor.catalogue.textureImages[click ? 1 : 0].get());
  }
}

// A click on a cell that names no texture is read and ignored: nothing is
// chosen, the palette stays open, and the click does not act later.
TEST(Palette, ClicksOnCellsWithoutATextureAreIgnored) {
  struct Case {
    const char* name;
    int textures;
    int pointerX, pointerY;
  };
  const Case cases[] = {
      {"past the last texture", 13, 130, 70}, {"below the last row", 13, 10, 200},
      {"empty catalogue", 0, 10, 10},         {"right of the grid", 13, 800, 10},
      {"left of the grid", 13, -70, 10},      {"above the first row", 13, 10, -70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPalette f(c.textures);
    const Image* before = f.editor.currentTexture;
    // The pointer leaves the window only while a button is held.
    f.input.QueueButtonDown(kMouseRight);
    f.input.QueuePointer(c.pointerX, c.pointerY);
    f.input.QueueButtonClick(kMouseLeft);
    f.Frame();
    EXPECT_EQ(f.editor.paletteOpen, 1);
    EXPECT_EQ(f.editor.currentTexture, before);
    EXPECT_EQ(f.editor.currentTextureIndex, 0);

    // The right button is released and the pointer returns to cell 0 with no click queued. The
    // palette staying open shows the earlier ignored click does not act on this frame.
    f.input.QueueButtonUp(kMouseRight);
    f.input.QueuePointer(10, 10);
    f.Frame();
    EXPECT_EQ(f.editor.paletteOpen, 1);
  }
}

TEST(Palette, SaveAndLoadStillRunWhileOpen) {
  TempDir dir;
  OpenPalette f(3);
  f.editor.workDir = dir.path();
  // O saves this single tile, and after the lists are cleared, U must load it back with the
  // palette still open.
  f.editor.tiles.Append(MakeTile(16, 32, 1, f.editor));
  f.input.QueueKeyPress(kKeyO);
  f.Frame();
  EXPECT_FALSE(ReadFileText(dir / MapFileName(1, 1)).empty());

  f.editor.tiles.Clear();
  f.input.QueueKeyPress(kKeyU);
  f.Frame();
  EXPECT_EQ(f.editor.paletteOpen, 1);
  ASSERT_EQ(f.editor.tiles.Count(), 1u);
  EXPECT_EQ(Snapshot(f.editor.tiles)[0].x, 16);
}

}  // namespace
