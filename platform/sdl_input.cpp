#include "platform/sdl_input.h"

#include <algorithm>
#include <cstdint>

#include <SDL.h>

#include "platform/keys.h"
#include "platform/sdl_held_devices.h"
#include "platform/sdl_keymap.h"

namespace kelmar {

namespace {

// SDL numbers the buttons left 1, middle 2, right 3; the editor's are
// left 1, right 2 (then middle 3 and the side buttons 4 and 5).
int ButtonCode(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return kMouseLeft;
    case SDL_BUTTON_RIGHT: return kMouseRight;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return -1;
  }
}

// SDL reports the pointer leaving the window, or a drag ending outside it, as
// a move to the nearest edge pixel. The editor keeps the last position seen
// over the window instead, so such a move is dropped when no button is down
// and the pointer really is outside. Only edge positions need the check.
bool IsMoveToEdgeWhileOutside(const SDL_MouseMotionEvent& motion) {
  if (motion.state != 0) return false;  // while dragging SDL reports true positions
  SDL_Window* window = SDL_GetWindowFromID(motion.windowID);
  if (!window) return false;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (motion.x > 0 && motion.y > 0 && motion.x < width - 1 && motion.y < height - 1) return false;
  int globalX = 0, globalY = 0, left = 0, top = 0;
  SDL_GetGlobalMouseState(&globalX, &globalY);
  SDL_GetWindowPosition(window, &left, &top);
  const int x = globalX - left;
  const int y = globalY - top;
  return x < 0 || y < 0 || x >= width || y >= height;
}

}  // namespace

Input::HeldDevices SdlInput::HeldNow(uint32_t windowId) { return HeldDevicesNow(windowId); }

bool SdlInput::TakeRedrawRequest() {
  Pump();
  const bool requested = redrawRequested_;
  redrawRequested_ = false;
  return requested;
}

void SdlInput::WaitForEvent(uint32_t timeoutMs) {
  if (timeoutMs == 0) return;
  // Without an event to fill, SDL leaves the one it found in the queue.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
}

void SdlInput::Pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Auto-repeat is not a press.
        if (e.type == SDL_KEYDOWN && e.key.repeat) break;
        const int code = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
        if (code < 0) break;
        if (e.type == SDL_KEYDOWN) OnKeyDown(code); else OnKeyUp(code);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int button = ButtonCode(e.button.button);
        if (button < 0) break;
        // The position before the change of state, so a release outside the
        // window is still followed while the button counts as held.
        OnPointerMoved(e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN) OnButtonDown(button); else OnButtonUp(button);
        break;
      }
      case SDL_MOUSEMOTION:
        if (!IsMoveToEdgeWhileOutside(e.motion)) OnPointerMoved(e.motion.x, e.motion.y);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            redrawRequested_ = true;
            OnFocusLost();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Some window managers repaint the frame on focus changes.
            redrawRequested_ = true;
            {
              const HeldDevices held = HeldNow(e.window.windowID);
              OnFocusGained(held);
              ForgetButtonsLetGoElsewhere(e.window.windowID, held);
            }
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            redrawRequested_ = true;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            OnCloseRequested();
            break;
          default:
            break;
        }
        break;
      case SDL_QUIT:
        OnCloseRequested();
        break;
      default:
        break;
    }
  }
}

}  // namespace kelmar
