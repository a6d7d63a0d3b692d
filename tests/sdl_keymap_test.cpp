#include "platform/sdl_keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include "platform/keys.h"

using namespace kelmar;

namespace {

struct KeyCase {
  const char* what;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  int expected;
};

// Every key the editor reads, as a US layout delivers it, plus the cases
// where layout and position disagree.
const KeyCase kCases[] = {
    {"1", SDLK_1, SDL_SCANCODE_1, kKey1},
    {"2", SDLK_2, SDL_SCANCODE_2, kKey2},
    {"3", SDLK_3, SDL_SCANCODE_3, kKey3},
    {"4", SDLK_4, SDL_SCANCODE_4, kKey4},
    {"A", SDLK_a, SDL_SCANCODE_A, kKeyA},
    {"D", SDLK_d, SDL_SCANCODE_D, kKeyD},
    {"F", SDLK_f, SDL_SCANCODE_F, kKeyF},
    {"G", SDLK_g, SDL_SCANCODE_G, kKeyG},
    {"M", SDLK_m, SDL_SCANCODE_M, kKeyM},
    {"N", SDLK_n, SDL_SCANCODE_N, kKeyN},
    {"O", SDLK_o, SDL_SCANCODE_O, kKeyO},
    {"R", SDLK_r, SDL_SCANCODE_R, kKeyR},
    {"S", SDLK_s, SDL_SCANCODE_S, kKeyS},
    {"U", SDLK_u, SDL_SCANCODE_U, kKeyU},
    {"W", SDLK_w, SDL_SCANCODE_W, kKeyW},
    {"X", SDLK_x, SDL_SCANCODE_X, kKeyX},
    {"Z", SDLK_z, SDL_SCANCODE_Z, kKeyZ},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, kKeyTab},
    {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kKeyEscape},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kKeyLeft},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, kKeyRight},
    {"Comma", SDLK_COMMA, SDL_SCANCODE_COMMA, kKeyComma},
    {"Period", SDLK_PERIOD, SDL_SCANCODE_PERIOD, kKeyPeriod},
    {"Left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, kKeyLeftShift},
    {"Right Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, kKeyRightShift},
    // AZERTY: the key in the Q position types A and is A.
    {"AZERTY A", SDLK_a, SDL_SCANCODE_Q, kKeyA},
    // AZERTY: the key in the M position types a comma and is Comma.
    {"AZERTY comma", SDLK_COMMA, SDL_SCANCODE_M, kKeyComma},
    // Cyrillic: no Latin letter, so the position names the key.
    {"Cyrillic at W", 0x0446, SDL_SCANCODE_W, kKeyW},
    {"Cyrillic at 1", 0x0031, SDL_SCANCODE_1, kKey1},
    {"Shift with unknown name", SDLK_UNKNOWN, SDL_SCANCODE_LSHIFT, kKeyLeftShift},
    {"Up", SDLK_UP, SDL_SCANCODE_UP, 38},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, 112},
    {"Keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
    {"Keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
};

TEST(SdlKeymap, GivesTheVirtualKeyCodeOfEachKey) {
  for (const KeyCase& c : kCases)
    EXPECT_EQ(VirtualKeyFromSdl(c.sym, c.scancode), c.expected) << c.what;
}

TEST(SdlKeymap, KeysWithoutACodeGiveMinusOne) {
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), -1);
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY), -1);
  EXPECT_EQ(VirtualKeyFromSdl(0x0446, SDL_SCANCODE_NONUSBACKSLASH), -1);
}

}  // namespace
