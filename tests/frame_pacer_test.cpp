/*
 * Checks FramePacer against a ManualClock: sixty frames fill exactly 1000 ms in gaps of 16, 17 and
 * 17, a frame that finishes late is shown at once and becomes the new base of the schedule, and
 * the spacing survives the 32-bit millisecond count wrapping.
 */
#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelmar;

namespace {

TEST(FramePacer, SpacesFramesSixteenSeventeenSeventeen) {
  ManualClock clock;
  FramePacer pacer(clock, clock.NowMs());
  std::vector<uint32_t> gaps;
  uint32_t last = 0;
  for (int frame = 0; frame < 60; ++frame) {
    clock.Advance(5);  // the frame's own work
    pacer.WaitForFrame();
    gaps.push_back(clock.NowMs() - last);
    last = clock.NowMs();
  }
  // 1000 / 60 is 16.67 ms, so frames fall due at 16, 33 and 50, and every third gap is the short
  // one.
  for (size_t i = 0; i < gaps.size(); ++i) EXPECT_EQ(gaps[i], i % 3 == 0 ? 16u : 17u) << "frame " << i;
  EXPECT_EQ(clock.NowMs(), 1000u);
  // The 5 ms of work per frame counts toward each gap, so only 1000 - 60 * 5 = 700 ms is slept.
  EXPECT_EQ(clock.slept(), 1000u - 60 * 5);
}

TEST(FramePacer, ALateFrameIsShownAtOnceAndTheScheduleRestartsThere) {
  ManualClock clock;
  clock.Advance(500);
  FramePacer pacer(clock, 500);
  clock.Advance(40);  // due at 516, done at 540
  pacer.WaitForFrame();
  EXPECT_EQ(clock.slept(), 0u);
  EXPECT_EQ(pacer.scheduled(), 540u);

  pacer.WaitForFrame();  // the remainder carries on: this gap is 17
  EXPECT_EQ(clock.NowMs(), 557u);
  pacer.WaitForFrame();
  EXPECT_EQ(clock.NowMs(), 574u);
  pacer.WaitForFrame();
  EXPECT_EQ(clock.NowMs(), 590u);
}

TEST(FramePacer, KeepsItsScheduleAcrossTheMillisecondCounterWrapping) {
  ManualClock clock;
  // Sixteen ms before the wrap, so the very first deadline lands on the wrapped value 0.
  clock.Advance(0xFFFFFFF0u);
  FramePacer pacer(clock, clock.NowMs());
  for (int frame = 0; frame < 60; ++frame) pacer.WaitForFrame();
  EXPECT_EQ(clock.NowMs(), 0xFFFFFFF0u + 1000u);  // wraps to 984
  EXPECT_EQ(clock.slept(), 1000u);
}

}  // namespace
