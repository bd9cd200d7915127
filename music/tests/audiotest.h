#pragma once
// Shared pieces of the audio-thread tests: each runs in a process of its own, since the audio
// run state goes from 0 to 667 once per process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "music/ayemu.h"
#include "music/music.h"
#include "music/player.h"
#include "music/tests/testtunes.h"
#include "qz/sys/sdlinit.h"

using namespace music;  // NOLINT: the module under test

// Polls `cond` every millisecond; gives up after a generous bound so a broken build fails
// instead of hanging. Only progress is asserted, never a duration.
inline bool waitFor(const std::function<bool()> &cond, int boundMs = 20000) {
  for (int i = 0; i < boundMs; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

inline void startSdlAudio(const char *driver) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  ASSERT_TRUE(qz::sdlStartup(qz::kSdlAudio) & qz::kSdlAudio);
}
