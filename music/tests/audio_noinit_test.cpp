// SDL's audio cannot start on the driver asked for: start-up falls back to the "dummy" driver,
// so the fill callback still paces the game and tunes still end.
#include "music/tests/audiotest.h"

using namespace music;  // NOLINT: the module under test

TEST(AudioThread, NoAudioDriverFallsBackToSilence) {
  startSdlAudio("no-such-brindlecap-driver");
  EXPECT_TRUE(qz::sdlAudioIsFallback());
  storeTune("short", toneTune(254, 12));
  startAudio();
  ASSERT_TRUE(waitFor([] { return audioRunState() == 2; }));
  playMusic("short", false);
  ASSERT_TRUE(waitFor([] { return musicFinished() >= 1; }));
  stopAudio();
  EXPECT_EQ(audioRunState(), 667);
  qz::sdlShutdown();
}
