#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "music/ayemu.h"
#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "music/tests/signal.h"
#include "music/tests/testtunes.h"

using namespace music;  // NOLINT: the module under test

namespace {

constexpr size_t kFill = 1024;  // values per fill, as the device asks

struct Player : ::testing::Test {
  void SetUp() override {
    ayInit();
    xoptMusicOn = true;
    xoptSoundOn = true;
    pauseMusic(false);
    stopSound();
    stopMusic();
    fill();
    storeTune("tone", toneTune(254, 200));
  }
  // One fill; returns its left channel and checks that right equals left.
  std::vector<int16_t> fill(size_t values = kFill) { return fillLeft(values); }
  std::vector<int16_t> fills(int n) {
    std::vector<int16_t> all;
    for (int i = 0; i < n; ++i) {
      auto s = fill();
      all.insert(all.end(), s.begin(), s.end());
    }
    return all;
  }
  static bool silent(const std::vector<int16_t> &s) {
    return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
  }
};

TEST_F(Player, NothingRequestedIsSilence) {
  EXPECT_TRUE(silent(fills(4)));
  EXPECT_EQ(musicFinished(), 0);
}

TEST_F(Player, ToneThroughTheFill) {
  playMusic("tone", true);
  auto s = fills(90);
  EXPECT_NEAR(frequencyOf(s, 4000), 440.4, 0.3);
  EXPECT_GT(*std::max_element(s.begin(), s.end()), 8000);
}

TEST_F(Player, OneShotTuneEndsOnceThenSilence) {
  storeTune("miss", toneTune(100, 90));
  playMusic("miss", false);
  const size_t tuneSamples = 90 * 735;
  size_t rendered = 0;
  while (musicFinished() == 0 && rendered < 2 * tuneSamples) {
    fill();
    rendered += kFill / 2;
  }
  EXPECT_EQ(musicFinished(), 1);
  // Every frame played in full: the chip runs each frame up to 16 clocks long.
  EXPECT_GE(rendered, tuneSamples);
  EXPECT_LE(rendered, tuneSamples + 90 + kFill / 2);
  EXPECT_TRUE(silent(fills(20)));
  EXPECT_EQ(musicFinished(), 1);
}

TEST_F(Player, LastFrameIsNotCut) {
  // Three frames of 700 samples at full level: the tail of the last frame must still be heard
  // when the frames do not line up with the fills.
  storeTune("short", toneTune(20, 3, 700));
  playMusic("short", false);
  auto s = fills(6);
  size_t lastLoud = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > 2000) lastLoud = i;
  EXPECT_GE(lastLoud, 2050u);
  EXPECT_LE(lastLoud, 2110u);
  EXPECT_EQ(musicFinished(), 1);
}

TEST_F(Player, LoopingTuneCountsEveryPass) {
  storeTune("loop", toneTune(100, 10));  // 7350 samples a pass
  playMusic("loop", true);
  size_t rendered = 0;
  for (int pass = 1; pass <= 4; ++pass) {
    while (musicFinished() < pass) {
      auto s = fill();
      rendered += s.size();
      ASSERT_LT(rendered, 40000u);
    }
    EXPECT_EQ(musicFinished(), pass);
    EXPECT_NEAR(static_cast<double>(rendered), pass * 7350.0, 600.0);
  }
  EXPECT_FALSE(silent(fills(4)));
}

TEST_F(Player, PauseHoldsThePlace) {
  playMusic("tone", false);
  auto reference = fills(30);
  playMusic("tone", false);
  auto before = fills(12);
  pauseMusic(true);
  EXPECT_TRUE(silent(fills(7)));
  pauseMusic(false);
  auto after = fills(18);
  before.insert(before.end(), after.begin(), after.end());
  EXPECT_EQ(before, reference);
  // A new request clears the pause.
  pauseMusic(true);
  playMusic("tone", false);
  EXPECT_FALSE(silent(fills(2)));
}

TEST_F(Player, MusicOffStillAdvances) {
  storeTune("miss", toneTune(100, 20));
  playMusic("miss", false);
  int onFills = 0;
  while (musicFinished() == 0 && onFills < 100) {
    fill();
    ++onFills;
  }
  xoptMusicOn = false;
  playMusic("miss", false);
  int offFills = 0;
  bool allSilent = true;
  while (musicFinished() == 0 && offFills < 100) {
    allSilent = allSilent && silent(fill());
    ++offFills;
  }
  EXPECT_TRUE(allSilent);
  EXPECT_EQ(offFills, onFills);
  // Turned back on mid-tune it resumes where it would have been.
  xoptMusicOn = true;
  playMusic("tone", true);
  auto reference = fills(20);
  playMusic("tone", true);
  xoptMusicOn = false;
  fills(10);
  xoptMusicOn = true;
  auto resumed = fills(10);
  EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), reference.begin() + 10 * 512));
}

