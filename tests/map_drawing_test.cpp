#include "view/map_painter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "editor/map_view.h"
#include "platform/canvas.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellowOutline = 0xFBF236;  // (251, 242, 54)
constexpr uint32_t kBlueOutline = 0x5B6EE1;    // (91, 110, 225)
constexpr uint32_t kFlagYellow = 0xFFFF00;

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// `top` blended over `below` with alpha a, per channel.
uint32_t Over(uint32_t below, uint32_t top, double a) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const double v = Channel(top, shift) * a + Channel(below, shift) * (1 - a);
    out |= static_cast<uint32_t>(std::lround(v)) << shift;
  }
  return out;
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << actual << ", want 0x" << expected;
  return ::testing::AssertionSuccess();
}

// An editor and a canvas drawn the way the frame draws the map view.
struct MapScene {
  Editor editor = MakeTestEditor({"brick", "moss", "lamp"});
  Canvas canvas;
  MapPainter painter;

  void Draw(EditMode mode) {
    editor.editMode = mode;
    canvas.Clear();
    canvas.SetBlend(true);
    canvas.SetOrigin(static_cast<float>(-editor.cameraX), static_cast<float>(-editor.cameraY));
    DrawMapSettingLargestId(editor, painter, canvas);
  }
  void Draw(int mode) { Draw(static_cast<EditMode>(mode)); }  // 0 tiles, 1 ceilings, 2 floors, 3 things
  // The pixel showing world point (x, y).
  uint32_t At(int x, int y) const { return canvas.RgbAt(x - editor.cameraX, y - editor.cameraY); }
  uint32_t Color(int index) const { return TestTextureColor(index); }
  const Image* Texture(int index) const { return editor.catalogue.textureImages[index].get(); }

  void AddTile(int x, int y, int index = 1, uint8_t flag = 0, uint8_t id = 0) {
    TTile t;
    t.x = x;
    t.y = y;
    t.textureIndex = index;
    t.texture = Texture(index);
    t.flag = flag;
    t.id = id;
    editor.tiles.Append(t);
  }
  void AddSector(int cls, int x, int y, int x1, int y1, const Image* texture) {
    TSector s;
    s.sectorClass = cls;
    s.x = x;
    s.y = y;
    s.x1 = x1;
    s.y1 = y1;
    s.texture = texture;
    editor.sectors.Append(s);
  }
  void AddThing(int x, int y, uint8_t flag, uint8_t angle, const Image* texture) {
    TThing t;
    t.x = x;
    t.y = y;
    t.flag = flag;
    t.angle = angle;
    t.texture = texture;
    editor.things.Append(t);
  }
};

TEST(MapDrawing, LayerAlphaFollowsTheEditMode) {
  MapScene s;
  // One cell per layer, and one cell where floor, tile and ceiling stack.
  s.AddSector(0, 256, 256, 272, 272, s.Texture(0));
  s.AddTile(288, 256, 1);
  s.AddSector(1, 320, 256, 336, 272, s.Texture(2));
  s.AddThing(352, 256, 0, 0, s.Texture(1));
  s.AddSector(0, 384, 256, 400, 272, s.Texture(0));
  s.AddTile(384, 256, 1);
  s.AddSector(1, 384, 256, 400, 272, s.Texture(2));

  const struct {
    int mode;
    double floors, tiles, ceilings;
  } table[] = {
      {0, 0, 1, 0},
      {1, 0, 0.3, 1},
      {2, 1, 0.3, 0},
      {3, 0, 0.3, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.mode);
    s.Draw(row.mode);
    EXPECT_TRUE(Near(s.At(264, 264), Over(kBlack, s.Color(0), row.floors)));
    EXPECT_TRUE(Near(s.At(296, 264), Over(kBlack, s.Color(1), row.tiles)));
    EXPECT_TRUE(Near(s.At(328, 264), Over(kBlack, s.Color(2), row.ceilings)));
    EXPECT_TRUE(Near(s.At(354, 269), s.Color(1)));  // clear of outline, number and line
    const uint32_t stacked =
        Over(Over(Over(kBlack, s.Color(0), row.floors), s.Color(1), row.tiles), s.Color(2), row.ceilings);
    EXPECT_TRUE(Near(s.At(392, 264), stacked));
    EXPECT_EQ(s.canvas.ScaleX(), 1.0f);
    EXPECT_EQ(s.canvas.ScaleY(), 1.0f);
  }
}

