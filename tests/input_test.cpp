/*
 * Tests of the input state as driven by ScriptedInput, whose queued key, button, pointer, focus
 * and close events are taken in at the next query. Hit counts gather presses and reset when read,
 * while held flags follow down and up events. Key and mouse flushes clear their own side only, and
 * a key still physically down then reads up until released and pressed again. Reported pointer
 * positions outside the window are followed only while a button is down.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/scripted_input.h"

using namespace kelmar;

namespace {

// Each case gets a fresh input. A press (down then up) counts one hit but leaves the key up, and
// repeated downs with no up between them count one hit, as auto-repeat does.
TEST(Input, HitCountsCountPressesUntilRead) {
  struct Case {
    std::string name;
    std::function<void(ScriptedInput&)> events;
    int hits;
    bool held;
    // Defaults to kKeyM; the right-shift case reads left shift instead, which a right-shift down
    // must leave up and uncounted.
    int key = kKeyM;
  };
  const std::vector<Case> cases = {
      {"nothing", [](ScriptedInput&) {}, 0, false},
      {"one press", [](ScriptedInput& in) { in.QueueKeyPress(kKeyM); }, 1, false},
      {"two presses", [](ScriptedInput& in) { in.QueueKeyPress(kKeyM), in.QueueKeyPress(kKeyM); }, 2, false},
      {"kept down", [](ScriptedInput& in) { in.QueueKeyDown(kKeyM); }, 1, true},
      {"auto-repeat", [](ScriptedInput& in) { in.QueueKeyDown(kKeyM), in.QueueKeyDown(kKeyM), in.QueueKeyDown(kKeyM); }, 1, true},
      {"release without press", [](ScriptedInput& in) { in.QueueKeyUp(kKeyM); }, 0, false},
      {"other key", [](ScriptedInput& in) { in.QueueKeyPress(kKeyN); }, 0, false},
      {"right shift", [](ScriptedInput& in) { in.QueueKeyDown(kKeyRightShift); }, 0, false, kKeyLeftShift},
  };
  for (const Case& c : cases) {
    ScriptedInput input;
    c.events(input);
    // Held is checked before the hits, and hits are read twice because the first read resets the
    // count to zero.
    EXPECT_EQ(input.KeyHeld(c.key), c.held) << c.name;
    EXPECT_EQ(input.KeyHits(c.key), c.hits) << c.name;
    EXPECT_EQ(input.KeyHits(c.key), 0) << c.name << ": reading resets the count";
  }
}

TEST(Input, MouseButtonsCountLikeKeysAndSeparately) {
  ScriptedInput input;
  input.QueueButtonClick(kMouseRight);
  input.QueueButtonDown(kMouseLeft);
  input.QueueButtonDown(kMouseLeft);
  EXPECT_EQ(input.KeyHits(kMouseLeft), 0) << "key 1 is not mouse button 1";
  EXPECT_TRUE(input.MouseHeld(kMouseLeft));
  EXPECT_FALSE(input.MouseHeld(kMouseRight));
  EXPECT_EQ(input.MouseHits(kMouseRight), 1);
  EXPECT_EQ(input.MouseHits(kMouseLeft), 1);
}

TEST(Input, AFlushedKeyReadsUpUntilPressedAgain) {
  ScriptedInput input;
  input.QueueKeyDown(kKeyD);
  input.QueueButtonDown(kMouseLeft);
  ASSERT_TRUE(input.KeyHeld(kKeyD));

  // Both held state and hits of keys are cleared, while the mouse button queued above stays down.
  input.FlushKeys();
  EXPECT_FALSE(input.KeyHeld(kKeyD));
  EXPECT_EQ(input.KeyHits(kKeyD), 0);
  EXPECT_TRUE(input.MouseHeld(kMouseLeft)) << "a key flush leaves the mouse alone";

  input.QueueKeyDown(kKeyD);  // auto-repeat of the key still down
  EXPECT_FALSE(input.KeyHeld(kKeyD));
  EXPECT_EQ(input.KeyHits(kKeyD), 0);

  // Only an up followed by a new down makes the key count again after a flush.
  input.QueueKeyUp(kKeyD);
  input.QueueKeyDown(kKeyD);
  EXPECT_TRUE(input.KeyHeld(kKeyD));
  EXPECT_EQ(input.KeyHits(kKeyD), 1);

  input.FlushMouse();
  EXPECT_FALSE(input.MouseHeld(kMouseLeft));
  EXPECT_EQ(input.MouseHits(kMouseLeft), 0);
  EXPECT_TRUE(input.KeyHeld(kKeyD)) << "a mouse flush leaves the keys alone";
}

// Events queued before a flush are taken in and then cleared, so neither the held key nor the
// press survives it.
TEST(Input, AFlushTakesInPendingEventsFirst) {
  ScriptedInput input;
  input.QueueKeyDown(kKeyW);
  input.QueueKeyPress(kKeyR);
  input.FlushKeys();
  EXPECT_FALSE(input.KeyHeld(kKeyW));
  EXPECT_EQ(input.KeyHits(kKeyR), 0);
}

TEST(Input, FocusChangeFlushesKeysAndMouseButNotThePointer) {
  ScriptedInput input;
  input.QueuePointer(100, 200);
  input.QueueKeyDown(kKeyA);
  input.QueueKeyPress(kKeyM);
  input.QueueButtonDown(kMouseLeft);
  // Two focus changes in a row still leave the keys and mouse cleared and the pointer where it
  // was.
  input.QueueFocusChange();
  input.QueueFocusChange();
  EXPECT_FALSE(input.KeyHeld(kKeyA));
  EXPECT_EQ(input.KeyHits(kKeyM), 0);
  EXPECT_FALSE(input.MouseHeld(kMouseLeft));
  EXPECT_EQ(input.MouseHits(kMouseLeft), 0);
  EXPECT_EQ(input.PointerX(), 100);
  EXPECT_EQ(input.PointerY(), 200);
}

TEST(Input, PointerFollowsOutsideTheWindowOnlyWhileAButtonIsDown) {
  struct Step {
    std::function<void(ScriptedInput&)> event;
    int x, y;
  };
  // Steps share one input and run in order. Per these steps 767 x 575 lies inside the window and x
  // 768 outside it.
  const std::vector<Step> steps = {
      {[](ScriptedInput&) {}, 0, 0},                                  // until first reported
      {[](ScriptedInput& in) { in.QueuePointer(-5, 40); }, 0, 0},     // outside, no button
      {[](ScriptedInput& in) { in.QueuePointer(767, 575); }, 767, 575},
      {[](ScriptedInput& in) { in.QueuePointer(768, 100); }, 767, 575},
      {[](ScriptedInput& in) { in.QueueButtonDown(kMouseRight), in.QueuePointer(-30, -2); }, -30, -2},
      {[](ScriptedInput& in) { in.FlushMouse(), in.QueuePointer(900, 700); }, 900, 700},  // still physically down
      {[](ScriptedInput& in) { in.QueueButtonUp(kMouseRight), in.QueuePointer(1000, 5); }, 900, 700},
      {[](ScriptedInput& in) { in.QueuePointer(12, 34); }, 12, 34},
  };
  // While the right button is down the pointer follows outside, even after FlushMouse, until the
  // up arrives.
  ScriptedInput input;
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].event(input);
    EXPECT_EQ(input.PointerX(), steps[i].x) << "step " << i;
    EXPECT_EQ(input.PointerY(), steps[i].y) << "step " << i;
  }
}

TEST(Input, QueuedEventsArriveAtTheNextQuery) {
  ScriptedInput input;
  input.QueueKeyPress(kKeyM);
  EXPECT_EQ(input.KeyHits(kKeyM), 1);
  // The second press is read by the second query, since the first read reset the count.
  input.QueueKeyPress(kKeyM);  // between two queries of one frame
  EXPECT_EQ(input.KeyHits(kKeyM), 1);

  // The base class has no source: events arrive through the entry points.
  Input direct;
  direct.OnKeyDown(kKeyTab);
  EXPECT_EQ(direct.KeyHits(kKeyTab), 1);
}

TEST(Input, CodesOutsideTheTablesAreIgnored) {
  ScriptedInput input;
  // Codes outside the tables are dropped on both key and mouse sides, never counted or held.
  for (int code : {-1, 256, 100000}) {
    input.QueueKeyDown(code);
    input.QueueButtonDown(code);
    EXPECT_EQ(input.KeyHits(code), 0);
    EXPECT_FALSE(input.KeyHeld(code));
    EXPECT_EQ(input.MouseHits(code), 0);
    EXPECT_FALSE(input.MouseHeld(code));
  }
  EXPECT_EQ(input.MouseHits(8), 0);
}

// TakeCloseRequest clears the request it reports, so a second call returns false.
TEST(ScriptedInput, CloseRequestIsReportedOnce) {
  ScriptedInput input;
  EXPECT_FALSE(input.TakeCloseRequest());
  input.QueueCloseRequest();
  EXPECT_TRUE(input.TakeCloseRequest());
  EXPECT_FALSE(input.TakeCloseRequest());
}

}  // namespace
