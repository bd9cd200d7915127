#include "music/ayemu.h"
#include "music/tests/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace music;  // NOLINT: the module under test

namespace {

// The process's one emulator, reset before every case.
struct Chip : ::testing::Test {
  AYEmu *ay = nullptr;
  void SetUp() override {
    ayInit();
    ayReset();
    ay = ayEmu();
    ASSERT_NE(ay, nullptr);
  }
  // Runs frames of `len` samples and returns the left channel of everything they produced.
  std::vector<int16_t> run(int frames, int len = 735) {
    std::vector<int16_t> mono;
    for (int f = 0; f < frames; ++f) {
      ayRunFrame(len);
      drain(mono);
    }
    return mono;
  }
  void drain(std::vector<int16_t> &mono) {
    std::vector<int16_t> st(2 * 12000);
    size_t n = blipReadStereo(st);
    for (size_t i = 0; i < n; i += 2) {
      EXPECT_EQ(st[i], st[i + 1]);
      mono.push_back(st[i]);
    }
  }
  void drain() {
    std::vector<int16_t> mono;
    drain(mono);
  }
};

TEST_F(Chip, ResetIsSilent) {
  for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(ay->tonePeriod(c), 1u);
  EXPECT_EQ(ay->reg(7), 0);
  for (unsigned r = 8; r <= 10; ++r) EXPECT_EQ(ay->reg(r), 0);
  auto s = run(10);
  ASSERT_GT(s.size(), 7000u);
  for (int16_t v : s) ASSERT_EQ(v, 0);
}

TEST_F(Chip, WriteMasksAndPeriods) {
  struct Case {
    unsigned reg, value, stored;
  } cases[] = {{1, 0xF5, 0x05}, {6, 0xFF, 0x1F}, {8, 0xFF, 0x1F}, {13, 0xFF, 0x0F}, {7, 0xFF, 0xFF},
               {14, 0xAB, 0xAB}, {16 + 2, 0x77, 0x77}};
  for (const Case &c : cases) {
    ayWriteReg(c.reg, c.value);
    EXPECT_EQ(ay->reg(c.reg), c.stored) << "R" << c.reg;
  }
  EXPECT_EQ(ay->tonePeriod(0), 0x500u);
  EXPECT_EQ(ay->tonePeriod(1), 0x077u);  // 18 is R2
  ayWriteReg(0, 0);
  ayWriteReg(1, 0);
  EXPECT_EQ(ay->tonePeriod(0), 1u);
  EXPECT_EQ(ay->noisePeriodValue(), 31u);
  ayWriteReg(11, 0x34);
  ayWriteReg(12, 0x12);
  EXPECT_EQ(ay->envelopePeriodValue(), 0x1234u);
}

TEST_F(Chip, FrameLengthInClocks) {
  // 733 samples are 29747 clocks, rounded up to whole steps of 16.
  ay->runSamples(733);
  EXPECT_EQ(ay->clockTime(), 29760u);
  ay->setClockTime(0);
  ay->runSamples(0);
  EXPECT_EQ(ay->clockTime(), 0u);
  // Long frames need 64-bit arithmetic for the end time.
  ay->runSamples(20000);
  EXPECT_EQ(ay->clockTime(), (20000ull * 1789773 / 44100 + 15) / 16 * 16);
  ay->setClockTime(0);
}

TEST_F(Chip, ToneFrequency) {
  ayWriteReg(0, 254);
  ayWriteReg(7, 0x3E);
  ayWriteReg(8, 15);
  auto s = run(60);
  EXPECT_NEAR(frequencyOf(s, 2000), 1789773.0 / (16 * 254), 0.3);
  ayWriteReg(2, 0x00);
  ayWriteReg(3, 0x01);  // 256 on channel B only
  ayWriteReg(7, 0x3D);
  ayWriteReg(9, 12);
  s = run(60);
  EXPECT_NEAR(frequencyOf(s, 2000), 1789773.0 / (16 * 256), 0.3);
}

TEST_F(Chip, DisabledToneAndNoiseGiveTheFixedLevel) {
  ayWriteReg(7, 0x3F);
  ayWriteReg(8, 15);
  auto s = run(2);
  // A single rising step: close to 10240 * 3 at first, then decaying without changing sign.
  EXPECT_GT(*std::max_element(s.begin(), s.end()), 28000);
  EXPECT_GE(*std::min_element(s.begin(), s.end()), -100);  // only the kernel's ringing
}

struct EnvCase {
  unsigned shape;
  std::vector<int> levels;  // envelope level after each move, from the shape write on
};

std::vector<int> ramp(int from, int to) {
  std::vector<int> v;
  for (int x = from;; x += (to > from ? 1 : -1)) {
    v.push_back(x);
    if (x == to) break;
  }
  return v;
}
std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
std::vector<int> rep(int x, int n) { return std::vector<int>(static_cast<size_t>(n), x); }

TEST_F(Chip, EnvelopeShapes) {
  const EnvCase cases[] = {
      {0x00, cat({ramp(14, 0), rep(0, 20)})},
      {0x04, cat({ramp(1, 15), rep(0, 20)})},
      {0x08, cat({ramp(14, 0), {15}, ramp(14, 0), {15}})},
      {0x09, cat({ramp(14, 0), rep(0, 20)})},
      {0x0A, cat({ramp(14, 0), {0}, ramp(1, 15), {15}, ramp(14, 0)})},
      {0x0B, cat({ramp(14, 0), {15}, rep(15, 20)})},
      {0x0C, cat({ramp(1, 15), {0}, ramp(1, 15), {0}})},
      {0x0D, cat({ramp(1, 15), rep(15, 20)})},
      {0x0E, cat({ramp(1, 15), {15}, ramp(14, 0), {0}, ramp(1, 15)})},
      {0x0F, cat({ramp(1, 15), {0}, rep(0, 20)})},
  };
  for (const EnvCase &c : cases) {
    ayReset();
    // Period 3: one move per frame of one sample (3 steps of 16 clocks).
    ayWriteReg(11, 3);
    ayWriteReg(13, c.shape);
    EXPECT_EQ(ay->envelopeLevel(), (c.shape & 4) ? 0 : 15);
    std::vector<int> got;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      ayRunFrame(1);
      got.push_back(ay->envelopeLevel());
    }
    EXPECT_EQ(got, c.levels) << "shape " << c.shape;
    drain();
  }
}

