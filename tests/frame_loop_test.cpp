// The shared frame loop: quitting, the hooks, and frames it does not draw.
// A skipped frame must leave exactly the picture and drawing state a drawn
// one would: a twin editor fed the same events draws every frame, and the
// two canvases are compared after every pass. A loop that sleeps after a
// still frame must end up where one that kept running does, and resume on
// the frame schedule.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "editor/frame_loop.h"
#include "editor/picture_state.h"
#include "editor/recovery.h"
#include "map/map_file.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/frame_pacer.h"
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

// What the next frames start from besides the canvas: the picture's inputs,
// the lists' change counts (a held button repaints the same cell every
// frame), and the fields that take effect a frame late.
// Each rig has its own catalogue, so textures are compared by place and
// name: the current one by its index, the lists by their file bytes.
struct LoopState {
  PictureState picture;
  std::string map;
  uint64_t changes;
  int paletteOpen, scrollSpeed, texture;
  bool operator==(const LoopState&) const = default;
};
LoopState StateOf(const LoopRig& run) {
  PictureState picture = CapturePictureState(run.editor, run.canvas, FrameView::kMap);
  picture.currentTexture = nullptr;
  picture.tiles = picture.sectors = picture.things = 0;
  return {picture, SerializeMap(run.editor, run.editor.catalogue), MapChanges(run.editor),
          run.editor.paletteOpen, run.editor.scrollSpeed, run.editor.currentTextureIndex};
}

// A loop that stops after a still frame until the next events must be where
// one that ran every frame is: the frames it left out would have done
// nothing. Each step queues events on both, the waking; the awake run then
// runs 8 frames, the sleeping one stops at the first still frame, which
// must come unless a key or button is held.
TEST(FrameLoop, StoppingAfterAStillFrameLeavesOutOnlyFramesThatDoNothing) {
  TempDir dir;
  LoopRig awake, sleeping;
  bool asleep = false;
  sleeping.loop.afterStillFrame = [&] { asleep = true; };
  std::filesystem::create_directory(dir / "maps");
  for (LoopRig* run : {&awake, &sleeping}) run->editor.workDir = dir.path();
  using In = ScriptedInput;
  struct SleepStep {
    std::function<void(ScriptedInput&)> events;
    bool held;  // a key or button is down after it: no sleeping
  };
  const std::vector<SleepStep> steps = {
      {[](In&) {}, false},
      {[](In& i) { i.QueuePointer(100, 100); }, false},
      {[](In& i) { i.QueueButtonDown(kMouseLeft); }, true},  // held still: repaints every frame
      {[](In& i) { i.QueuePointer(140, 100); }, true},
      {[](In& i) { i.QueueButtonUp(kMouseLeft); }, false},
      {[](In& i) { i.QueueKeyPress(kKeyO); }, false},
      {[](In& i) { i.QueuePointer(300, 200); i.QueueButtonDown(kMouseLeft); }, true},
      {[](In& i) { i.QueueButtonUp(kMouseLeft); }, false},
      {[](In& i) { i.QueueKeyPress(kKeyU); }, false},  // loaded after drawing: shows a frame later
      {[](In& i) { i.QueueKeyPress(kKeyO); i.QueueKeyPress(kKeyU); }, false},  // U read the frame after O
      {[](In& i) { i.QueueKeyDown(kKeyLeftShift); }, true},
      {[](In& i) { i.QueueKeyDown(kKeyD); }, true},  // camera moving
      {[](In& i) { i.QueueKeyUp(kKeyLeftShift); }, true},  // its speed drops a frame later
      {[](In& i) { i.QueueKeyUp(kKeyD); }, false},
      {[](In& i) { i.QueueKeyPress(kKey3); i.QueueKeyPress(kKey2); }, false},  // the lower key wins, the other is flushed
      {[](In& i) { i.QueueKeyPress(kKeyTab); }, false},  // the palette from the next frame
      {[](In& i) { i.QueueKeyDown(kKeyS); }, true},
      {[](In& i) { i.QueueKeyUp(kKeyS); i.QueuePointer(70, 10); i.QueueButtonClick(kMouseLeft); }, false},
      {[](In& i) { i.QueueFocusChange(); }, false},
      {[](In& i) { i.QueuePointer(-40, 10); }, false},  // outside: not followed
  };
  for (size_t n = 0; n < steps.size(); ++n) {
    steps[n].events(awake.input);
    steps[n].events(sleeping.input);
    asleep = false;
    for (int f = 0; f < 8; ++f) ASSERT_TRUE(awake.loop.Pass());
    for (int f = 0; f < 8 && !asleep; ++f) ASSERT_TRUE(sleeping.loop.Pass());
    EXPECT_EQ(asleep, !steps[n].held) << "step " << n;
    ASSERT_TRUE(SameCanvas(awake.canvas, sleeping.canvas)) << "step " << n;
    ASSERT_TRUE(StateOf(awake) == StateOf(sleeping)) << "step " << n;
  }
}

// After a sleep the first frame is late: it is presented at once and the
// schedule restarts there, 16/17/17 again while anything moves.
TEST(FrameLoop, FramesAfterASleepResumeAsAfterALateFrame) {
  struct TimedWindow : NullWindow {
    Clock* clock = nullptr;
    std::vector<uint32_t> shownAt;
    void Present(const Canvas& canvas) override {
      NullWindow::Present(canvas);
      shownAt.push_back(clock->NowMs());
    }
  };
  ManualClock clock;
  FramePacer pacer(clock, clock.NowMs());
  Editor editor = MakeTestEditor();
  ScriptedInput input;
  Canvas canvas;
  TimedWindow window;
  window.clock = &clock;
  FrameLoop loop(editor, input, canvas, window, &pacer);
  int sleeps = 0;
  loop.afterStillFrame = [&] { ++sleeps, clock.Advance(5000); };
  while (sleeps == 0) ASSERT_TRUE(loop.Pass());
  const uint32_t woke = clock.NowMs();
  const uint32_t sleptBefore = clock.slept();

  input.QueueKeyDown(kKeyD);
  window.shownAt.clear();
  for (int f = 0; f < 7; ++f) ASSERT_TRUE(loop.Pass());
  EXPECT_EQ(sleeps, 1) << "slept with a key held";
  ASSERT_EQ(window.shownAt.size(), 7u);
  EXPECT_EQ(window.shownAt[0], woke) << "the first frame after the sleep waited";
  for (size_t i = 1; i < window.shownAt.size(); ++i) {
    const uint32_t gap = window.shownAt[i] - window.shownAt[i - 1];
    EXPECT_TRUE(gap == 16 || gap == 17) << "frame " << i << ": " << gap << " ms";
  }
  EXPECT_EQ(window.shownAt[6] - window.shownAt[0], 100u);
  EXPECT_EQ(clock.slept() - sleptBefore, 100u);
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
