// Translation of SDL key events into the Windows virtual-key codes the editor
// reads (platform/keys.h).
#pragma once

namespace kelmar {

// `sdlKeycode` is SDL_Keycode (event.key.keysym.sym), `sdlScancode` is
// SDL_Scancode (event.key.keysym.scancode). Returns -1 for keys with no code.
//
// The key as the layout names it decides, as it does for virtual-key codes;
// where the layout gives a key no name we know (e.g. Cyrillic letters), its
// physical position decides. Left Shift (160) and Right Shift (161) differ.
int VirtualKeyFromSdl(int sdlKeycode, int sdlScancode);

}  // namespace kelmar
