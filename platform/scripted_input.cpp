/*
 * Queues each scripted event as a closure that calls the matching Input entry point, and runs them
 * in order when the base pumps before a query; a press or click queues a down and then an up, so
 * one pump takes in both and leaves the key or button up.
 */
#include "platform/scripted_input.h"

namespace kelmar {

void ScriptedInput::QueueKeyDown(int key) {
  pending_.push_back([this, key] { OnKeyDown(key); });
}

void ScriptedInput::QueueKeyUp(int key) {
  pending_.push_back([this, key] { OnKeyUp(key); });
}

void ScriptedInput::QueueKeyPress(int key) {
  QueueKeyDown(key);
  QueueKeyUp(key);
}

void ScriptedInput::QueueButtonDown(int button) {
  pending_.push_back([this, button] { OnButtonDown(button); });
}

void ScriptedInput::QueueButtonUp(int button) {
  pending_.push_back([this, button] { OnButtonUp(button); });
}

void ScriptedInput::QueueButtonClick(int button) {
  QueueButtonDown(button);
  QueueButtonUp(button);
}

void ScriptedInput::QueuePointer(int x, int y) {
  pending_.push_back([this, x, y] { OnPointerMoved(x, y); });
}

void ScriptedInput::QueueFocusChange() {
  pending_.push_back([this] { OnFocusChanged(); });
}

void ScriptedInput::QueueCloseRequest() {
  pending_.push_back([this] { OnCloseRequested(); });
}

// Each event is moved out and popped before it runs, so the queue is consistent while it runs, and
// events queued meanwhile are run by the same loop.
void ScriptedInput::Pump() {
  while (!pending_.empty()) {
    std::function<void()> event = std::move(pending_.front());
    pending_.pop_front();
    event();
  }
}

}  // namespace kelmar
