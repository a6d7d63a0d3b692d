/*
 * Turns an SDL key event into the editor's key code in two passes. FromKeycode reads the key as
 * the layout names it: runs of letters, digits, F keys and keypad digits are shifted by offsets,
 * and the rest come from a table. Only when that gives -1 does FromScancode read the key's
 * physical position, and it knows only letters, digits and the two Shift keys.
 */
#include "platform/sdl_keymap.h"

#include <SDL_keyboard.h>

namespace kelmar {

namespace {

// Lowercase keycodes map to uppercase ASCII, so 'q' gives 'A' + 16 = 'Q'. Digits keep their ASCII
// value. F1 to F12 count up from 112, so F5 gives 116.
int FromKeycode(int key) {
  if (key >= 'a' && key <= 'z') return 'A' + (key - 'a');
  if (key >= '0' && key <= '9') return key;
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  // The keypad digits are not contiguous in SDL: 1-9, then 0.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    // Return and keypad Enter share 13, so the editor cannot tell them apart.
    case SDLK_KP_ENTER: return 13;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_PRINTSCREEN: return 44;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_LGUI: return 91;
    case SDLK_RGUI: return 92;
    case SDLK_APPLICATION: return 93;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    // Left and right modifiers get separate codes, one apart.
    case SDLK_LSHIFT: return 160;
    case SDLK_RSHIFT: return 161;
    case SDLK_LCTRL: return 162;
    case SDLK_RCTRL: return 163;
    case SDLK_LALT: return 164;
    case SDLK_RALT: return 165;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    // '+' and '=' both give 187.
    case SDLK_PLUS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    // -1 here sends VirtualKeyFromSdl on to the scancode.
    default: return -1;
  }
}

// Letters, digits and the shift keys by position, for layouts that name
// them with something we do not know.
int FromScancode(int sc) {
  // Scancodes A to Z are contiguous, so SDL_SCANCODE_C gives 'A' + 2 = 'C'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // 1 to 9 are contiguous, with 0 after them, so SDL_SCANCODE_3 gives '1' + 2 = '3'.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc == SDL_SCANCODE_LSHIFT) return 160;
  if (sc == SDL_SCANCODE_RSHIFT) return 161;
  return -1;
}

}  // namespace

// The keycode wins whenever it maps. A letter key the layout names outside a to z gives -1 there
// and falls back to its position, for example 'Q'.
int VirtualKeyFromSdl(int sdlKeycode, int sdlScancode) {
  int code = FromKeycode(sdlKeycode);
  return code >= 0 ? code : FromScancode(sdlScancode);
}

}  // namespace kelmar