TEST(MapDrawing, LargestIdSkipsTwoHundredFiftyFiveAndCountsOffscreenTiles) {
  const struct {
    std::vector<int> ids;
    int expected;
  } table[] = {
      {{}, 0},
      {{3, 255, 7}, 7},
      {{0, 255}, 0},
      {{255, 254}, 254},
  };
  for (const auto& row : table) {
    for (int far : {0, 1000000}) {
      MapScene s;
      s.editor.largestId = 99;
      for (size_t i = 0; i < row.ids.size(); ++i)
        s.AddTile(far + 16 * static_cast<int>(i), 16, 0, 0, static_cast<uint8_t>(row.ids[i]));
      s.Draw(EditMode::kThings);
      EXPECT_EQ(s.editor.largestId, row.expected) << "far " << far;
    }
  }
}

TEST(MapDrawing, SectorCopiesGoRightAndDownWhicheverSideTheCornerIs) {
  // Width w gives (w - 1) / 16 + 1 copies, truncating, so 0 still gives one.
  const struct {
    int size, copies;
  } table[] = {{0, 1}, {1, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}, {48, 3}, {49, 4}};
  for (const auto& row : table) {
    for (int sign : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "size " << row.size << " sign " << sign);
      MapScene across;
      across.AddSector(0, 160, 160, 160 + sign * row.size, 160, across.Texture(2));
      across.Draw(EditMode::kFloors);
      MapScene down;
      down.AddSector(0, 160, 160, 160, 160 + sign * row.size, down.Texture(2));
      down.Draw(EditMode::kFloors);
      for (int c = -1; c < 6; ++c) {
        const bool shown = c >= 0 && c < row.copies;
        EXPECT_EQ(across.At(160 + 16 * c + 8, 168), shown ? across.Color(2) : kBlack) << "column " << c;
        EXPECT_EQ(down.At(168, 160 + 16 * c + 8), shown ? down.Color(2) : kBlack) << "row " << c;
      }
      EXPECT_EQ(across.At(168, 184), kBlack);  // a single row
    }
  }
}

TEST(MapDrawing, SectorOfAnotherClassIsNeverDrawn) {
  for (int mode = 0; mode < 4; ++mode) {
    MapScene s;
    s.AddSector(2, 64, 64, 80, 80, s.Texture(0));
    s.AddSector(-1, 96, 64, 112, 80, s.Texture(0));
    s.Draw(mode);
    EXPECT_EQ(s.At(72, 72), kBlack) << mode;
    EXPECT_EQ(s.At(104, 72), kBlack) << mode;
  }
}

TEST(MapDrawing, ThingFacingLineEndsWhereTheAngleSays) {
  const struct {
    int angle, dx, dy;
  } table[] = {{0, 16, 8}, {1, 13, 13}, {2, 8, 16}, {3, 2, 13}, {4, 0, 8},
               {5, 2, 2},  {6, 8, 0},   {7, 13, 2}, {8, 16, 8}, {9, 13, 13}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.angle);
    MapScene s;
    s.editor.cameraX = -40;
    s.editor.cameraY = 24;
    s.AddThing(320, 320, 0, static_cast<uint8_t>(row.angle), s.Texture(0));
    s.Draw(EditMode::kTiles);
    EXPECT_EQ(s.At(320 + row.dx, 320 + row.dy), kWhite);
    // One step further along the line is no longer part of it (the number's
    // box, where white may be text, is left out).
    const int bx = row.dx + (row.dx > 8) - (row.dx < 8);
    const int by = row.dy + (row.dy > 8) - (row.dy < 8);
    const bool inNumber = bx >= 4 && bx < 12 && by >= 2 && by < 18;
    if (!inNumber) {
      EXPECT_NE(s.At(320 + bx, 320 + by), kWhite);
    }
  }
}

