#pragma once
// The position a seek asks for, as the decoding streams compute it: origin 0 from the start, 1
// from the current position, 2 from `end` (a positive offset counting as 0). -1 for an unknown
// origin, a result that would overflow, or a negative result.

#include <cstdint>
#include <limits>

namespace qz {

inline int64_t seekTarget(int64_t pos, int64_t offset, int32_t origin, int64_t end) noexcept {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  int64_t base;
  switch (origin) {
  case 0:
    base = 0;
    break;
  case 1:
    base = pos;
    break;
  case 2:
    base = end;
    if (offset > 0) offset = 0;
    break;
  default:
    return -1;
  }
  if ((offset > 0 && base > kMax - offset) || (offset < 0 && base < kMin - offset)) return -1;
  int64_t np = base + offset;
  return np < 0 ? -1 : np;
}

}  // namespace qz
