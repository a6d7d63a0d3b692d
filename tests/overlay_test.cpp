// Where the status texts and the background grid land on the screen.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/grid.h"
#include "editor/overlay.h"
#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tests/support/frame_rig.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGridLine = 0x222034;
constexpr uint32_t kGridCorner = 0x45283C;
constexpr uint32_t kBlack = 0x000000;

// The text's glyph pixels are white exactly where the font lights them, in
// its cells and one column either side, so a shift by one pixel shows.
::testing::AssertionResult TextAt(const Canvas& canvas, int x, int y, const std::string& text) {
  const int width = static_cast<int>(text.size()) * kGlyphWidth;
  for (int row = 0; row < kGlyphHeight; ++row) {
    // Columns run from -1 to `width` inclusive, so the pixel just left and just right of the text
    // must not be white either; a one-pixel shift fails the check.
    for (int col = -1; col <= width; ++col) {
      const int px = x + col, py = y + row;
      // Pixels off the canvas are skipped, so text that runs past an edge is checked only where it
      // is visible.
      if (px < 0 || px >= Canvas::kWidth || py < 0 || py >= Canvas::kHeight) continue;
      bool lit = false;
      if (col >= 0 && col < width) {
        // `col / kGlyphWidth` picks the character and `0x80 >> (col % kGlyphWidth)` its bit,
        // leftmost column in the top bit; a character with no glyph rows lights nothing.
        const uint8_t* glyph = GlyphRows(static_cast<unsigned char>(text[col / kGlyphWidth]));
        lit = glyph && (glyph[row] & (0x80 >> (col % kGlyphWidth)));
      }
      if ((canvas.RgbAt(px, py) == kWhite) != lit)
        return ::testing::AssertionFailure() << "\"" << text << "\" at " << x << "," << y << ": pixel " << px
                                             << "," << py << (lit ? " should be lit" : " should not be white");
    }
  }
  return ::testing::AssertionSuccess();
}

// Half-open rectangle, x0 <= x < x1 and y0 <= y < y1, with no bounds check, so callers must keep
// it inside the canvas.
bool AnyWhite(const Canvas& canvas, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (canvas.RgbAt(x, y) == kWhite) return true;
  return false;
}

// The overlay alone on a black canvas, drawn through the camera the way the
// frame sets it up.
Canvas OverlayOnly(const Editor& editor) {
  Canvas canvas;
  canvas.Clear();
  canvas.SetBlend(true);
  // The origin is minus the camera, as the frame sets it, so any text that followed the camera
  // would land elsewhere and fail `TextAt`.
  canvas.SetOrigin(static_cast<float>(-editor.cameraX), static_cast<float>(-editor.cameraY));
  DrawStatusOverlay(editor, canvas);
  return canvas;
}

TEST(Overlay, ModeTitlesAreCentredAtTheTop) {
  struct Case {
    EditMode mode;
    const char* title;
    int x;
  };
  // Each x is (768 - 8 * length) / 2, the value these numbers fit: "EDITING: TILES" has 14
  // characters, so (768 - 112) / 2 = 328; 17 characters give 316.
  const Case cases[] = {{EditMode::kTiles, "EDITING: TILES", 328},
                        {EditMode::kCeilings, "EDITING: CEILINGS", 316},
                        {EditMode::kFloors, "EDITING: FLOORS", 324},
                        {EditMode::kThings, "EDITING: THINGS", 324}};
  Editor editor = MakeTestEditor();
  editor.cameraX = -54;  // the texts must not scroll
  editor.cameraY = 30;
  for (const Case& c : cases) {
    editor.editMode = c.mode;
    EXPECT_TRUE(TextAt(OverlayOnly(editor), c.x, 0, c.title));
  }
  // A mode outside the four named ones draws no title, so the whole title band stays free of
  // white.
  editor.editMode = static_cast<EditMode>(7);
  EXPECT_FALSE(AnyWhite(OverlayOnly(editor), 300, 0, 470, 16));
}

TEST(Overlay, MapNameEndsAtColumn763) {
  struct Case {
    int episode, map;
    const char* name;
    int x;
  };
  // Each x plus 8 per character is 764, so the name ends at column 763: 732 + 4 * 8 for "E1M1",
  // 700 + 8 * 8 for "E255M255".
  const Case cases[] = {{1, 1, "E1M1", 732}, {255, 255, "E255M255", 700}, {1, 10, "E1M10", 724}};
  Editor editor = MakeTestEditor();
  editor.cameraX = 96;
  for (const Case& c : cases) {
    editor.episodeNumber = static_cast<uint8_t>(c.episode);
    editor.mapNumber = static_cast<uint8_t>(c.map);
    EXPECT_EQ(MapName(editor), c.name);
    EXPECT_TRUE(TextAt(OverlayOnly(editor), c.x, 4, c.name));
  }
}

