// What keys and mouse buttons are physically down right now, asked of the
// window system behind SDL (SDL itself only tracks what it saw happen).
#pragma once
#include <cstdint>

#include "platform/input.h"

namespace kelmar {

// `windowId` is the SDL window whose display is asked. Complete on X11; on
// other systems only the buttons and SDL's own key state are known.
Input::HeldDevices HeldDevicesNow(uint32_t windowId);

// X key symbol (level 0 of the first group) to the editor's key code; -1
// for keys it has no code for.
int VirtualKeyFromKeysym(unsigned long keysym);

}  // namespace kelmar
