/*
 * Forwards the clock's two calls to SDL's tick count and delay.
 */
#include "platform/sdl_clock.h"

#include <SDL_timer.h>

namespace kelmar {

uint32_t SdlClock::NowMs() { return SDL_GetTicks(); }

void SdlClock::SleepMs(uint32_t ms) { SDL_Delay(ms); }

}  // namespace kelmar
