// The calendar clock, for time stamps in file names (the frame schedule uses
// Clock, which only counts from start-up).
#pragma once
#include <cstdint>

namespace kelmar {

// Milliseconds since 1970-01-01 UTC.
int64_t WallClockMs();

}  // namespace kelmar
