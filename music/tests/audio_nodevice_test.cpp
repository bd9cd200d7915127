// No device can be opened (the disk driver cannot create its file): the output falls back to
// the "dummy" driver, so the fill callback still paces the game and tunes still end.
#include "music/tests/audiotest.h"

using namespace music;  // NOLINT: the module under test

TEST(AudioThread, NoDeviceFallsBackToSilence) {
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-brindlecap-dir/out.raw", 1);
  startSdlAudio("disk");
  EXPECT_FALSE(qz::sdlAudioIsFallback());
  storeTune("short", toneTune(254, 12));
  startAudio();
  ASSERT_TRUE(waitFor([] { return audioRunState() == 2; }));
  EXPECT_TRUE(qz::sdlAudioIsFallback());
  playMusic("short", false);
  ASSERT_TRUE(waitFor([] { return musicFinished() >= 1; }));
  stopAudio();
  EXPECT_EQ(audioRunState(), 667);
  qz::sdlShutdown();
}
