// Input fed from a queue of events, for tests and the headless driver.
// Queued events are taken in at the next query, like pending OS events.
#pragma once
#include <deque>
#include <functional>

#include "platform/input.h"

namespace kelmar {

class ScriptedInput : public Input {
 public:
  void QueueKeyDown(int key);
  void QueueKeyUp(int key);
  void QueueKeyPress(int key);  // down then up
  void QueueButtonDown(int button);
  void QueueButtonUp(int button);
  void QueueButtonClick(int button);
  void QueuePointer(int x, int y);
  void QueueFocusChange();
  void QueueCloseRequest();

  // Close request as a window would report it: once, then cleared.
  bool TakeCloseRequest();

 protected:
  void Pump() override;

 private:
  std::deque<std::function<void()>> pending_;
  bool closeRequested_ = false;
};

}  // namespace kelmar
