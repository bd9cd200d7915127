#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "music/ayemu.h"
#include "music/handover.h"
#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/tarvel/utils.h"
#include "music/tests/signal.h"

using namespace music;  // NOLINT: the module under test

namespace {

constexpr size_t kFill = 1024;

// A bank of constant-valued effects; entry i has length kLengths[i] and value 1000 * (i + 1).
constexpr uint32_t kLengths[] = {100, 5000, 800, 8000, 4999, 0};

struct Effects : ::testing::Test {
  void SetUp() override {
    ayInit();
    xoptMusicOn = true;
    xoptSoundOn = true;
    std::vector<SoundSamples> bank;
    for (size_t i = 0; i < std::size(kLengths); ++i) bank.emplace_back(kLengths[i], static_cast<int16_t>(1000 * (i + 1)));
    installSoundBank(std::move(bank));
    stopMusic();
    stopSound();
    fill();
  }
  std::vector<int16_t> fill(size_t values = kFill) { return fillLeft(values); }
  // Fills until `samples` stereo samples have passed.
  void advance(size_t samples) {
    while (samples > 0) {
      size_t n = std::min(samples, kFill / 2);
      fill(2 * n);
      samples -= n;
    }
  }
  // Which effect is sounding: its value / 1000 - 1, or -1 for silence.
  int heard() {
    auto s = fill(2);
    return s[0] == 0 ? -1 : s[0] / 1000 - 1;
  }
};

TEST_F(Effects, EffectMixesIntoTheFirstSamplesOnly) {
  playSound(0, 160, 1);
  auto s = fill();
  for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], i < 100 ? 1000 : 0) << i;
  // Used up, but "done" only from the next fill on: an equal priority that is shorter than
  // nothing-left is accepted either way, a lower one only once done is set.
  playSound(2, 0, 0);
  EXPECT_EQ(heard(), -1);
  fill();
  playSound(2, 0, 0);
  EXPECT_EQ(heard(), 2);
}

TEST_F(Effects, PriorityRule) {
  // Playing: entry 3 (8000 samples) at priority 7, 3001 samples in, 4999 left.
  struct Case {
    int index, priority;
    bool accepted;
  } cases[] = {
      {1, 5, false},  // lower
      {1, 9, true},   // higher
      {1, 7, true},   // equal, longer than what is left
      {2, 7, false},  // equal, shorter
      {4, 7, true},   // equal, exactly as long as what is left
  };
  for (const Case &c : cases) {
    stopSound();
    playSound(3, 0, 7);
    advance(3000);
    ASSERT_EQ(heard(), 3);
    playSound(c.index, 0, c.priority);
    EXPECT_EQ(heard() == c.index, c.accepted) << "index " << c.index << " priority " << c.priority;
  }
}

TEST_F(Effects, AnythingAfterTheEffectRanOut) {
  playSound(0, 0, 10);
  fill();
  fill();  // the fill after the effect ran out sets done
  playSound(2, 0, 1);
  EXPECT_EQ(heard(), 2);
}

TEST_F(Effects, BadIndexStops) {
  for (int bad : {-1, 6, 35}) {
    playSound(3, 0, 7);
    EXPECT_EQ(heard(), 3);
    playSound(bad, 0, 0);
    EXPECT_EQ(heard(), -1) << bad;
    // And a stop lets any priority in.
    playSound(1, 0, 0);
    EXPECT_EQ(heard(), 1);
    stopSound();
    fill();
  }
}

TEST_F(Effects, TwoAcceptedBeforeAFillOnlyTheSecondIsHeard) {
  playSound(1, 0, 2);
  playSound(2, 0, 3);
  auto s = fill();
  EXPECT_EQ(s[0], 3000);
  EXPECT_EQ(std::count(s.begin(), s.end(), 3000), 512);
  EXPECT_EQ(std::count(s.begin(), s.end(), 2000), 0);
}

