// Effect recipes: parsing, rendering limits and the bank file layout.
#include "tools/score/diag.h"
#include "tools/score/recipe.h"
#include "tools/score/tests/spectrum.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns the line that the parser blames, or -1 if it accepts the text. Any exception other than
// SourceError escapes and fails the calling test.
int errorLine(const std::string &text) {
  try {
    score::parseRecipe(text, "r.sfx");
  } catch (const score::SourceError &e) {
    EXPECT_EQ(e.file(), "r.sfx");
    return e.line();
  }
  return -1;
}

TEST(RecipeErrors, PointAtTheFaultyLine) {
  // Comment lines count towards the line number, as do the empty lines in a case below.
  EXPECT_EQ(errorLine("# c\nboom len=3\n"), 2);
  EXPECT_EQ(errorLine("tone freq=400 amp=3\n"), 1);             // no len
  EXPECT_EQ(errorLine("\ntone freq=400 len=10\n"), 2);           // no amp
  EXPECT_EQ(errorLine("tone len=10 amp=3\n"), 1);                // no freq
  EXPECT_EQ(errorLine("noise len=10 amp=3 freq=100\n"), 1);      // noise takes rate
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=90\n"), 1);      // too loud
  EXPECT_EQ(errorLine("tone freq=4x00 len=10 amp=9\n"), 1);
  EXPECT_EQ(errorLine("tone freq=400:100:3 len=10 amp=9\n"), 1);
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9 wave=bell\n"), 1);
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9 arp=0,4\n"), 1); // no arpstep
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9 repeat=3\n"), 1); // no every
  // Attack and release together take 16, more than the length of 10.
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9 attack=8 release=8\n"), 1);
  EXPECT_EQ(errorLine("tone freq=400 len=11s amp=9\n"), 1);
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9 bogus\n"), 1);
  EXPECT_EQ(errorLine("length\n"), 1);
  EXPECT_EQ(errorLine("# only a comment\n"), 1);
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9\n\x01\n"), 2);
  // The control case: the recipe that most cases above spoil in one place is itself accepted.
  EXPECT_EQ(errorLine("tone freq=400 len=10 amp=9\n"), -1);
}

TEST(RecipeRender, ToneLandsAtItsFrequencyAndEndsInSilence) {
  score::Recipe r = score::parseRecipe("tone wave=sine freq=1000 len=200ms amp=40\n", "r.sfx");
  std::vector<int8_t> s = score::renderRecipe(r);
  // 200 ms at 6100 Hz are 1220 samples; the silent tail is added on top of the recipe's own
  // length.
  ASSERT_EQ(s.size(), 1220u + score::kBankTrailingZeros);
  for (size_t i = s.size() - score::kBankTrailingZeros; i < s.size(); ++i) EXPECT_EQ(s[i], 0);
  // Takes 800 samples from the middle, about 131 cycles of the tone, so that neither its start nor
  // its end at sample 1220 blurs the measured frequency.
  std::vector<double> x(s.begin() + 200, s.begin() + 1000);
  EXPECT_NEAR(scoretest::dominantFrequency(x, score::kBankRate), 1000.0, 15.0);
  int peak = 0;
  for (int8_t v : s) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GE(peak, 36);
  EXPECT_LE(peak, 44);
}

TEST(RecipeRender, HighPartialsAreFilteredOut) {
  // A square wave at 1.9 kHz has its third harmonic at 5.7 kHz: only the fundamental may
  // survive, and nothing above 2.8 kHz.
  score::Recipe r = score::parseRecipe("tone wave=square freq=1900 len=300ms amp=30\n", "r.sfx");
  std::vector<int8_t> s = score::renderRecipe(r);
  std::vector<double> x(s.begin(), s.end());
  EXPECT_LT(scoretest::energyAbove(x, score::kBankRate, 2800.0), 0.01);
  // Noise spreads its energy instead of putting it on a few harmonics, so it tests the whole band
  // from 2800 Hz up to half the bank rate, 3050 Hz.
  score::Recipe n = score::parseRecipe("noise rate=20000 len=300ms amp=40\n", "r.sfx");
  std::vector<int8_t> ns = score::renderRecipe(n);
  std::vector<double> nx(ns.begin(), ns.end());
  EXPECT_LT(scoretest::energyAbove(nx, score::kBankRate, 2800.0), 0.01);
}

