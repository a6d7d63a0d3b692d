// The shared frame loop: quitting, the hooks, and frames it does not draw.
// A skipped frame must leave exactly the picture and drawing state a drawn
// one would: a twin editor fed the same events draws every frame, and the
// two canvases are compared after every pass.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "editor/frame_loop.h"
#include "platform/canvas.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "platform/window.h"
#include "tests/support/map_builders.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

struct LoopRig {
  Editor editor = MakeTestEditor();
  ScriptedInput input;
  Canvas canvas;
  NullWindow window{[this] { return input.TakeCloseRequest(); }};
  FrameLoop loop{editor, input, canvas, window, nullptr};
};

bool SameCanvas(const Canvas& a, const Canvas& b) {
  return std::memcmp(a.Pixels(), b.Pixels(), size_t{Canvas::kWidth} * Canvas::kHeight * 4) == 0 &&
         a.ColorR() == b.ColorR() && a.ColorG() == b.ColorG() && a.ColorB() == b.ColorB() &&
         a.Alpha() == b.Alpha() && a.ScaleX() == b.ScaleX() && a.ScaleY() == b.ScaleY() &&
         a.OriginX() == b.OriginX() && a.OriginY() == b.OriginY() && a.Blend() == b.Blend();
}

// Steps: events queued on both runs, then `frames` passes each.
struct Step {
  std::function<void(ScriptedInput&)> events;
  int frames;
};

TEST(FrameLoop, SkippedFramesHoldThePictureADrawnFrameWouldGive) {
  TempDir dir;
  LoopRig skipping, drawing;
  drawing.loop.alwaysDraw = true;
  std::filesystem::create_directory(dir / "maps");
  for (LoopRig* run : {&skipping, &drawing}) run->editor.workDir = dir.path();
  using In = ScriptedInput;
  const std::vector<Step> steps = {
      {[](In&) {}, 5},
      {[](In& i) { i.QueuePointer(100, 100); }, 3},
      {[](In& i) { i.QueueButtonDown(kMouseLeft); }, 4},  // paint, then hold still
      {[](In& i) { i.QueuePointer(140, 100); }, 3},       // paint on
      {[](In& i) { i.QueueButtonUp(kMouseLeft); i.QueuePointer(100, 100); }, 3},
      {[](In& i) { i.QueueKeyPress(kKeyX); i.QueueKeyPress(kKeyG); }, 3},
      {[](In& i) { i.QueueButtonClick(kMouseLeft); }, 3},  // a tile with an id over the first
      {[](In& i) { i.QueueKeyDown(kKeyD); }, 4},           // camera moving
      {[](In& i) { i.QueueKeyUp(kKeyD); i.QueueKeyPress(kKeyM); }, 3},
      {[](In& i) { i.QueueKeyPress(kKey3); }, 3},
      {[](In& i) { i.QueueButtonClick(kMouseLeft); }, 3},  // a floor
      {[](In& i) { i.QueueKeyPress(kKey2); i.QueuePointer(300, 200); }, 3},
      {[](In& i) { i.QueueButtonDown(kMouseLeft); }, 3},  // ceilings painted over the same cell
      {[](In& i) { i.QueueButtonUp(kMouseLeft); i.QueueKeyPress(kKey4); }, 3},
      {[](In& i) { i.QueueKeyPress(kKeyRight); i.QueueButtonClick(kMouseLeft); }, 3},
      {[](In& i) { i.QueueKeyDown(kKeyLeftShift); i.QueueButtonClick(kMouseLeft); }, 3},  // erase
      {[](In& i) { i.QueueKeyUp(kKeyLeftShift); i.QueueKeyPress(kKeyTab); }, 3},
      {[](In& i) { i.QueuePointer(70, 10); }, 3},
      {[](In& i) { i.QueueKeyDown(kKeyS); }, 3},  // palette scrolling
      {[](In& i) { i.QueueKeyUp(kKeyS); i.QueueKeyDown(kKeyW); }, 40},
      {[](In& i) { i.QueueKeyUp(kKeyW); i.QueueButtonClick(kMouseLeft); }, 3},  // choose, back to the map
      {[](In& i) { i.QueueKeyPress(kKeyR); i.QueueKeyPress(kKey1); }, 3},
      {[](In& i) { i.QueueKeyPress(kKeyO); }, 2},
      {[](In& i) { i.QueuePointer(400, 300); i.QueueButtonClick(kMouseLeft); }, 3},
      {[](In& i) { i.QueueKeyPress(kKeyU); }, 3},  // the saved map back, without the last tile
      {[](In& i) { i.QueueFocusChange(); }, 3},
  };
  int passes = 0;
  for (const Step& step : steps) {
    step.events(skipping.input);
    step.events(drawing.input);
    for (int f = 0; f < step.frames; ++f, ++passes) {
      ASSERT_TRUE(skipping.loop.Pass());
      ASSERT_TRUE(drawing.loop.Pass());
      ASSERT_TRUE(SameCanvas(skipping.canvas, drawing.canvas)) << "pass " << passes;
    }
  }
  EXPECT_EQ(drawing.loop.framesDrawn(), passes);
  // Most passes above are still: they must not be drawn or presented.
  EXPECT_LT(skipping.loop.framesDrawn(), passes / 2);
  EXPECT_EQ(skipping.window.presented(), skipping.loop.framesDrawn());
}