TEST_F(Effects, RequestsInOneTickAreJudgedAgainstTheNewestAccepted) {
  // The last effect ran out, so the mixer's done flag is set. Several requests before the next
  // fill must still be weighed against the one accepted first, not against that stale flag.
  playSound(0, 0, 1);
  fill();
  fill();
  playSound(1, 0, 5);  // accepted: the channel is free
  playSound(2, 0, 3);  // lower than the pending request
  EXPECT_EQ(heard(), 1);
  stopSound();
  fill();
  playSound(1, 0, 3);  // 5000 samples pending
  playSound(2, 0, 3);  // equal priority, shorter than the pending one's full length
  EXPECT_EQ(heard(), 1);
  stopSound();
  fill();
  playSound(1, 0, 3);
  playSound(3, 0, 3);  // equal priority, longer: accepted
  EXPECT_EQ(heard(), 3);
}

TEST_F(Effects, MixClampsToSixteenBits) {
  SoundSamples loud(4, 30000), neg(4, -30000);
  installSoundBank({loud, neg});
  playSound(0, 0, 1);
  takeSoundRequest();
  std::vector<int16_t> buf = {10000, 10000, 2767, -1000, 0, 0, -32768, 32767};
  mixSound(buf);
  EXPECT_EQ(buf, (std::vector<int16_t>{32767, 32767, 32767, 29000, 30000, 30000, -2768, 32767}));
  playSound(1, 0, 2);
  takeSoundRequest();
  buf = {-10000, -10000, -2768, 1000, 0, 0, 32767, -32768};
  mixSound(buf);
  EXPECT_EQ(buf, (std::vector<int16_t>{-32768, -32768, -32768, -29000, -30000, -30000, 2767, -32768}));
}

TEST_F(Effects, SoundOffPlaysOnSilently) {
  xoptSoundOn = false;
  playSound(1, 0, 5);
  auto s = fill();
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
  advance(5000);
  fill();
  // The effect ran its course unheard, so a low priority now gets in.
  xoptSoundOn = true;
  playSound(2, 0, 0);
  EXPECT_EQ(heard(), 2);
}

TEST_F(Effects, EmptyEntryIsDoneAtOnce) {
  playSound(5, 0, 9);
  EXPECT_EQ(heard(), -1);
  playSound(2, 0, 0);
  EXPECT_EQ(heard(), 2);
}

TEST(FloatToShort, GroupsAndTail) {
  struct Case {
    float in;
    int16_t group, tail;  // converted inside a group of four, and as a tail value
  } cases[] = {
      {1.0f, 32767, 32767},
      {-1.0f, -32768, -32768},
      {0.5f, 16384, 16384},
      {-0.5f, -16384, -16384},
      {1.9f / 32768, 1, 2},    // truncation against rounding
      {-1.9f / 32768, -1, -2},
      {0.5f / 32768, 0, 0},    // ties go to even
      {1.5f / 32768, 1, 2},
      {2.5f / 32768, 2, 2},
      {4.0f, 32767, 32767},
      {-4.0f, -32768, -32768},
      {1000.0f, 32767, 32767},
      {-1000.0f, -32768, -32768},
      {0.0f, 0, 0},
  };
  for (const Case &c : cases) {
    float src[5] = {c.in, c.in, c.in, c.in, c.in};
    int16_t dst[7] = {7, 7, 7, 7, 7, 7, 7};
    qz::floatToShort(src, std::span<int16_t>(dst, 6));
    EXPECT_EQ(dst[0], c.group) << c.in;
    EXPECT_EQ(dst[3], c.group) << c.in;
    EXPECT_EQ(dst[4], c.tail) << c.in;
    EXPECT_EQ(dst[5], 7);
    EXPECT_EQ(dst[6], 7);
  }
}

TEST(FloatToShortDeath, ShortDestination) {
  float src[3] = {};
  int16_t dst[2];
  EXPECT_DEATH(qz::floatToShort(src, dst), "invalid length");
}

