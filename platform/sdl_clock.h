// The real millisecond clock: SDL's tick count and SDL_Delay.
#pragma once
#include "platform/clock.h"

namespace kelmar {

class SdlClock : public Clock {
 public:
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;
};

}  // namespace kelmar