TEST(RecipeRender, IsDeterministicAndSeedsDiffer) {
  const char *a = "noise rate=3000 len=50ms amp=30 seed=1\n";
  // Each side parses and renders afresh, so equality demands that the noise depends on the recipe
  // alone and that no generator state carries over between renders.
  EXPECT_EQ(score::renderRecipe(score::parseRecipe(a, "r")), score::renderRecipe(score::parseRecipe(a, "r")));
  EXPECT_NE(score::renderRecipe(score::parseRecipe(a, "r")),
            score::renderRecipe(score::parseRecipe("noise rate=3000 len=50ms amp=30 seed=2\n", "r")));
}

TEST(RecipeRender, LayersThatAddUpTooLoudAreRefused) {
  // An amp of 40 is accepted for a single layer, but two equal sines starting together add up to
  // about 80. Parsing stays outside the try block because the refusal must come from rendering,
  // once the layers are summed.
  score::Recipe r = score::parseRecipe("tone wave=sine freq=500 len=50 amp=40\ntone wave=sine freq=500 len=50 amp=40\n", "r.sfx");
  try {
    score::renderRecipe(r);
    FAIL() << "no error";
  } catch (const score::SourceError &e) {
    EXPECT_EQ(e.line(), 1);
    EXPECT_NE(e.message().find("peaks"), std::string::npos);
  }
}

TEST(RecipeRender, RepeatsAndStartOffsetsPlaceTheLayer) {
  score::Recipe r = score::parseRecipe("tone wave=sine freq=800 at=100ms len=20ms amp=30 repeat=2 every=50ms\n", "r.sfx");
  std::vector<int8_t> s = score::renderRecipe(r);
  // repeat=2 means two soundings in all, at 100 to 120 ms and 150 to 170 ms. The recording ends
  // with the last one, without another 50 ms gap: 0.170 * 6100 = 1037.
  EXPECT_EQ(s.size(), 1037u + score::kBankTrailingZeros);
  // Sum of squared samples between two times in seconds; the end is exclusive.
  auto energy = [&](double t0, double t1) {
    double e = 0;
    for (size_t i = static_cast<size_t>(t0 * 6100); i < static_cast<size_t>(t1 * 6100); ++i) e += s[i] * s[i];
    return e;
  };
  EXPECT_EQ(energy(0, 0.090), 0);
  EXPECT_GT(energy(0.103, 0.117), 1000);
  // The gap between soundings may hold a slight residue, unlike the lead-in, which must be exactly
  // zero. Over these 122 samples, a sum below 50 allows at most 49 that are off by one.
  EXPECT_LT(energy(0.125, 0.145), 50);
  EXPECT_GT(energy(0.153, 0.167), 1000);
}

TEST(RecipeRender, LengthOnlyGivesSilence) {
  std::vector<int8_t> s = score::renderRecipe(score::parseRecipe("length 20ms\n", "r"));
  EXPECT_EQ(s.size(), 122u + score::kBankTrailingZeros);
  for (int8_t v : s) EXPECT_EQ(v, 0);
}

TEST(Bank, DirectoryEndsWhereTheFirstRecordingBegins) {
  std::vector<std::vector<int8_t>> e = {{1, 2, 3}, {}, {4, 5}};
  // A length above 255 makes both bytes of the 16-bit length field matter.
  e[1].assign(300, 7);
  std::string img = score::encodeBank(e);
  ASSERT_EQ(img.size(), 9u + 18 + 3 + 300 + 2);
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, img.data() + at, 4); return v; };
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, img.data() + at, 2); return v; };
  // The directory takes 9 + 3 * 6 = 27 bytes, so the recordings start at 27, 27 + 3 = 30 and 30 +
  // 300 = 330.
  EXPECT_EQ(u32(9), 27u);
  EXPECT_EQ(u16(13), 3u);
  EXPECT_EQ(u32(15), 30u);
  EXPECT_EQ(u16(19), 300u);
  EXPECT_EQ(u32(21), 330u);
  EXPECT_EQ(u16(25), 2u);
  EXPECT_EQ(img[27], 1);
  EXPECT_EQ(img[330], 4);
  // A reader finds the end of the directory from the first entry's offset, which an empty bank
  // could not supply.
  EXPECT_THROW(score::encodeBank({}), std::runtime_error);
  // 70000 samples do not fit the 16-bit length field, whose largest value is 65535.
  EXPECT_THROW(score::encodeBank({std::vector<int8_t>(70000)}), std::runtime_error);
}

} // namespace