// A sine recording at 6100 Hz, signed 8-bit.
std::vector<int8_t> sine8(double freq, size_t n, double amp = 100) {
  std::vector<int8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int8_t>(std::lround(amp * std::sin(2 * M_PI * freq * i / 6100.0)));
  return v;
}

double rms(const int16_t *p, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += static_cast<double>(p[i]) * p[i];
  return std::sqrt(s / static_cast<double>(n));
}

TEST(Conversion, LengthPitchAndLevel) {
  std::vector<float> scratch;
  auto rec = sine8(500, 6100);
  SoundSamples out = convertRecording(rec, scratch);
  // 44100 / 6100 times as long, less the undrained half of the filter.
  EXPECT_LT(out.size(), 44100u);
  EXPECT_GT(out.size(), 44100u - 400);
  int crossings = 0;
  for (size_t i = 1; i < out.size(); ++i) crossings += out[i - 1] < 0 && out[i] >= 0;
  EXPECT_NEAR(crossings, 500 * out.size() / 44100.0, 2);
  // An 8-bit amplitude of 100 is 100 / 128 of full scale: RMS 0.707 * 25600.
  EXPECT_NEAR(rms(out.data() + 2000, out.size() - 4000), 0.7071 * 25600, 300);
  EXPECT_TRUE(convertRecording({}, scratch).empty());
}

TEST(Conversion, AgreesWithSox) {
  if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox not installed";
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = tmp ? tmp : "/tmp";
  std::string in = dir + "/brindle_conv_in_" + std::to_string(::getpid()) + ".raw";
  std::string ref = dir + "/brindle_conv_ref_" + std::to_string(::getpid()) + ".raw";
  auto rec = sine8(1234, 3050, 90);
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char *>(rec.data()), static_cast<std::streamsize>(rec.size()));
  }
  std::string cmd = "sox -t raw -r 6100 -e signed -b 8 -c 1 " + in + " -t raw -e signed -b 16 -r 44100 " + ref + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<char> bytes;
  {
    std::ifstream g(ref, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(g), {});
  }
  std::vector<int16_t> soxOut(bytes.size() / 2);
  std::memcpy(soxOut.data(), bytes.data(), soxOut.size() * 2);
  std::remove(in.c_str());
  std::remove(ref.c_str());
  std::vector<float> scratch;
  SoundSamples ours = convertRecording(rec, scratch);
  ASSERT_GT(soxOut.size(), 20000u);
  ASSERT_GT(ours.size(), 20000u);
  // Same level in the steady middle part, and the same pitch.
  const size_t from = 3000, n = 15000;
  EXPECT_NEAR(rms(ours.data() + from, n) / rms(soxOut.data() + from, n), 1.0, 0.03);
  auto cross = [](const int16_t *p, size_t len) {
    int c = 0;
    for (size_t i = 1; i < len; ++i) c += p[i - 1] < 0 && p[i] >= 0;
    return c;
  };
  EXPECT_NEAR(cross(ours.data() + from, n), cross(soxOut.data() + from, n), 2);
}

}  // namespace

namespace {

// Two threads: every record the taker gets is whole, newer than the one before, and the last
// one published is always taken in the end.
TEST(HandOverSlot, RecordsArriveWholeAndInOrder) {
  struct Rec {
    uint32_t a, b;
  };
  HandOver<Rec> slot;
  constexpr uint32_t kCount = 200000;
  std::thread publisher([&slot] {
    for (uint32_t i = 1; i <= kCount; ++i) slot.publish(std::make_unique<Rec>(Rec{i, ~i}));
  });
  uint32_t last = 0;
  bool torn = false, backwards = false;
  while (last != kCount) {
    if (auto r = slot.take()) {
      torn = torn || r->b != ~r->a;
      backwards = backwards || r->a <= last;
      last = r->a;
    }
  }
  publisher.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(backwards);
  EXPECT_EQ(slot.take(), nullptr);
}

}  // namespace
