#pragma once
// Small tunes built in memory for the player's tests.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "music/player.h"

// A frame that writes the given (register, value) pairs and then runs `duration` samples.
inline PSGFrameData psgFrame(uint16_t duration, std::initializer_list<std::pair<unsigned, unsigned>> writes = {}) {
  PSGFrameData f{};
  for (auto [r, v] : writes) {
    f.regs[r] = static_cast<uint8_t>(v);
    f.mask = static_cast<uint16_t>(f.mask | (1u << r));
  }
  f.duration = duration;
  return f;
}

// Channel A alone at full level with tone period `period`, then `frames - 1` frames that write
// nothing; every frame is `duration` samples long.
inline PSGTune toneTune(unsigned period, int frames, uint16_t duration = 735) {
  PSGTune t;
  t.push_back(psgFrame(duration, {{0, period & 0xFF}, {1, period >> 8}, {7, 0x3E}, {8, 15}}));
  for (int i = 1; i < frames; ++i) t.push_back(psgFrame(duration));
  return t;
}
