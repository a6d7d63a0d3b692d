// Keyboard, mouse and window events from SDL's queue. This is the program's
// only event pump: the window asks it for close requests.
#pragma once
#include <cstdint>

#include "platform/input.h"

namespace kelmar {

class SdlInput : public Input {
 public:
  // Takes in pending events, then reports once that the window system lost
  // the shown picture (exposed, shown, restored, focus back), and clears it.
  bool TakeRedrawRequest();

 protected:
  void Pump() override;
  // What is physically down as the focus comes back to window `windowId`.
  virtual HeldDevices HeldNow(uint32_t windowId);

 private:
  bool redrawRequested_ = false;
};

}  // namespace kelmar