TEST(FrameLoop, IdleFramesAreNeitherDrawnNorPresentedUnlessTheWindowAsks) {
  struct AskingWindow : NullWindow {
    bool ask = false;
    bool RedrawRequested() override { return std::exchange(ask, false); }
  };
  Editor editor = MakeTestEditor();
  ScriptedInput input;
  Canvas canvas;
  AskingWindow window;
  FrameLoop loop(editor, input, canvas, window, nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(loop.Pass());
  // The first frame draws; the second too, as it starts from the drawing
  // state the first left; then nothing changes.
  EXPECT_EQ(loop.framesDrawn(), 2);
  EXPECT_EQ(window.presented(), 2);
  window.ask = true;
  ASSERT_TRUE(loop.Pass());
  EXPECT_EQ(loop.framesDrawn(), 2);
  EXPECT_EQ(window.presented(), 3);
}

TEST(FrameLoop, QuitsOnCloseOrEscapeWithTheHooksInOrder) {
  for (const bool byClose : {true, false}) {
    LoopRig run;
    std::string calls;
    run.loop.afterFrame = [&] { calls += 'f'; };
    run.loop.beforeQuit = [&] { calls += 'q'; };
    ASSERT_TRUE(run.loop.Pass());
    if (byClose)
      run.input.QueueCloseRequest();
    else
      run.input.QueueKeyDown(kKeyEscape);
    EXPECT_FALSE(run.loop.Pass());
    EXPECT_FALSE(run.loop.Pass());  // ended for good, the hook ran once
    EXPECT_EQ(calls, "fq");
    EXPECT_EQ(run.loop.framesRun(), 1);
  }
}

// Input that queues a quit (Escape down or a close request) at its n-th
// pump, counted from when it is armed: every query pumps, so the n-th
// query of a pass decides where in the frame the quit arrives.
struct QuitAtPump : ScriptedInput {
  bool byClose = false;
  int armedAt = -1;
  int pumps = 0;
  void Pump() override {
    if (++pumps == armedAt) {
      if (byClose)
        QueueCloseRequest();
      else
        QueueKeyDown(kKeyEscape);
    }
    ScriptedInput::Pump();
  }
};

TEST(FrameLoop, AQuitArrivingWhileTheMapDrawsDropsTheFrameAndEnds) {
  for (const bool byClose : {true, false}) {
    SCOPED_TRACE(byClose ? "close request" : "Escape");
    // Two editors on the same input: the first with an empty map, to count
    // the queries of a pass that asks nothing while drawing; the second
    // with floors piled under a window none of them covers, so their
    // drawing asks the quit question again and again.
    Editor light = MakeTestEditor(), heavy = MakeTestEditor();
    for (Editor* e : {&light, &heavy}) {
      e->editMode = EditMode::kFloors;
      e->cameraX = e->cameraY = -100;
    }
    for (int i = 0; i < 40; ++i)
      heavy.sectors.Append(MakeSector(0, -(i % 7) * 16, -(i % 5) * 16, 2048, 2048, i % 3, heavy));
    QuitAtPump countIn, quitIn;
    Canvas canvas;
    NullWindow countWindow{[&] { return countIn.TakeCloseRequest(); }};
    FrameLoop counting(light, countIn, canvas, countWindow, nullptr);
    ASSERT_TRUE(counting.Pass());

    quitIn.byClose = byClose;
    quitIn.armedAt = countIn.pumps + 1;  // the first query past those of a quick pass
    NullWindow window{[&] { return quitIn.TakeCloseRequest(); }};
    FrameLoop loop(heavy, quitIn, canvas, window, nullptr);
    std::string calls;
    loop.afterFrame = [&] { calls += 'f'; };
    loop.beforeQuit = [&] { calls += 'q'; };
    EXPECT_FALSE(loop.Pass());  // ended by this pass, not the next
    EXPECT_EQ(calls, "q");
    EXPECT_EQ(window.presented(), 0);  // the half-drawn frame never shows
    EXPECT_EQ(loop.framesDrawn(), 0);
    EXPECT_FALSE(loop.Pass());
    EXPECT_EQ(calls, "q");
  }
}

}  // namespace