TEST_F(Chip, EnvelopeDrivesTheChannelLevel) {
  ayWriteReg(7, 0x3F);
  ayWriteReg(8, 0x10);
  ayWriteReg(11, 0);
  ayWriteReg(12, 1);  // 256: one move per 4096 clocks, a cycle of 16 moves in about 0.9 frames
  ayWriteReg(13, 0x0E);
  auto s = run(40);
  // A triangle of 32 moves: 1789773 / (16 * 256 * 32) Hz.
  EXPECT_NEAR(frequencyOf(s, 4000), 1789773.0 / (16 * 256 * 32), 0.2);
}

TEST_F(Chip, ZeroPeriodsStepOncePerStep) {
  // Period 0 must behave as 1 and never spin.
  ayWriteReg(11, 0);
  ayWriteReg(12, 0);
  ayWriteReg(13, 0x0C);
  ayRunFrame(1);  // three steps
  EXPECT_EQ(ay->envelopeLevel(), 3);
  ayWriteReg(6, 0);
  int32_t before = ay->noiseShift();
  ayRunFrame(1);
  EXPECT_NE(ay->noiseShift(), before);
}

TEST_F(Chip, NoiseRegisterNeverZeroAndHasFullPeriod) {
  ayWriteReg(6, 1);
  // 131071 shifts is the register's full cycle; frames of one sample run 3 steps each.
  bool sawZero = false;
  for (int i = 0; i < 131071; ++i) {
    ayRunFrame(1);
    if (ay->noiseShift() == 0) sawZero = true;
    if (i == 131071 / 2) {
      EXPECT_NE(ay->noiseShift(), 1);
    }
    if (i % 4000 == 0) drain();
  }
  EXPECT_FALSE(sawZero);
  EXPECT_EQ(ay->noiseShift(), 1);
}

TEST_F(Chip, NoiseSilencesTheChannelAtRandom) {
  ayWriteReg(6, 8);
  ayWriteReg(7, 0x37);  // channel A: noise only
  ayWriteReg(8, 15);
  auto s = run(30);
  // Broadband: many sign changes, and no strong periodicity at the noise rate.
  int changes = 0;
  for (size_t i = 4001; i < s.size(); ++i) changes += (s[i - 1] < 0) != (s[i] < 0);
  EXPECT_GT(changes, 1000);
  auto [mn, mx] = std::minmax_element(s.begin() + 4000, s.end());
  EXPECT_GT(*mx - *mn, 20000);
}

TEST_F(Chip, NoteOffAtAFrameStartIsHeard) {
  // A fixed level for a long while (its DC decays away), then silence from the next frame:
  // the falling step must come through even though it falls on the frame's first step.
  ayWriteReg(7, 0x3F);
  ayWriteReg(8, 15);
  run(30);
  ayWriteReg(8, 0);
  auto s = run(1);
  EXPECT_LT(*std::min_element(s.begin(), s.end()), -25000);
}

TEST_F(Chip, ResetForgetsTheLastAmplitude) {
  ayWriteReg(7, 0x3F);
  ayWriteReg(8, 15);
  run(30);
  ayReset();
  auto quiet = run(3);
  for (int16_t v : quiet) ASSERT_EQ(v, 0);
  // A new tune at the same level starts with a full rising step, not a stale one.
  ayWriteReg(7, 0x3F);
  ayWriteReg(8, 15);
  auto s = run(1);
  EXPECT_GT(*std::max_element(s.begin(), s.end()), 28000);
}

}  // namespace
