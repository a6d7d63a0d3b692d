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

 protected:
  void Pump() override;

 private:
  std::deque<std::function<void()>> pending_;
};

}  // namespace kelmar
