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
// The buttons the core protocol reports state for: SDL's mask, the
// editor's code, the X button.
struct X11Button {
  Uint32 sdlMask;
  int editorButton;
  unsigned int xButton;
  unsigned int xMask;
};
constexpr X11Button kX11Buttons[] = {{SDL_BUTTON_LMASK, kMouseLeft, Button1, Button1Mask},
                                     {SDL_BUTTON_MMASK, 3, Button2, Button2Mask},
                                     {SDL_BUTTON_RMASK, kMouseRight, Button3, Button3Mask}};

struct X11Window {
  Display* display = nullptr;
  ::Window window = 0;
};

bool FindX11Window(uint32_t windowId, X11Window& x) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  return true;
}

// Keys down in the server's key map, whoever has the focus, and the buttons
// down right now (asked afresh: SDL's own answer may be one it kept).
bool AddX11Devices(uint32_t windowId, Input::HeldDevices& held) {
  X11Window x;
  if (!FindX11Window(windowId, x)) return false;
  char map[32] = {};
  XQueryKeymap(x.display, map);
  for (int keycode = 8; keycode < 256; ++keycode) {
    if (!(map[keycode / 8] & (1 << (keycode % 8)))) continue;
    const int key = VirtualKeyFromKeysym(XkbKeycodeToKeysym(x.display, static_cast<KeyCode>(keycode), 0, 0));
    if (key >= 0 && key < kKeyCodeCount) held.keys.set(key);
  }
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int mask = 0;
  if (XQueryPointer(x.display, x.window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
    for (const X11Button& b : kX11Buttons) held.buttons[b.editorButton] = (mask & b.xMask) != 0;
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
  if (AddX11Devices(windowId, held)) {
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


// SDL takes a press of a button it believes is down for no change and drops
// it. A button let go while another window had the pointer (the editor
// minimised mid-stroke, say) leaves SDL believing so, and the first press
// after the focus returns would be lost. A release of each such button is
// put at the head of the X event queue, so SDL takes it in before anything
// that happened later.
void ForgetButtonsLetGoElsewhere(uint32_t windowId, const Input::HeldDevices& held) {
#ifdef KELMAR_ASK_X11
  X11Window x;
  if (!held.complete || !FindX11Window(windowId, x)) return;
  const Uint32 sdlDown = SDL_GetMouseState(nullptr, nullptr);
  for (const X11Button& b : kX11Buttons) {
    if (!(sdlDown & b.sdlMask) || held.buttons[b.editorButton]) continue;
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.send_event = True;
    release.xbutton.display = x.display;
    release.xbutton.window = x.window;
    release.xbutton.root = DefaultRootWindow(x.display);
    release.xbutton.time = CurrentTime;
    release.xbutton.button = b.xButton;
    release.xbutton.same_screen = True;
    XPutBackEvent(x.display, &release);
  }
#else
  (void)windowId;
  (void)held;
#endif
}

}  // namespace kelmar