TEST_F(Player, NewRequestStartsFromSilence) {
  // Whatever the old tune left in the synthesis buffer, and the levels it left on the chip,
  // are gone when the next request is taken.
  PSGTune quiet;
  for (int i = 0; i < 10; ++i) quiet.push_back(psgFrame(735, {{8, 0}, {9, 0}, {10, 0}}));
  storeTune("quiet", std::move(quiet));
  playMusic("tone", true);
  fills(7);
  fill(300);  // leaves part of a frame in the synthesis buffer
  playMusic("quiet", false);
  EXPECT_TRUE(silent(fills(10)));
}

TEST_F(Player, StopBeforeAFillWins) {
  playMusic("tone", true);
  stopMusic();
  EXPECT_TRUE(silent(fills(10)));
  EXPECT_EQ(musicFinished(), 0);
  // An unknown name silences the music too.
  playMusic("tone", true);
  fills(2);
  playMusic("no such tune", true);
  EXPECT_TRUE(silent(fills(3)));
  EXPECT_EQ(musicFinished(), 0);
}

TEST_F(Player, OldTuneEndingNeverCountsForTheNewRequest) {
  // A fill that took the old looping tune before the new request was published may still be
  // running it across its end; that end must not make the new tune look finished.
  storeTune("loop", toneTune(100, 2));
  playMusic("loop", true);
  fills(2);
  playMusic("tone", false);
  std::vector<int16_t> buf(kFill);
  for (int i = 0; i < 8; ++i) renderMusic(buf);  // the old tune, several passes
  EXPECT_EQ(musicFinished(), 0);
  fill();
  EXPECT_EQ(musicFinished(), 0);
}

TEST_F(Player, LongFrameIsRenderedWhole) {
  // 30000 samples in one frame, more than the synthesis buffer holds at once.
  PSGTune t = toneTune(60, 1, 30000);
  t.push_back(psgFrame(100, {{8, 0}}));
  storeTune("long", std::move(t));
  playMusic("long", false);
  std::vector<int16_t> all;
  for (int i = 0; i < 80 && musicFinished() == 0; ++i) {
    auto s = fill();
    all.insert(all.end(), s.begin(), s.end());
  }
  ASSERT_EQ(musicFinished(), 1);
  auto rest = fills(4);
  all.insert(all.end(), rest.begin(), rest.end());
  ASSERT_GT(all.size(), 31000u);
  // The tone runs for the whole frame: as many cycles as 30000 samples hold, then it stops.
  const double freq = 1789773.0 / (16 * 60);
  int cycles = 0;
  for (size_t i = 1; i < 30005; ++i) cycles += all[i - 1] < 0 && all[i] >= 0;
  EXPECT_NEAR(cycles, freq * 30000 / 44100, 2.0);
  EXPECT_NEAR(frequencyOf(all, 1000, 29900), freq, 1.0);
  int late = 0;
  for (size_t i = 30100; i < 31000; ++i) late += all[i - 1] < 0 && all[i] >= 0;
  EXPECT_LE(late, 1);
}

TEST_F(Player, LoopingTuneWithoutSamplesStops) {
  PSGTune t;
  for (int i = 0; i < 50; ++i) t.push_back(psgFrame(0, {{8, 15}}));
  storeTune("empty", std::move(t));
  playMusic("empty", true);
  EXPECT_TRUE(silent(fills(3)));
  EXPECT_GE(musicFinished(), 1);
  // It stays stopped.
  int32_t ends = musicFinished();
  fills(3);
  EXPECT_EQ(musicFinished(), ends);
}

TEST_F(Player, EmptyTuneIsSilenceAndNeverEnds) {
  // A tune without frames has no end to reach, looping or not.
  storeTune("empty tune", PSGTune{});
  for (bool loop : {false, true}) {
    playMusic("empty tune", loop);
    EXPECT_TRUE(silent(fills(3))) << "loop " << loop;
    EXPECT_EQ(musicFinished(), 0) << "loop " << loop;
  }
}

TEST_F(Player, OddAndTinyBuffers) {
  // Fills of any even size give the same stream as fills of 1024 values.
  playMusic("tone", true);
  auto reference = fills(8);
  playMusic("tone", true);
  std::vector<int16_t> pieces;
  const size_t sizes[] = {2, 6, 1022, 300, 4096, 2};
  size_t k = 0;
  while (pieces.size() < reference.size()) {
    auto s = fill(sizes[k++ % std::size(sizes)]);
    pieces.insert(pieces.end(), s.begin(), s.end());
  }
  pieces.resize(reference.size());
  EXPECT_EQ(pieces, reference);
}

}  // namespace

namespace {

// The busy tune's output, pinned: a faster emulator or buffer must not change a single sample.
TEST_F(Player, BusyTuneOutputIsPinned) {
  storeTune("busy", busyTune(300));
  playMusic("busy", false);
  uint64_t sum = 1469598103934665603ull;
  std::vector<int16_t> buf(kFill);
  int fillsDone = 0;
  while (musicFinished() == 0 && fillsDone < 1000) {
    fillAudioBuffer(buf);
    for (int16_t v : buf) sum = (sum ^ static_cast<uint16_t>(v)) * 1099511628211ull;
    ++fillsDone;
  }
  EXPECT_EQ(fillsDone, 429);
  EXPECT_EQ(sum, 0x5062e3b7d9e45a9full) << std::hex << sum;
}

}  // namespace