TEST(MapDrawing, ThingShowsItsFlagInYellowEvenWhenZero) {
  for (int flag : {0, 42, 255}) {
    MapScene s;
    s.AddThing(96, 96, static_cast<uint8_t>(flag), 0, s.Texture(0));
    s.Draw(EditMode::kFloors);
    Canvas reference;
    reference.SetColor(255, 255, 0);
    reference.DrawText(100, 98, std::to_string(flag));
    int yellow = 0;
    for (int y = 98; y < 114; ++y)
      for (int x = 100; x < 132; ++x) {
        if (reference.RgbAt(x, y) != kFlagYellow) continue;
        const uint32_t got = s.At(x, y);
        EXPECT_TRUE(got == kFlagYellow || got == kWhite) << x << "," << y;  // the facing line may cross
        yellow += got == kFlagYellow;
      }
    EXPECT_GT(yellow, 0) << flag;
    EXPECT_TRUE(Near(s.At(98, 109), s.Color(0)));
    EXPECT_EQ(s.At(96, 109), kBlueOutline);
  }
}

TEST(MapDrawing, TileOutlineTurnsYellowForAnyNonzeroFlag) {
  for (int flag : {0, 1, 200}) {
    MapScene s;
    s.AddTile(128, 128, 0, static_cast<uint8_t>(flag), 0);
    s.Draw(EditMode::kTiles);
    const uint32_t outline = flag ? kYellowOutline : kWhite;
    EXPECT_EQ(s.At(128, 128), outline) << flag;
    EXPECT_EQ(s.At(143, 136), outline) << flag;
    EXPECT_EQ(s.At(136, 143), outline) << flag;
    EXPECT_EQ(s.At(136, 136), s.Color(0)) << flag;
  }
}

TEST(MapDrawing, TileIdIsWrittenInWhiteUnlessZero) {
  for (int id : {0, 7, 255}) {
    MapScene s;
    s.AddTile(128, 128, 0, 0, static_cast<uint8_t>(id));
    s.Draw(EditMode::kTiles);
    Canvas reference;
    reference.SetColor(255, 255, 255);
    if (id) reference.DrawText(132, 130, std::to_string(id));
    // Inside the cell, clear of the outline, and to the right of it.
    for (int y = 129; y < 148; ++y)
      for (int x = 129; x < 160; ++x) {
        if (x == 143 || y == 143) continue;
        const bool lit = reference.RgbAt(x, y) == kWhite;
        const bool insideCell = x < 143 && y < 143;
        const uint32_t background = insideCell ? s.Color(0) : kBlack;
        ASSERT_EQ(s.At(x, y), lit ? kWhite : background) << "id " << id << " at " << x << "," << y;
      }
  }
}

TEST(MapDrawing, EntitiesWithoutTextureDrawOutlineAndNumbersOnly) {
  MapScene s;
  TTile tile;
  tile.x = 64;
  tile.y = 64;
  tile.id = 5;
  s.editor.tiles.Append(tile);
  s.AddThing(128, 64, 1, 0, nullptr);
  s.AddSector(0, 192, 64, 208, 80, nullptr);
  for (EditMode mode : {EditMode::kTiles, EditMode::kFloors}) {
    s.Draw(mode);
    const double tileAlpha = mode == EditMode::kTiles ? 1 : 0.3;
    EXPECT_TRUE(Near(s.At(64, 64), Over(kBlack, kWhite, tileAlpha)));
    EXPECT_EQ(s.At(66, 76), kBlack);
    EXPECT_EQ(s.At(128, 77), kBlueOutline);
    EXPECT_EQ(s.At(130, 77), kBlack);
    EXPECT_EQ(s.At(200, 72), kBlack);
  }
}

TEST(MapDrawing, SectorSpanningTheWholeIntRangeCoversTheWindow) {
  // Over 2^28 columns and rows: drawing them all would not finish.
  for (int camera : {0, -5, 7}) {
    MapScene s;
    s.editor.cameraX = camera;
    s.editor.cameraY = -camera;
    s.AddSector(0, INT_MIN, INT_MIN, INT_MAX, INT_MAX, s.Texture(1));
    s.AddSector(0, -1000000000, 0, 1000000000, 0, s.Texture(2));
    s.Draw(EditMode::kFloors);
    for (int px : {0, 383, 767})
      for (int py : {0, 287, 575}) {
        const uint32_t expected = s.editor.cameraY + py >= 0 && s.editor.cameraY + py < 16 ? s.Color(2) : s.Color(1);
        EXPECT_EQ(s.canvas.RgbAt(px, py), expected) << px << "," << py << " camera " << camera;
      }
    EXPECT_EQ(s.canvas.ScaleX(), 1.0f);
  }
}

