// The PCM stream as the device gets it, through SDL's "disk" driver (a headerless raw file):
// stereo, 16-bit, left equal to right, and the tone's pitch once the tune has started.
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/tests/audiotest.h"
#include "music/tests/signal.h"

using namespace music;  // NOLINT: the module under test

TEST(AudioThread, DiskStreamCarriesTheTone) {
  const char *tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/brindlecap_disk_" + std::to_string(::getpid()) + ".raw";
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "4", 1);  // ms per 11.6 ms buffer: a little faster than real time
  startSdlAudio("disk");
  storeTune("tone", toneTune(254, 40));  // 440.4 Hz on channel A, about 0.67 s
  startAudio();
  ASSERT_TRUE(waitFor([] { return audioRunState() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // some silence first
  playMusic("tone", false);
  ASSERT_TRUE(waitFor([] { return musicFinished() >= 1; }));
  stopAudio();
  ASSERT_EQ(audioRunState(), 667);
  qz::sdlShutdown();

  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  std::remove(path.c_str());
  ASSERT_EQ(bytes.size() % 4, 0u);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  ASSERT_GT(v.size(), 2u * 30000);

  // Left equals right in every frame; with a mono or 8-bit stream, pairs would not match up.
  size_t first = v.size();
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    ASSERT_EQ(v[i], v[i + 1]) << "frame " << i / 2;
    if (first == v.size() && v[i] != 0) first = i;
  }
  ASSERT_LT(first, v.size());
  std::vector<int16_t> left;
  for (size_t i = first; i < v.size(); i += 2) left.push_back(v[i]);
  ASSERT_GT(left.size(), 25000u);
  // Pitch over the first 0.5 s of the tune, after 1000 samples for the bass filter to settle.
  EXPECT_NEAR(frequencyOf(left, 1000, 1000 + 22050), 1789773.0 / (16 * 254), 0.5);
  EXPECT_GT(*std::max_element(left.begin(), left.begin() + 20000), 8000);
}
