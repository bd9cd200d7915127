#pragma once
// Small tunes built in memory for the player's tests.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "music/player.h"

using namespace music;  // NOLINT: the module under test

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

// A busy tune for the benchmark and the output check that goes with it: all three channels
// change pitch every frame, noise on two of them with a changing period, the envelope on the
// third, and a new envelope shape every 32 frames.
inline PSGTune busyTune(int frames) {
  PSGTune t;
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  static const unsigned mixers[] = {0x30, 0x28, 0x18, 0x20, 0x10};
  static const unsigned shapes[] = {0x0E, 0x0C, 0x0A, 0x08, 0x0D};
  for (int i = 0; i < frames; ++i) {
    PSGFrameData f{};
    auto w = [&f](unsigned r, unsigned v) {
      f.regs[r] = static_cast<uint8_t>(v);
      f.mask = static_cast<uint16_t>(f.mask | (1u << r));
    };
    for (unsigned c = 0; c < 3; ++c) {
      const uint32_t period = 20 + rnd(980);
      w(2 * c, period & 0xFF);
      w(2 * c + 1, period >> 8);
    }
    w(6, rnd(32));
    if (i % 16 == 0) w(7, mixers[(i / 16) % 5]);
    w(8, 10 + rnd(6));
    w(9, 8 + rnd(8));
    w(10, 0x10);
    if (i % 32 == 0) {
      const uint32_t env = 100 + rnd(1900);
      w(11, env & 0xFF);
      w(12, env >> 8);
      w(13, shapes[(i / 32) % 5]);
    }
    f.duration = static_cast<uint16_t>(729 + rnd(7));
    t.push_back(f);
  }
  return t;
}