TEST(Overlay, FirstFrameShowsTheStartState) {
  FrameRig rig;
  rig.Frame();
  EXPECT_TRUE(TextAt(rig.canvas, 732, 4, "E1M1"));
  EXPECT_TRUE(TextAt(rig.canvas, 4, 560, "X: 0 Y: 0"));
  EXPECT_TRUE(TextAt(rig.canvas, 328, 0, "EDITING: TILES"));
}

TEST(Overlay, NegativeCursorAndScrolledCameraKeepTheTextsInPlace) {
  FrameRig rig;
  rig.editor.cameraX = -48;
  // With the camera at -48, a pointer at screen (0, 0) is world x -48, which the coordinate text
  // must show with its sign.
  rig.input.QueuePointer(0, 0);
  rig.input.QueueKeyPress(kKey4);
  rig.Frame();
  EXPECT_TRUE(TextAt(rig.canvas, 4, 560, "X: -48 Y: 0"));
  EXPECT_TRUE(TextAt(rig.canvas, 732, 4, "E1M1"));
  EXPECT_TRUE(TextAt(rig.canvas, 324, 0, "EDITING: THINGS"));
}

TEST(Overlay, IsNotDrawnInPaletteFrames) {
  FrameRig rig;
  // Any nonzero `paletteOpen` counts as a palette frame, so both the top band and the bottom-left
  // status band must stay free of white.
  rig.editor.paletteOpen = 1;
  rig.Frame();
  EXPECT_FALSE(AnyWhite(rig.canvas, 300, 0, 768, 20));
  EXPECT_FALSE(AnyWhite(rig.canvas, 0, 560, 200, 576));
}

TEST(Grid, CopiesSitOnWorldMultiplesOfSixteen) {
  struct Case {
    int cameraX, x, y;
    uint32_t rgb;
  };
  // Screen row 208 is a world grid row; row 209 lies one below it.
  const Case cases[] = {
      {0, 400, 208, kGridCorner}, {0, 399, 208, kGridCorner}, {0, 401, 208, kGridLine},
      {0, 414, 208, kGridLine},   {0, 400, 209, kGridLine},   {0, 401, 209, kBlack},
      // Camera 6: the first full column of copies starts at screen x 10.
      {6, 10, 208, kGridCorner},  {6, 9, 208, kGridCorner},   {6, 4, 208, kGridLine},
      {6, 0, 208, kGridLine},     {6, 10, 209, kGridLine},    {6, 9, 209, kBlack},
      {6, 0, 209, kBlack},        {6, 410, 208, kGridCorner}, {6, 411, 208, kGridLine},
  };
  // A fresh editor and canvas for each case, so no pixel from one case leaks into the next.
  for (const Case& c : cases) {
    Editor editor = MakeTestEditor();
    editor.cameraX = c.cameraX;
    Canvas canvas;
    canvas.Clear();
    canvas.SetBlend(true);
    // Screen x is world x minus `cameraX`: with camera 6, screen 10 is world 16 and screen 410 is
    // world 416, both the same spot in a grid copy.
    canvas.SetOrigin(static_cast<float>(-c.cameraX), 0);
    DrawBackgroundGrid(editor, canvas);
    EXPECT_EQ(canvas.RgbAt(c.x, c.y), c.rgb) << "camera " << c.cameraX << " pixel " << c.x << "," << c.y;
  }
}

TEST(Grid, FirstMapFrameAfterThePaletteIsDrawnAtHalfOpacity) {
  FrameRig rig;
  rig.editor.paletteOpen = 1;
  rig.input.QueueKeyPress(kKeyTab);
  // Tab closes the palette during this frame, so the next frame is the first map frame.
  rig.Frame();
  ASSERT_EQ(rig.editor.paletteOpen, 0);
  rig.Frame();
  // Half opacity over black halves each channel: 0x22, 0x20, 0x34 become 0x11, 0x10, 0x1A.
  EXPECT_EQ(rig.canvas.RgbAt(401, 400), 0x11101Au) << "(34, 32, 52) at alpha 0.5";
  // From the second map frame on, the grid is back at full colour.
  rig.Frame();
  EXPECT_EQ(rig.canvas.RgbAt(401, 400), kGridLine);
}

}  // namespace
