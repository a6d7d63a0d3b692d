// Millisecond clock and sleep, injectable so frame pacing is testable.
#pragma once
#include <cstdint>

namespace kelmar {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// A clock that only moves when slept on or advanced by hand.
class ManualClock : public Clock {
 public:
  uint32_t NowMs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += ms; slept_ += ms; }
  void Advance(uint32_t ms) { now_ += ms; }
  uint32_t slept() const { return slept_; }

 private:
  uint32_t now_ = 0;
  uint32_t slept_ = 0;
};

}  // namespace kelmar