TEST(MapDrawing, LargeTextureCopyStartingOffscreenStillShows) {
  MapScene s;
  const Image wide = SolidImage(256, 256, 200, 10, 10);  // copies 64 x 64
  // Two columns and rows at -48 and -32: only their right and lower parts show.
  s.AddSector(0, -48, -48, -31, -31, &wide);
  s.Draw(EditMode::kFloors);
  EXPECT_EQ(s.At(20, 20), 0xC80A0Au);
  EXPECT_EQ(s.At(31, 31), 0xC80A0Au);
  EXPECT_EQ(s.At(32, 8), kBlack);
  EXPECT_EQ(s.At(8, 32), kBlack);
}

// Renders every entity the plain way: all layers, all entities, all copies.
void DrawEverything(const Editor& editor, Canvas& canvas, int& largestId) {
  const int mode = static_cast<int>(editor.editMode);  // 0 tiles, 1 ceilings, 2 floors, 3 things
  auto sectorLayer = [&](int cls) {
    editor.sectors.ForEach([&](const TSector& s) {
      if (s.sectorClass != cls) return;
      canvas.SetColor(s.lightLevel, s.lightLevel, s.lightLevel);
      const bool hidden = mode == 0 || mode == 3 || (cls == 0 && mode == 1) || (cls == 1 && mode == 2);
      canvas.SetAlpha(hidden ? 0.0f : 1.0f);
      canvas.SetScale(0.25f, 0.25f);
      const int64_t w = std::llabs(int64_t{s.x1} - s.x), h = std::llabs(int64_t{s.y1} - s.y);
      if (s.texture && !hidden)
        for (int64_t r = 0; r <= (h - 1) / 16; ++r)
          for (int64_t c = 0; c <= (w - 1) / 16; ++c)
            canvas.DrawImage(*s.texture, 0, static_cast<float>(s.x + 16 * c), static_cast<float>(s.y + 16 * r));
      canvas.SetScale(1, 1);
    });
  };
  sectorLayer(0);
  largestId = 0;
  editor.tiles.ForEach([&](const TTile& t) {
    if (t.id > largestId && t.id != 255) largestId = t.id;
    t.Render(canvas, LayerStyle{.alpha = mode == 0 ? 1.0f : 0.3f}, editor.linesImage);
  });
  sectorLayer(1);
  editor.things.ForEach([&](const TThing& t) { t.Render(canvas, LayerStyle{}, editor.linesImage); });
}

// Whether the scene's last Draw left the pixels, largestId and drawing
// state that drawing every entity in order leaves.
::testing::AssertionResult DrawsAsEveryEntityInOrder(const MapScene& s) {
  Canvas reference;
  reference.SetBlend(true);
  reference.SetOrigin(static_cast<float>(-s.editor.cameraX), static_cast<float>(-s.editor.cameraY));
  int largestId = -1;
  DrawEverything(s.editor, reference, largestId);
  for (int y = 0; y < Canvas::kHeight; ++y)
    for (int x = 0; x < Canvas::kWidth; ++x)
      if (s.canvas.RgbAt(x, y) != reference.RgbAt(x, y))
        return ::testing::AssertionFailure() << std::hex << "pixel " << std::dec << x << "," << y << ": 0x" << std::hex
                                             << s.canvas.RgbAt(x, y) << ", drawing everything 0x"
                                             << reference.RgbAt(x, y);
  if (s.editor.largestId != largestId) return ::testing::AssertionFailure() << "largestId " << s.editor.largestId;
  if (s.canvas.ColorR() != reference.ColorR() || s.canvas.ColorG() != reference.ColorG() ||
      s.canvas.ColorB() != reference.ColorB() || s.canvas.Alpha() != reference.Alpha() ||
      s.canvas.ScaleX() != 1.0f)
    return ::testing::AssertionFailure() << "drawing state left differs";
  return ::testing::AssertionSuccess();
}

