// Key codes the editor reads: Windows virtual-key codes. Every digit key is
// here, not only those the edit modes use today: a mode's row in
// editor/edit_modes.cpp picks its key without a change below it.
#pragma once

namespace kelmar {

enum Key : int {
  kKeyTab = 9,
  kKeyEscape = 27,
  kKeyLeft = 37,
  kKeyRight = 39,
  kKey0 = 48,
  kKey1 = 49,
  kKey2 = 50,
  kKey3 = 51,
  kKey4 = 52,
  kKey5 = 53,
  kKey6 = 54,
  kKey7 = 55,
  kKey8 = 56,
  kKey9 = 57,
  kKeyA = 65,
  kKeyD = 68,
  kKeyF = 70,
  kKeyG = 71,
  kKeyM = 77,
  kKeyN = 78,
  kKeyO = 79,
  kKeyR = 82,
  kKeyS = 83,
  kKeyU = 85,
  kKeyW = 87,
  kKeyX = 88,
  kKeyZ = 90,
  kKeyLeftShift = 160,
  kKeyRightShift = 161,
  kKeyComma = 188,
  kKeyPeriod = 190,
};

constexpr int kKeyCodeCount = 256;

enum MouseButton : int {
  kMouseLeft = 1,
  kMouseRight = 2,
};
constexpr int kMouseButtonCount = 8;

}  // namespace kelmar
