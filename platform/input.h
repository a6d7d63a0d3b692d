// Polled keyboard and mouse: per key and button a hit count and a held state.
//
// Every query first pumps pending events, so two queries in one frame may see
// different states. A press counts only when the key was up (auto-repeat adds
// nothing). A flush first takes in pending events, then clears counts and
// held states; a key still down after a flush reads as up until it is
// released and pressed again. Focus loss and gain flush both; a key or
// button that goes down while the window lacks the focus, or is down when the
// focus comes back, reads as up until it is released and pressed again, so
// whatever the window system replays on focus return counts as nothing.
// The pointer is (0, 0) until first reported over the window,
// follows it there, keeps its last value outside, and follows it outside only
// while a button is held.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "platform/keys.h"

namespace kelmar {

class Input {
 public:
  virtual ~Input() = default;

  // Hit count since the last read or flush; reading resets it.
  int KeyHits(int key);
  bool KeyHeld(int key);
  int MouseHits(int button);
  bool MouseHeld(int button);
  void FlushKeys();
  void FlushMouse();
  int PointerX();
  int PointerY();

  // Event entry points, called by the pump of an implementation.
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  void OnButtonDown(int button);
  void OnButtonUp(int button);
  // Pointer moved to window pixel (x, y), which may lie outside the window.
  void OnPointerMoved(int x, int y);
  void OnFocusLost();
  // `held` is what is physically down as the focus comes back. When it is
  // not `complete` (the window system could not be asked about the keys),
  // a key last seen going down also counts as down; buttons always follow
  // `held`.
  struct HeldDevices {
    std::bitset<kKeyCodeCount> keys;
    std::bitset<kMouseButtonCount> buttons;
    bool complete = false;
  };
  void OnFocusGained(const HeldDevices& held);
  // Lost and gained again with nothing known of the devices.
  void OnFocusChanged();
  // The window's close box or the system's quit request.
  void OnCloseRequested() { closeRequested_ = true, stirred_ = true; }

  // Takes in pending events, then tells whether the input has settled: no
  // key or button held, and since the last call no event taken in and no
  // hit read. A frame run on settled input reads what the one before read
  // (a hit nobody reads stays as it is).
  bool TakeSettled();

  // Takes in pending events, then tells whether a close request waits;
  // clears nothing.
  bool CloseRequestPending() {
    Pump();
    return closeRequested_;
  }
  // Takes in pending events, then reports a close request once and clears it.
  bool TakeCloseRequest() {
    Pump();
    const bool requested = closeRequested_;
    closeRequested_ = false;
    return requested;
  }

 protected:
  // Takes in whatever the source has pending; the base has no source.
  virtual void Pump() {}

 private:
  struct Switch {
    int hits = 0;
    bool held = false;  // as the editor sees it (cleared by a flush)
    bool down = false;  // as the device is
  };
  static bool Valid(int code, int count) { return code >= 0 && code < count; }
  // The hits of `switches[code]` since the last read, which clears them; 0
  // for a code out of range.
  int TakeHits(std::span<Switch> switches, int code);
  bool AnyButtonDown() const;

  std::array<Switch, kKeyCodeCount> keys_{};
  std::array<Switch, kMouseButtonCount> buttons_{};
  bool focused_ = true;
  bool closeRequested_ = false;
  bool stirred_ = false;  // an event or a hit read since TakeSettled
  int pointerX_ = 0;
  int pointerY_ = 0;
};

}  // namespace kelmar
