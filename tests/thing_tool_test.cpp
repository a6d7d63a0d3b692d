/*
 * Drives the things tool one frame at a time through FrameRig, queueing keys, clicks and pointer
 * moves, then checks the thing list, the brush values (thingFlag, thingAngle, current texture) and
 * the canvas. The parameterized suite fixes which single action each click and modifier
 * combination performs. The other tests cover one placement per press, right clicks deferred to a
 * later frame, key steps with wrap, pick-then-step order, and the marker and panel drawing.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "editor/assets/builtin_shapes.h"
#include "platform/keys.h"
#include "tests/tool_frame.h"

using namespace kelmar;

namespace {

enum class Outcome { kPlace, kPick, kErase, kNothing };

// One row of the click table: buttons clicked within the frame, keys held down before them, and
// the single expected action.
struct ClickCase {
  const char* name;
  std::vector<int> clicks;
  std::vector<int> keysDown;
  Outcome outcome;
};

// Lets test output name a case instead of dumping its bytes.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ThingClicks : public testing::TestWithParam<ClickCase> {};

TEST_P(ThingClicks, OneActionPerFrame) {
  const ClickCase& c = GetParam();
  FrameRig f(EditMode::kThings);
  // The thing at the origin carries flag 5, angle 3 and texture 2, the values a pick must copy.
  f.editor.things.Append(MakeThing(0, 0, 2, f.editor, 5, 3));
  // These brush values differ from the thing's, so a place shows as 1 and 6 and only a pick can
  // change them.
  f.editor.thingFlag = 1;
  f.editor.thingAngle = 6;
  for (int key : c.keysDown) f.input.QueueKeyDown(key);
  for (int button : c.clicks) f.input.QueueButtonClick(button);
  f.Frame();

  const std::vector<TThing> things = Snapshot(f.editor.things);
  const bool picked = c.outcome == Outcome::kPick;
  EXPECT_EQ(f.editor.thingFlag, picked ? 5 : 1);
  EXPECT_EQ(f.editor.thingAngle, picked ? 3 : 6);
  EXPECT_EQ(f.editor.currentTextureIndex, picked ? 2 : 0);
  if (c.outcome == Outcome::kErase) {
    EXPECT_TRUE(things.empty());
  } else if (c.outcome == Outcome::kPlace) {
    ASSERT_EQ(things.size(), 1u);
    EXPECT_EQ(things[0].flag, 1);
    EXPECT_EQ(things[0].angle, 6);
    EXPECT_EQ(things[0].texture, f.editor.catalogue.textureImages[0].get());
    EXPECT_EQ(things[0].textureIndex, 0);
  } else {
    ASSERT_EQ(things.size(), 1u);
    EXPECT_EQ(things[0].flag, 5);
  }
}

// Right shift acts as no modifier, left shift turns either button into an erase, and left shift
// held without a click does nothing.
INSTANTIATE_TEST_SUITE_P(
    Things, ThingClicks,
    testing::Values(ClickCase{"Left", {kMouseLeft}, {}, Outcome::kPlace},
                    ClickCase{"RightShiftLeft", {kMouseLeft}, {kKeyRightShift}, Outcome::kPlace},
                    ClickCase{"Right", {kMouseRight}, {}, Outcome::kPick},
                    ClickCase{"RightShiftRight", {kMouseRight}, {kKeyRightShift}, Outcome::kPick},
                    ClickCase{"LeftShiftLeft", {kMouseLeft}, {kKeyLeftShift}, Outcome::kErase},
                    ClickCase{"LeftShiftRight", {kMouseRight}, {kKeyLeftShift}, Outcome::kErase},
                    ClickCase{"LeftShiftAlone", {}, {kKeyLeftShift}, Outcome::kNothing}),
    [](const testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

TEST(ThingTool, EachPressPlacesOnceHoweverLongItIsHeld) {
  FrameRig f(EditMode::kThings);
  f.input.QueueButtonDown(kMouseLeft);
  f.Frame();
  // Moving to later cells while the button stays down must not place again.
  f.input.QueuePointer(16, 0);
  f.Frame();
  f.input.QueuePointer(32, 0);
  f.Frame();
  EXPECT_EQ(f.editor.things.Count(), 1u);

  // Two clicks in one frame count as one: nothing is left for the next.
  f.input.QueueButtonUp(kMouseLeft);
  f.input.QueueButtonClick(kMouseLeft);
  // The second click of this frame must not be kept, or the frame at x 48 below would place a
  // third thing.
  f.input.QueueButtonClick(kMouseLeft);
  f.Frame();
  f.input.QueuePointer(48, 0);
  f.Frame();
  const std::vector<TThing> things = Snapshot(f.editor.things);
  ASSERT_EQ(things.size(), 2u);
  EXPECT_EQ(things[1].x, 32);
}

TEST(ThingTool, PlacingClearsEveryThingOfTheCellButNoOther) {
  FrameRig f(EditMode::kThings);
  f.editor.things.Append(MakeThing(0, 0, 1, f.editor));
  f.editor.things.Append(MakeThing(4, 0, 1, f.editor));
  // Cells match by exact coordinates: both things at (0, 0) go, the off-grid one at x 4 stays, and
  // the new thing is appended last.
  f.editor.things.Append(MakeThing(0, 0, 2, f.editor));
  f.input.QueueButtonClick(kMouseLeft);
  f.Frame();
  const std::vector<TThing> things = Snapshot(f.editor.things);
  ASSERT_EQ(things.size(), 2u);
  EXPECT_EQ(things[0].x, 4);
  EXPECT_EQ(things[1].textureIndex, 0);
}

// The right count is read only when the left one is 0, so it waits for a
// later frame and acts there at that frame's cursor.
TEST(ThingTool, RightClickOfAPlacingOrErasingFrameActsLater) {
  struct Case {
    bool shiftFirst, shiftSecond;
    Outcome second;
  };
  // The cases are place then pick, erase then erase with shift still held, and erase then pick
  // once shift is released.
  for (const Case c : {Case{false, false, Outcome::kPick}, Case{true, true, Outcome::kErase},
                       Case{true, false, Outcome::kPick}}) {
    SCOPED_TRACE(testing::Message() << "shift " << c.shiftFirst << " then " << c.shiftSecond);
    FrameRig f(EditMode::kThings);
    f.editor.things.Append(MakeThing(0, 0, 1, f.editor));
    f.editor.things.Append(MakeThing(32, 0, 2, f.editor, 5, 3));
    if (c.shiftFirst) f.input.QueueKeyDown(kKeyLeftShift);
    f.input.QueueButtonClick(kMouseLeft);
    f.input.QueueButtonClick(kMouseRight);
    f.Frame();
    std::vector<TThing> things = Snapshot(f.editor.things);
    // The first frame acts only on the left click at (0, 0): a place replaces the thing there and
    // moves it last, while an erase removes it.
    ASSERT_EQ(things.size(), c.shiftFirst ? 1u : 2u);
    EXPECT_EQ(things.back().x, c.shiftFirst ? 32 : 0);
    EXPECT_EQ(f.editor.thingFlag, 0);

    if (c.shiftFirst && !c.shiftSecond) f.input.QueueKeyUp(kKeyLeftShift);
    f.input.QueuePointer(32, 0);
    f.Frame();
    things = Snapshot(f.editor.things);
    const bool erased = c.second == Outcome::kErase;
    EXPECT_EQ(things.size(), (c.shiftFirst ? 1u : 2u) - (erased ? 1u : 0u));
    EXPECT_EQ(f.editor.thingFlag, erased ? 0 : 5);
    EXPECT_EQ(f.editor.currentTextureIndex, erased ? 0 : 2);
  }
}

struct KeyCase {
  std::vector<int> presses;
  int flag, angle;
  int wantFlag, wantAngle;
};

// Left and Right step the angle through 0..7, and F and G step the flag down and up through
// 0..255, both with wrap; opposite keys cancel, and a repeated key steps only once per frame (3 to
// 4).
TEST(ThingTool, FlagAndFacingKeysWrap) {
  const KeyCase cases[] = {
      {{kKeyLeft}, 0, 0, 0, 7},          {{kKeyRight}, 0, 7, 0, 0},
      {{kKeyLeft, kKeyRight}, 0, 3, 0, 3}, {{kKeyRight, kKeyRight}, 0, 3, 0, 4},
      {{kKeyF}, 0, 0, 255, 0},           {{kKeyG}, 255, 0, 0, 0},
      {{kKeyF, kKeyG}, 9, 0, 9, 0},
  };
  for (const KeyCase& c : cases) {
    FrameRig f(EditMode::kThings);
    f.editor.thingFlag = static_cast<uint8_t>(c.flag);
    f.editor.thingAngle = static_cast<uint8_t>(c.angle);
    for (int key : c.presses) f.input.QueueKeyPress(key);
    f.Frame();
    EXPECT_EQ(f.editor.thingFlag, c.wantFlag) << "from " << c.flag;
    EXPECT_EQ(f.editor.thingAngle, c.wantAngle) << "from " << c.angle;
  }
}

// A pick copies the angle as it is and the step then reduces it; keys of the
// same frame apply to the picked values.
TEST(ThingTool, PickedValuesAreReducedAndThenStepped) {
  struct Case {
    int angle;
    std::vector<int> presses;
    int wantFlag, wantAngle;
  };
  // Picked angles reduce modulo 8 (9 to 1, 255 to 7); with G and Right the picked 5 and 3 become 6
  // and 4, and with Left the picked 0 wraps to 7.
  const Case cases[] = {{9, {}, 5, 1}, {255, {}, 5, 7}, {3, {kKeyG, kKeyRight}, 6, 4}, {0, {kKeyLeft}, 5, 7}};
  for (const Case& c : cases) {
    FrameRig f(EditMode::kThings);
    f.editor.things.Append(MakeThing(0, 0, 1, f.editor, 5, static_cast<uint8_t>(c.angle)));
    f.input.QueueButtonClick(kMouseRight);
    for (int key : c.presses) f.input.QueueKeyPress(key);
    f.Frame();
    EXPECT_EQ(f.editor.thingFlag, c.wantFlag) << "angle " << c.angle;
    EXPECT_EQ(f.editor.thingAngle, c.wantAngle) << "angle " << c.angle;
    EXPECT_EQ(f.editor.currentTextureIndex, 1);
  }
}

TEST(ThingToolDrawing, MarkerIsTheBlueSquareTintedMagenta) {
  FrameRig f(EditMode::kThings);
  // Pointer (165, 250) lies in the cell whose corner is (160, 240), where the marker is checked.
  f.input.QueuePointer(165, 250);
  f.Frame();
  const Image& lines = f.editor.linesImage;
  int ox = 0, oy = 0;
  FrameOrigin(lines, kFrameBlueSquare, ox, oy);
  // Counting checked pixels keeps the test from passing on a frame with no opaque pixel.
  int checked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (lines.PixelAt(ox + x, oy + y)[3] == 255) {
        ASSERT_EQ(f.canvas.RgbAt(160 + x, 240 + y), 0x5B00E1u) << x << "," << y;
        ++checked;
      }
  EXPECT_GT(checked, 0);
}

TEST(ThingToolDrawing, PanelFacingLineEndsWhereTheAngleSays) {
  struct Case {
    int angle;
    int endX, endY;  // window pixel of the line's end
    int stepX, stepY;  // one pixel further along the line
  };
  // The line starts at the panel centre (64, 56); each end must be white and the next pixel along
  // not, which fixes its length in all eight directions.
  const Case cases[] = {{0, 96, 56, 1, 0},  {1, 86, 78, 1, 1},   {2, 64, 88, 0, 1},  {3, 41, 78, -1, 1},
                        {4, 32, 56, -1, 0}, {5, 41, 33, -1, -1}, {6, 64, 24, 0, -1}, {7, 86, 33, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle);
    FrameRig f(EditMode::kThings);
    f.editor.currentTexture = nullptr;  // the line alone over the background
    f.editor.thingAngle = static_cast<uint8_t>(c.angle);
    f.editor.thingFlag = 12;
    // The camera offset and a far pointer must not move the panel, which stays fixed in the
    // window.
    f.editor.cameraX = 30;
    f.editor.cameraY = -18;
    f.input.QueuePointer(500, 400);
    f.Frame();
    EXPECT_EQ(f.canvas.RgbAt(64, 56), 0xFFFFFFu);
    EXPECT_EQ(f.canvas.RgbAt(c.endX, c.endY), 0xFFFFFFu);
    EXPECT_NE(f.canvas.RgbAt(c.endX + c.stepX, c.endY + c.stepY), 0xFFFFFFu);
    EXPECT_TRUE(ShowsText(f.canvas, 4, 96, "FLAG: 12"));
  }
}

TEST(ThingToolDrawing, PanelTextureSitsUnderTheLine) {
  FrameRig f(EditMode::kThings);
  f.input.QueuePointer(500, 400);
  f.Frame();
  const uint32_t texture = TestTextureColor(0);
  // The 64 x 64 texture covers (32, 24) to (95, 87), centred on the line's start, and the line is
  // drawn over it.
  EXPECT_EQ(f.canvas.RgbAt(32, 24), texture);
  EXPECT_EQ(f.canvas.RgbAt(95, 87), texture);
  EXPECT_EQ(f.canvas.RgbAt(80, 56), 0xFFFFFFu);  // the facing line, drawn after it
  EXPECT_NE(f.canvas.RgbAt(96, 88), texture);
}

}  // namespace
