// The audio thread on SDL's silent "dummy" driver: start, play, stop, stop again.
#include "music/tests/audiotest.h"

using namespace music;  // NOLINT: the module under test

TEST(AudioThread, StartPlayStopStopAgain) {
  // Before any start, a stop returns at once.
  EXPECT_EQ(audioRunState(), 0);
  stopAudio();
  EXPECT_EQ(audioRunState(), 0);

  startSdlAudio("dummy");
  storeTune("short", toneTune(254, 12));  // about 0.2 s
  startAudio();
  ASSERT_TRUE(waitFor([] { return audioRunState() == 2; }));
  startAudio();  // a second start changes nothing
  EXPECT_EQ(audioRunState(), 2);

  playMusic("short", false);
  // Only the device's fill callback advances the tune, so its end proves the callback runs.
  ASSERT_TRUE(waitFor([] { return musicFinished() >= 1; }));
  playMusic("short", true);
  ASSERT_TRUE(waitFor([] { return musicFinished() >= 2; }));
  playSound(0, 100, 3);  // no bank loaded: a stop, accepted without waiting

  stopAudio();
  EXPECT_EQ(audioRunState(), 667);
  stopAudio();
  EXPECT_EQ(audioRunState(), 667);
  startAudio();
  EXPECT_EQ(audioRunState(), 667);
  qz::sdlShutdown();
}