TEST(MapDrawing, SkippingWhatCannotShowChangesNothing) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  MapScene s;
  const Image big = SolidImage(160, 96, 30, 200, 90, 180);  // translucent, overlapping copies
  const Image* textures[] = {s.Texture(0), s.Texture(1), s.Texture(2), &big, nullptr};
  for (int i = 0; i < 400; ++i) {
    const int kind = pick(0, 2);
    const int x = pick(-300, 1100), y = pick(-300, 900);
    const Image* tex = textures[pick(0, 4)];
    if (kind == 0) {
      TTile t;
      t.x = x;
      t.y = y;
      t.texture = tex;
      t.flag = static_cast<uint8_t>(pick(0, 1) * pick(1, 255));
      t.id = static_cast<uint8_t>(pick(0, 255));
      s.editor.tiles.Append(t);
    } else if (kind == 1) {
      TSector sec;
      sec.sectorClass = pick(0, 2);
      sec.x = x;
      sec.y = y;
      sec.x1 = x + pick(-400, 400);
      sec.y1 = y + pick(-400, 400);
      sec.texture = tex;
      sec.lightLevel = static_cast<uint8_t>(pick(0, 255));
      s.editor.sectors.Append(sec);
    } else {
      s.AddThing(x, y, static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)), tex);
    }
  }
  for (int mode = 0; mode < 4; ++mode)
    for (int camera : {0, -37, 213}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " camera " << camera);
      s.editor.cameraX = camera;
      s.editor.cameraY = -camera / 2;
      s.Draw(mode);
      EXPECT_TRUE(DrawsAsEveryEntityInOrder(s));
    }
}

// Piles: many layers over the same pixels, which the drawing may leave out
// only where a later layer replaces everything they drew. Stacks of tiles
// and things on a few cells (numbers, flags, facings repeating), floors and
// ceilings over the whole window, with opaque textures, translucent ones and
// ones with holes, against drawing every entity in order.
TEST(MapDrawing, PilesDrawExactlyAsEveryLayerInOrder) {
  std::mt19937 rng(11);
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  MapScene s;
  Image holed = SolidImage(64, 64, 200, 40, 40);
  for (size_t i = 3; i < holed.rgba.size(); i += 4 * 7) holed.rgba[i] = 0;
  const Image large = SolidImage(256, 256, 90, 90, 220);
  const Image translucent = SolidImage(128, 128, 30, 200, 90, 180);
  const Image small = SolidImage(32, 32, 250, 250, 10);
  const Image* textures[] = {s.Texture(0), s.Texture(1), &holed, &large, &translucent, &small, nullptr};
  const int cells[][2] = {{64, 64}, {80, 64}, {64, 80}, {300, 200}};
  for (int i = 0; i < 3000; ++i) {
    const int kind = pick(0, 9);
    const int* cell = cells[pick(0, 3)];
    const Image* tex = textures[pick(0, 6)];
    if (kind < 4) {
      TTile t;
      t.x = cell[0];
      t.y = cell[1];
      t.texture = tex;
      t.orientation = pick(0, 12);
      t.flag = static_cast<uint8_t>(pick(0, 1));
      t.id = static_cast<uint8_t>(pick(0, 2) * pick(0, 3));
      s.editor.tiles.Append(t);
    } else if (kind < 8) {
      s.AddThing(cell[0], cell[1], static_cast<uint8_t>(pick(0, 2)), static_cast<uint8_t>(pick(0, 2) * 9), tex);
    } else {
      // Over the whole window, or just short of it on one side.
      const int x = pick(0, 3) == 0 ? pick(-40, 40) : -2000, y = pick(0, 3) == 0 ? pick(-40, 40) : -2000;
      s.AddSector(pick(0, 1), x, y, x + pick(100, 5000), y + pick(100, 5000), tex);
    }
  }
  for (int mode = 0; mode < 4; ++mode)
    for (int camera : {0, -37, 213}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " camera " << camera);
      s.editor.cameraX = camera;
      s.editor.cameraY = -camera / 2;
      s.Draw(mode);
      ASSERT_TRUE(DrawsAsEveryEntityInOrder(s));
    }
}

