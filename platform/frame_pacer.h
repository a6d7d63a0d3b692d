// 60 frames per second on a whole-millisecond schedule: each frame advances
// the schedule by 16 ms and a remainder by 40; at 60 the remainder drops by 60
// and the schedule gains 1 ms more (16, 17, 17, ... = 1000 ms per 60 frames).
// A frame that is late is presented at once and the schedule restarts at now.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace kelmar {

class FramePacer {
 public:
  FramePacer(Clock& clock, uint32_t startMs) : clock_(clock), scheduled_(startMs) {}
  // Advances the schedule and sleeps until it; call right before presenting.
  void WaitForFrame();
  uint32_t scheduled() const { return scheduled_; }

 private:
  Clock& clock_;
  uint32_t scheduled_;
  int remainder_ = 0;
};

}  // namespace kelmar
