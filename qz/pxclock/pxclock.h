#pragma once
// Monotonic millisecond clock for frame pacing.

#include <cstdint>

namespace qz {

// The module's start-up; clockMilli works before it too.
void pxclockStartup();

// Milliseconds since an arbitrary fixed origin; never goes backwards.
uint64_t clockMilli();

// The conversion clockMilli uses, split out so that large counter values can be checked:
// counter ticks at `freq` per second to milliseconds, without overflowing 64 bits.
uint64_t clockTicksToMilli(uint64_t counter, uint64_t freq);

}  // namespace qz
