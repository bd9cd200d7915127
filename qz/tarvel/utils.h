#pragma once
// Float to signed 16-bit sample conversion.

#include <cstdint>
#include <span>

namespace qz {

// Converts `src` into the first src.size() values of `dst` (the rest are left alone).
// Groups of four are scaled by 32768, truncated and saturated; the last one to three values
// are rounded to nearest (ties to even) and clamped. `dst` must be at least as long as `src`.
void floatToShort(std::span<const float> src, std::span<int16_t> dst);

}  // namespace qz
