#include "platform/input.h"

#include "platform/canvas.h"

namespace kelmar {

int Input::TakeHits(std::span<Switch> switches, int code) {
  if (!Valid(code, static_cast<int>(switches.size()))) return 0;
  const int hits = switches[static_cast<size_t>(code)].hits;
  switches[static_cast<size_t>(code)].hits = 0;
  stirred_ |= hits != 0;
  return hits;
}

int Input::KeyHits(int key) {
  Pump();
  return TakeHits(keys_, key);
}

bool Input::KeyHeld(int key) {
  Pump();
  return Valid(key, kKeyCodeCount) && keys_[key].held;
}

int Input::MouseHits(int button) {
  Pump();
  return TakeHits(buttons_, button);
}

bool Input::MouseHeld(int button) {
  Pump();
  return Valid(button, kMouseButtonCount) && buttons_[button].held;
}

// A flush first takes in what is pending, so a press that already happened
// cannot slip through it and count afterwards. The device state (`down`)
// survives: a key still down stays unheld until released and pressed again.
void Input::FlushKeys() {
  Pump();
  for (Switch& key : keys_) key.hits = 0, key.held = false;
}

void Input::FlushMouse() {
  Pump();
  for (Switch& button : buttons_) button.hits = 0, button.held = false;
}

int Input::PointerX() {
  Pump();
  return pointerX_;
}

int Input::PointerY() {
  Pump();
  return pointerY_;
}

// Without the focus a press is noted as down but not as held, so it stays
// up for the editor until released and pressed again. Key events go only to
// the window with the keyboard focus, so one arriving means the focus is
// back even if the window system never said so (X does not report focus
// that follows the pointer): the keys after it count again.
void Input::OnKeyDown(int key) {
  if (!Valid(key, kKeyCodeCount)) return;
  stirred_ = true;
  Switch& s = keys_[key];
  if (s.down) return;  // auto-repeat
  s.down = true;
  if (!focused_) {
    focused_ = true;
    return;
  }
  s.held = true;
  ++s.hits;
}

void Input::OnKeyUp(int key) {
  if (!Valid(key, kKeyCodeCount)) return;
  stirred_ = true;
  keys_[key].down = false;
  keys_[key].held = false;
}

void Input::OnButtonDown(int button) {
  if (!Valid(button, kMouseButtonCount)) return;
  stirred_ = true;
  Switch& s = buttons_[button];
  if (s.down) return;
  s.down = true;
  if (!focused_) return;
  s.held = true;
  ++s.hits;
}

void Input::OnButtonUp(int button) {
  if (!Valid(button, kMouseButtonCount)) return;
  stirred_ = true;
  buttons_[button].down = false;
  buttons_[button].held = false;
}

void Input::OnPointerMoved(int x, int y) {
  const bool inside = x >= 0 && y >= 0 && x < Canvas::kWidth && y < Canvas::kHeight;
  // Outside the window the pointer is only followed while a button is
  // physically down (a drag), even if a flush made it read as released.
  if (!inside && !AnyButtonDown()) return;
  stirred_ |= x != pointerX_ || y != pointerY_;
  pointerX_ = x;
  pointerY_ = y;
}

// These are called from within Pump, so they clear directly instead of
// flushing. A key down at focus return is marked down: the system's repeat
// of it, or a replayed press, then reads as auto-repeat and counts nothing.
void Input::OnFocusLost() {
  focused_ = false;
  stirred_ = true;
  for (Switch& key : keys_) key.hits = 0, key.held = false;
  for (Switch& button : buttons_) button.hits = 0, button.held = false;
}

void Input::OnFocusGained(const HeldDevices& held) {
  focused_ = true;
  stirred_ = true;
  for (size_t i = 0; i < keys_.size(); ++i) {
    Switch& key = keys_[i];
    key.down = held.keys[i] || (!held.complete && key.down);
    key.hits = 0, key.held = false;
  }
  // Buttons are never replayed, so nothing needs the last state seen: a
  // button that was let go while the window was away, kept as down, would
  // turn the first press after the return into a repeat and lose it.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    Switch& button = buttons_[i];
    button.down = held.buttons[i];
    button.hits = 0, button.held = false;
  }
}

void Input::OnFocusChanged() {
  OnFocusLost();
  OnFocusGained({});
}

bool Input::TakeSettled() {
  Pump();
  bool settled = !stirred_;
  stirred_ = false;
  for (const Switch& key : keys_) settled &= !key.held;
  for (const Switch& button : buttons_) settled &= !button.held;
  return settled;
}

bool Input::AnyButtonDown() const {
  for (const Switch& button : buttons_)
    if (button.down) return true;
  return false;
}

}  // namespace kelmar
