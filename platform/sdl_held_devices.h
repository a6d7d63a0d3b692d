// What keys and mouse buttons are physically down right now, asked of the
// window system behind SDL (SDL itself only tracks what it saw happen), and
// SDL's own button state brought in line with that answer.
#pragma once
#include <cstdint>

#include "platform/input.h"

namespace kelmar {

// `windowId` is the SDL window whose display is asked. Complete on X11; on
// other systems only the buttons and SDL's own key state are known.
Input::HeldDevices HeldDevicesNow(uint32_t windowId);

// SDL drops a press of a button it believes is still down. After a focus
// return answered by `held` (complete: asked of the X server), makes SDL
// forget the buttons that were let go where it could not see it, so their
// next press counts. Does nothing when `held` is not complete.
void ForgetButtonsLetGoElsewhere(uint32_t windowId, const Input::HeldDevices& held);

// X key symbol (level 0 of the first group) to the editor's key code; -1
// for keys it has no code for.
int VirtualKeyFromKeysym(unsigned long keysym);

}  // namespace kelmar
