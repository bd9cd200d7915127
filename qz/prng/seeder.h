#pragma once
// Run-time seeds from the process id and the system's millisecond tick count, each scrambled
// by a 32-bit integer hash so that neighbouring values give unrelated seeds.

#include <cstdint>

namespace qz {

// A bijection on 32-bit values; 0 stays 0.
constexpr uint32_t hashU32(uint32_t x) noexcept {
  x -= x << 6;
  x ^= x >> 17;
  x -= x << 9;
  x ^= x << 4;
  x -= x << 3;
  x ^= x << 10;
  x ^= x >> 15;
  return x;
}

// Without `tickHash`: the hashes of the process id and of the tick count XORed together. With
// it: the tick count's hash is stored there and the process id's hash is returned.
uint32_t getSeed32(uint32_t *tickHash = nullptr);

// The tick count's hash in the high half, the process id's hash in the low half.
uint64_t getSeed64();

}  // namespace qz
