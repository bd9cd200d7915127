#include "qz/blipbuf/blipbuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qz::BlipBuffer;
using qz::BlipSynthBase;

// The music's configuration: 1789773 Hz chip clock into 44100 Hz, 250 ms, 16 Hz bass.
struct MusicBuffer : ::testing::Test {
  BlipBuffer buf;
  BlipSynthBase synth;
  void SetUp() override {
    buf.clockRate(1789773);
    buf.setSampleRate(44100, 250);
    buf.clockRate(1789773);
    buf.bassFreq(16);
    synth.setup(-8.0, 1.5);
    synth.output(&buf);
  }
  // Reads every available sample, left channel only, checking that right equals left.
  std::vector<int16_t> drain() {
    std::vector<int16_t> st(static_cast<size_t>(buf.samplesAvail()) * 2 + 2, 0x5A5A);
    int32_t n = buf.readSamples(st.data(), buf.samplesAvail());
    std::vector<int16_t> mono;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(st[2 * i], st[2 * i + 1]);
      mono.push_back(st[2 * i]);
    }
    return mono;
  }
};

TEST_F(MusicBuffer, ConfigurationConstants) {
  EXPECT_EQ(buf.bufferSize(), 11070);
  EXPECT_EQ(buf.getLength(), 250);
  EXPECT_EQ(buf.factor(), 1615);
  EXPECT_EQ(buf.bassShift(), 9u);
  EXPECT_EQ(synth.deltaFactor(), 3);
  EXPECT_EQ(synth.kernelUnit(), 16384);
}

TEST_F(MusicBuffer, EveryPhaseSumsToOneStep) {
  // Each phase's 12 taps, as offsetResampled reads them, must add up to kernel_unit.
  const int16_t *imp = synth.impulses();
  for (int phase = 0; phase < qz::kBlipRes; ++phase) {
    int32_t sum = 0;
    for (int k = 0; k < 6; ++k) sum += imp[qz::kBlipRes - phase + qz::kBlipRes * k] + imp[phase + qz::kBlipRes * k];
    EXPECT_EQ(sum, synth.kernelUnit()) << "phase " << phase;
  }
}

TEST_F(MusicBuffer, ClearedBufferReadsNothingThenZeros) {
  int16_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(buf.readSamples(out, 4), 0);
  for (int16_t v : out) EXPECT_EQ(v, 7);
  buf.endFrame(29760);
  auto s = drain();
  EXPECT_EQ(s.size(), 733u);
  for (int16_t v : s) ASSERT_EQ(v, 0);
}

TEST_F(MusicBuffer, StepUpThenDownReturnsToZero) {
  synth.update(100, 10240);
  buf.endFrame(20000);
  auto up = drain();
  // One step of 10240 at volume 1.5 settles near 10240 * 3 * 16384 >> 14 before the bass filter bites.
  int16_t peak = 0;
  for (int16_t v : up) peak = std::max(peak, v);
  EXPECT_GT(peak, 25000);
  synth.update(100, 0);
  buf.endFrame(400000);
  drain();
  for (int i = 0; i < 4; ++i) {
    buf.endFrame(400000);
    drain();
  }
  buf.endFrame(4000);
  auto tail = drain();
  for (int16_t v : tail) ASSERT_EQ(v, 0);
}

TEST_F(MusicBuffer, ConstantLevelDecaysToZero) {
  synth.update(0, 10240);
  std::vector<int16_t> all;
  for (int i = 0; i < 20; ++i) {
    buf.endFrame(29760);
    auto s = drain();
    all.insert(all.end(), s.begin(), s.end());
  }
  ASSERT_GT(all.size(), 14000u);
  int16_t peak = *std::max_element(all.begin(), all.end());
  EXPECT_GT(peak, 25000);
  // Time constant about 512 samples: after 28 of them nothing is left.
  EXPECT_LE(std::abs(all.back()), 1);
  // And it decays monotonically once past the step.
  size_t top = static_cast<size_t>(std::max_element(all.begin(), all.end()) - all.begin());
  for (size_t i = top + 1; i < all.size(); ++i) ASSERT_LE(all[i], all[i - 1]);
}

TEST_F(MusicBuffer, LoudStepsClampToSixteenBits) {
  // The largest amplitude at volume 1.5 is beyond what a 16-bit sample holds, both ways.
  synth.update(0, 40000);  // clamped to 32767 first
  buf.endFrame(2000);
  auto s = drain();
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
  synth.update(0, -32767);
  buf.endFrame(2000);
  s = drain();
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

TEST_F(MusicBuffer, PartialReadsKeepTheWaveform) {
  // Reading in pieces gives the same samples as reading all at once.
  BlipBuffer other;
  other.clockRate(1789773);
  other.setSampleRate(44100, 250);
  other.bassFreq(16);
  BlipSynthBase s2;
  s2.setup(-8.0, 1.5);
  s2.output(&other);
  for (uint32_t t = 0; t < 29000; t += 2033) {
    int32_t amp = (t / 2033) % 2 ? 0 : 7038;
    synth.update(t, amp);
    s2.update(t, amp);
  }
  buf.endFrame(29760);
  other.endFrame(29760);
  auto whole = drain();
  std::vector<int16_t> pieces;
  int16_t tmp[2 * 100];
  while (other.samplesAvail() > 0) {
    int32_t n = other.readSamples(tmp, 37);
    for (int32_t i = 0; i < n; ++i) pieces.push_back(tmp[2 * i]);
  }
  EXPECT_EQ(whole, pieces);
}

TEST(BlipBufferSizing, LengthsAndRates) {
  struct Case {
    int32_t rate, msec, size, length;
  } cases[] = {{44100, 250, 11070, 250}, {48000, 100, 4848, 100}, {22050, 1000, 22073, 1000}, {44100, 0, 65453, 1483}};
  for (const Case &c : cases) {
    BlipBuffer b;
    b.setSampleRate(c.rate, c.msec);
    EXPECT_EQ(b.bufferSize(), c.size) << c.rate << " " << c.msec;
    EXPECT_EQ(b.getLength(), c.length) << c.rate << " " << c.msec;
  }
  BlipBuffer b;
  b.sampleRate(44100);
  EXPECT_EQ(b.bufferSize(), 11070);
  b.bassFreq(0);
  EXPECT_EQ(b.bassShift(), 31u);
}

TEST(BlipBufferDeath, RemovingMoreThanAvailable) {
  BlipBuffer b;
  b.clockRate(1789773);
  b.setSampleRate(44100, 250);
  b.clockRate(1789773);
  EXPECT_DEATH(b.removeSilence(1), "\\(count <= samplesAvail\\) is false");
}

TEST(BlipBufferDeath, FrameLongerThanTheBuffer) {
  BlipBuffer b;
  b.setSampleRate(44100, 250);
  b.clockRate(1789773);
  EXPECT_DEATH(b.endFrame(1789773), "FATAL");
}

}  // namespace