// Long piles: thousands of the same draws, or of a short cycle of draws,
// on one position, translucent as well as opaque, which the drawing cuts
// down to the repeats that still count and then replays from what it drew
// before. Each case is drawn in every mode and at cameras that move the
// pile and put it across the window's edge, then changed (under the pile
// too) and drawn again through the same editor (its memo), and compared
// with drawing every entity in order.
TEST(MapDrawing, LongPilesDrawExactlyAsEveryLayerInOrder) {
  const Image translucent = SolidImage(64, 64, 30, 200, 90, 140);
  const Image faint = SolidImage(16, 16, 250, 20, 200, 20);
  struct Pile {
    const char* name;
    int count;         // entries in the pile at (64, 64)
    int period;        // the pile cycles through this many looks; 0: random looks, no numbers
    bool things;       // things instead of tiles
    int neighbourX;    // an entry at (neighbourX, 64) half-way up the pile; 0 for none
    bool sectors;      // window-wide floors and ceilings instead
    bool renumbered;   // the upper half drawn with the next number (201 when numbered at random): same texture, another look
    int numbers = 0;   // tiles numbered apart from the looks: 1..numbers in turn, or the top -numbers at random
  };
  const Pile piles[] = {
      {"one look", 1500, 1, false, 0, false, false},
      {"cycle of three", 2000, 3, false, 0, false, false},
      {"cycle of eight", 2600, 8, false, 0, false, false},
      {"cycle of nine", 2500, 9, false, 0, false, false},
      {"neighbour under the numbers", 1200, 1, false, 80, false, false},
      {"neighbour whose number lies over the pile", 1200, 1, false, 48, false, false},
      {"neighbour three cells away, out of reach", 1200, 1, false, 112, false, false},
      {"things", 1500, 2, true, 0, false, false},
      {"things with a neighbour", 1500, 1, true, 48, false, false},
      {"a cycle of numbers too long to repeat here", 1500, 255, false, 0, false, false},
      {"things, a cycle of numbers too long to repeat here", 1500, 255, true, 0, false, false},
      {"floors and ceilings", 700, 2, false, 0, true, false},
      {"one look over another differing only by its number", 1500, 1, false, 0, false, true},
      {"looks at random, no numbers: settled from below", 3000, 0, false, 0, false, false},
      // Blocks of 16 x 255 = 4,080 draws: the newest few hundred settle the
      // cell, but the numbers' pixels beside it only numbers reach, so the
      // older tiles still count there, by their numbers alone.
      {"sixteen looks under 255 numbers: the older tiles count by their numbers", 8500, 16, false, 0, false, false,
       255},
      // No run at all: the older half numbered 254 and 255 at random, about
      // 750 each, drawn only as often as the numbers' blend still changes
      // anything; the upper half numbered 201, so pixels only the older
      // numbers reach show how often they were drawn.
      {"looks at random, older numbers 254 and 255 at random, newer 201: older numbers drawn as often as they count",
       3000, 0, false, 0, false, true, -2},
  };
  for (const Pile& pile : piles) {
    SCOPED_TRACE(pile.name);
    MapScene s;
    // The faint look settles slowly (about a hundred repeats at alpha 0.3).
    const Image* looks[] = {&faint, &translucent, s.Texture(0), &faint, nullptr, &translucent, s.Texture(2),
                            &faint, &translucent};
    std::mt19937 rng(11);
    auto add = [&](int x, int i) {
      // Period 0: looks at random (and no numbers unless numbered apart), so
      // no run of blocks.
      const int look = pile.period > 0 ? i % pile.period : static_cast<int>(rng() % 9);
      // Numbered apart: textures that settle within a few hundred draws.
      const Image* settling[] = {&translucent, s.Texture(0), s.Texture(2)};
      const Image* tex = pile.numbers != 0 ? settling[look % 3] : looks[look % 9];
      const uint8_t number =
          pile.numbers > 0   ? static_cast<uint8_t>(1 + i % pile.numbers)
          : pile.numbers < 0 ? (pile.renumbered && i >= pile.count / 2
                                    ? uint8_t{201}
                                    : static_cast<uint8_t>(255 - rng() % static_cast<uint32_t>(-pile.numbers)))
          : pile.period == 0
              ? 0
              : static_cast<uint8_t>(200 + look + (pile.renumbered && i >= pile.count / 2));  // three digits
      if (pile.sectors)
        s.AddSector(i % 2, -20, -20, 400, 300, look == 0 ? &faint : &translucent);
      else if (pile.things)
        s.AddThing(x, 64, number, static_cast<uint8_t>(look % 8), tex);
      else {
        TTile t;
        t.x = x;
        t.y = 64;
        t.texture = tex;
        t.id = number;
        t.orientation = static_cast<uint8_t>(look);
        s.editor.tiles.Append(t);
      }
    };
    for (int i = 0; i < pile.count; ++i) {
      add(64, i);
      if (pile.neighbourX != 0 && i == pile.count / 2) add(pile.neighbourX, 1);
    }
    auto compare = [&](const char* step) {
      for (int mode = 0; mode < 4; ++mode)
        for (int camera : {0, 50, 70}) {  // at 70 the pile's area crosses the window's left edge
          SCOPED_TRACE(testing::Message() << step << ", mode " << mode << ", camera " << camera);
          s.editor.cameraX = camera;
          s.editor.cameraY = -camera;
          s.Draw(mode);
          ASSERT_TRUE(DrawsAsEveryEntityInOrder(s));
        }
    };
    compare("as built");
    // Not an edit of the pile's layer: what lies under the pile changes.
    s.AddSector(0, 56, 60, 90, 84, &translucent);
    compare("a floor slid under the pile");
    add(64, 1);  // breaks the cycle at the top
    compare("one more on top");
    add(pile.neighbourX != 0 ? pile.neighbourX : 48, 2);
    compare("a neighbour on top");
    s.editor.tiles.RemoveAt(64, 64);
    s.editor.things.RemoveAt(64, 64);
    compare("the pile removed");
  }
}

