// A stop asked right after the start: the thread notices it and ends without playing.
#include "music/tests/audiotest.h"

using namespace music;  // NOLINT: the module under test

TEST(AudioThread, StopRightAfterStart) {
  startSdlAudio("dummy");
  startAudio();
  stopAudio();
  EXPECT_EQ(audioRunState(), 667);
  stopAudio();
  EXPECT_EQ(audioRunState(), 667);
  qz::sdlShutdown();
}
