// The built tunes and bank, read by the game's own loaders.
#include "music/formats.h"
#include "music/memsource.h"
#include "music/player.h"
#include "qz/vfs/vfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

using namespace music;  // NOLINT: the module under test

namespace {

const std::string kBuilt = BRINDLE_BUILT_DATA;

struct TuneLength {
  const char *name;
  double minSeconds, maxSeconds;
};

// "start", "miss" and "powerup" hold the game up until they end: they stay near their lengths.
const TuneLength kTunes[] = {
    {"bgm1", 18, 24}, {"bgm2", 42, 50}, {"start", 5.5, 6.6}, {"miss", 1.3, 1.7},
    {"powerup", 1.5, 1.9}, {"gameover", 5, 7}, {"ending", 12, 15},
};

class BuiltTune : public ::testing::TestWithParam<TuneLength> {};

TEST_P(BuiltTune, LoadsWithTheGamesReaderAtItsLength) {
  const TuneLength &t = GetParam();
  PSGTune frames = loadPSGF(qz::VFile(kBuilt + "/mus/" + t.name + ".psgf"));
  ASSERT_GE(frames.size(), 1u);
  uint64_t samples = 0;
  for (const PSGFrameData &f : frames) {
    samples += f.duration;
    EXPECT_GE(f.duration, 729);
    EXPECT_LE(f.duration, 735);
  }
  const double seconds = samples / 44100.0;
  EXPECT_GE(seconds, t.minSeconds);
  EXPECT_LE(seconds, t.maxSeconds);
  EXPECT_EQ(frames[0].mask & 0x1FFF, 0x1FFF);
}

INSTANTIATE_TEST_SUITE_P(Music, BuiltTune, ::testing::ValuesIn(kTunes), [](const auto &i) { return std::string(i.param.name); });

TEST(BuiltBank, ThirtyFiveEntriesEachConvertingToSound) {
  std::ifstream f(kBuilt + "/VORN.SND", std::ios::binary);
  ASSERT_TRUE(f) << "the bank was not built";
  MemSource src;
  src.data.assign(std::istreambuf_iterator<char>(f), {});
  std::vector<SoundSamples> bank = parseSoundBank(src, [](size_t, size_t, size_t) {});
  ASSERT_EQ(bank.size(), 35u);
  for (size_t i = 0; i < bank.size(); ++i) {
    EXPECT_FALSE(bank[i].empty()) << "entry " << i;
    int peak = 0;
    for (int16_t v : bank[i]) peak = std::max(peak, std::abs(int(v)));
    // 8-bit samples within +-64 come out near +-16384; the converter may overshoot a little.
    EXPECT_LT(peak, 19000) << "entry " << i;
    const bool silent = i == 8 || i == 18 || i == 29;
    if (silent) EXPECT_EQ(peak, 0) << "entry " << i;
    else EXPECT_GT(peak, 2000) << "entry " << i;
  }
}

} // namespace
