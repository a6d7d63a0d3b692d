#include "platform/sdl_held_devices.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/keys.h"
#include "platform/sdl_keymap.h"

#if defined(KELMAR_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#define KELMAR_ASK_X11 1
#endif

namespace kelmar {

namespace {

// SDL numbers the buttons left 1, middle 2, right 3, then X1, X2.
void AddButtons(Uint32 mask, Input::HeldDevices& held) {
  if (mask & SDL_BUTTON_LMASK) held.buttons.set(kMouseLeft);
  if (mask & SDL_BUTTON_RMASK) held.buttons.set(kMouseRight);
  if (mask & SDL_BUTTON_MMASK) held.buttons.set(3);
  if (mask & SDL_BUTTON_X1MASK) held.buttons.set(4);
  if (mask & SDL_BUTTON_X2MASK) held.buttons.set(5);
}

#ifdef KELMAR_ASK_X11
// Keys that are down in the server's key map, whoever has the focus.
bool AddX11Keys(uint32_t windowId, Input::HeldDevices& held) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  char map[32] = {};
  XQueryKeymap(display, map);
  for (int keycode = 8; keycode < 256; ++keycode) {
    if (!(map[keycode / 8] & (1 << (keycode % 8)))) continue;
    const int key = VirtualKeyFromKeysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0));
    if (key >= 0 && key < kKeyCodeCount) held.keys.set(key);
  }
  return true;
}
#endif

}  // namespace

int VirtualKeyFromKeysym(unsigned long keysym) {
  // Latin-1 symbols are SDL's key codes for the same keys.
  if (keysym >= 0x20 && keysym <= 0x7e) return VirtualKeyFromSdl(static_cast<int>(keysym), SDL_SCANCODE_UNKNOWN);
  // The rest by name; X numbers F1-F12 in a row.
  if (keysym >= 0xffbe && keysym <= 0xffc9) return 112 + static_cast<int>(keysym - 0xffbe);
  struct Pair {
    unsigned long keysym;
    SDL_Keycode sdl;
  };
  static const Pair kNamed[] = {
      {0xff08, SDLK_BACKSPACE}, {0xff09, SDLK_TAB},      {0xff0d, SDLK_RETURN},   {0xff13, SDLK_PAUSE},
      {0xff1b, SDLK_ESCAPE},    {0xff50, SDLK_HOME},     {0xff51, SDLK_LEFT},     {0xff52, SDLK_UP},
      {0xff53, SDLK_RIGHT},     {0xff54, SDLK_DOWN},     {0xff55, SDLK_PAGEUP},   {0xff56, SDLK_PAGEDOWN},
      {0xff57, SDLK_END},       {0xff63, SDLK_INSERT},   {0xffff, SDLK_DELETE},   {0xff8d, SDLK_KP_ENTER},
      {0xffe1, SDLK_LSHIFT},    {0xffe2, SDLK_RSHIFT},   {0xffe3, SDLK_LCTRL},    {0xffe4, SDLK_RCTRL},
      {0xffe5, SDLK_CAPSLOCK},  {0xffe9, SDLK_LALT},     {0xffea, SDLK_RALT},     {0xffeb, SDLK_LGUI},
      {0xffec, SDLK_RGUI},      {0xff7f, SDLK_NUMLOCKCLEAR}, {0xff14, SDLK_SCROLLLOCK},
  };
  for (const Pair& p : kNamed)
    if (p.keysym == keysym) return VirtualKeyFromSdl(p.sdl, SDL_SCANCODE_UNKNOWN);
  return -1;
}

Input::HeldDevices HeldDevicesNow(uint32_t windowId) {
  Input::HeldDevices held;
  int x = 0, y = 0;
  AddButtons(SDL_GetGlobalMouseState(&x, &y), held);
#ifdef KELMAR_ASK_X11
  if (AddX11Keys(windowId, held)) {
    held.complete = true;
    return held;
  }
#else
  (void)windowId;
#endif
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < count; ++sc) {
    if (!state[sc]) continue;
    const int key = VirtualKeyFromSdl(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)), sc);
    if (key >= 0 && key < kKeyCodeCount) held.keys.set(key);
  }
  return held;
}

}  // namespace kelmar