TEST(MapDrawing, DrawingStateLeftIsThatOfTheLastRenderEvenWhenItWasOffscreen) {
  // Last entity in layer order, far off screen: a ceiling in floors mode,
  // after an on-screen tile.
  MapScene s;
  s.AddTile(32, 32, 0);
  TSector ceiling;
  ceiling.sectorClass = 1;
  ceiling.x = 5000;
  ceiling.lightLevel = 40;
  ceiling.texture = s.Texture(0);
  s.editor.sectors.Append(ceiling);
  s.Draw(EditMode::kFloors);
  EXPECT_EQ(s.canvas.ColorR(), 40);
  EXPECT_EQ(s.canvas.Alpha(), 0.0f);

  // Last, an off-screen thing after a dimmed on-screen tile.
  MapScene t;
  t.AddTile(32, 32, 0);
  t.AddThing(9000, 9000, 0, 0, t.Texture(0));
  t.Draw(EditMode::kCeilings);
  EXPECT_EQ(t.canvas.ColorB(), 255);
  EXPECT_EQ(t.canvas.Alpha(), 1.0f);
}

// The painter sets the state a left-out last entity would leave from its
// InkOf; each Render must leave exactly that, whatever was in force before.
TEST(MapDrawing, EachRenderLeavesTheInkItsFieldsGive) {
  const Editor editor = MakeTestEditor();
  TTile tile;
  tile.texture = editor.catalogue.textureImages[0].get();
  tile.id = 7;
  TThing thing;
  thing.texture = tile.texture;
  thing.flag = 3;
  TSector dim;
  dim.texture = tile.texture;
  dim.x1 = dim.y1 = 64;
  dim.lightLevel = 77;
  const LayerStyle styles[] = {{}, {.alpha = 0.3f}, {.visible = false}, {.visible = false, .alpha = 0.3f}};
  for (const LayerStyle& style : styles) {
    SCOPED_TRACE(testing::Message() << "visible " << style.visible << ", alpha " << style.alpha);
    const auto expect = [&](const char* what, const Ink& ink, auto render) {
      Canvas canvas;
      canvas.SetBlend(true);
      canvas.SetColor(1, 2, 3);
      canvas.SetAlpha(0.6f);
      canvas.SetScale(3, 2);
      render(canvas);
      EXPECT_EQ((Ink{canvas.ColorR(), canvas.ColorG(), canvas.ColorB(), canvas.Alpha()}), ink) << what;
      EXPECT_EQ(canvas.ScaleX(), 1.0f) << what;
      EXPECT_EQ(canvas.ScaleY(), 1.0f) << what;
    };
    expect("tile", TTile::InkOf(style), [&](Canvas& c) { tile.Render(c, style, editor.linesImage); });
    expect("thing", TThing::InkOf(style), [&](Canvas& c) { thing.Render(c, style, editor.linesImage); });
    expect("sector", dim.InkOf(style), [&](Canvas& c) { dim.Render(c, style); });
  }
}

}  // namespace
