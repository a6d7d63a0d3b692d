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
  // Sleeps until an event is pending or `timeoutMs` has passed, whichever
  // comes first; the event stays queued for the next query. SIGINT and
  // SIGTERM, which SDL turns into a quit request, end the sleep too.
  void WaitForEvent(uint32_t timeoutMs);

 protected:
  void Pump() override;
  // What is physically down as the focus comes back to window `windowId`.
  virtual HeldDevices HeldNow(uint32_t windowId);

 private:
  bool redrawRequested_ = false;
};

}  // namespace kelmar
