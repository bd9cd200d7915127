#pragma once
// PCG32: a 64-bit linear congruential state with the XSH-RR output function (xorshift high
// bits, then a random rotation), 32 bits per draw.

#include <cstdint>

namespace qz {

struct Pcg32 {
  static constexpr uint64_t kMultiplier = 6364136223846793005ull;

  // An unseeded generator already draws a fixed sequence, so a forgotten seed stays repeatable.
  uint64_t state = 0x83A6D64D022268CDull;
  uint64_t increment = 85;       // odd once seeded; the step ORs in 1 anyway
  uint32_t current = 0xE1AD5BE5u;  // what the next draw returns

  constexpr uint32_t front() const noexcept { return current; }

  constexpr void popFront() noexcept {
    const uint64_t old = state;
    state = old * kMultiplier + (increment | 1u);
    const auto x = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto r = static_cast<unsigned>(old >> 59);
    current = (x >> r) | (x << ((32u - r) & 31u));
  }

  // The same first output as the reference generator seeded with these two values; the
  // sequence number picks one of 2^63 independent streams.
  constexpr void seed(uint64_t initState, uint64_t initSequence) noexcept {
    state = 0;
    increment = (initSequence << 1) | 1u;
    popFront();
    state += initState;
    popFront();
    popFront();
  }
};

}  // namespace qz
