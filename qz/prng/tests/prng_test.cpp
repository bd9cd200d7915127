#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "qz/prng/pcg32.h"
#include "qz/prng/seeder.h"

namespace {

using qz::Pcg32;

std::vector<uint32_t> draws(Pcg32 &g, int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(g.front());
    g.popFront();
  }
  return out;
}

TEST(Pcg32, UnseededStartsFromItsFixedState) {
  const Pcg32 g;
  EXPECT_EQ(g.state, 0x83A6D64D022268CDull);
  EXPECT_EQ(g.increment, 85u);
  EXPECT_EQ(g.front(), 0xE1AD5BE5u);
}

// The reference demo program's first six outputs for seed 42 on stream 54.
TEST(Pcg32, SeedMatchesTheReferenceDemoOutputs) {
  Pcg32 g;
  g.seed(42, 54);
  EXPECT_EQ(draws(g, 6),
            (std::vector<uint32_t>{0xA15C02B7u, 0x7B47F409u, 0xBA1D3330u, 0x83D2F293u, 0xBFA4784Bu, 0xCBED606Eu}));
}

TEST(Pcg32, FrontDoesNotAdvance) {
  Pcg32 g;
  g.seed(42, 54);
  EXPECT_EQ(g.front(), g.front());
  const Pcg32 copy = g;
  g.popFront();
  EXPECT_NE(g.state, copy.state);
  EXPECT_EQ(copy.front(), 0xA15C02B7u);
}

TEST(Pcg32, SeedingTwiceRestartsTheSequence) {
  Pcg32 g;
  g.seed(7, 3);
  const std::vector<uint32_t> first = draws(g, 4);
  g.seed(7, 3);
  EXPECT_EQ(draws(g, 4), first);
}

// The sequence number is shifted left once, so its top bit falls off; the increment is odd.
TEST(Pcg32, StreamNumberKeepsItsLow63Bits) {
  Pcg32 a, b;
  a.seed(5, 0x1234);
  b.seed(5, 0x1234 | (1ull << 63));
  EXPECT_EQ(a.increment, b.increment);
  EXPECT_EQ(a.increment & 1u, 1u);
  EXPECT_EQ(draws(a, 4), draws(b, 4));
}

TEST(Pcg32, AnEvenIncrementStepsAsTheOddOneAbove) {
  Pcg32 even, odd;
  even.state = odd.state = 0x0123456789ABCDEFull;
  even.increment = 84;
  odd.increment = 85;
  EXPECT_EQ(draws(even, 3), draws(odd, 3));
}

// Top five state bits zero: a rotation by 0, which must not shift by 32.
TEST(Pcg32, RotationByZeroKeepsTheWord) {
  Pcg32 g;
  g.state = 0x07FFFFFFFFFFFFFFull;
  g.increment = 1;
  g.popFront();
  EXPECT_EQ(g.front(), 0xFFFFC000u);
}

// The game draws 0..n-1 as the low 31 bits of the front modulo n; these are its stage
// sequences with a fixed seed.
struct BoundedCase {
  uint64_t state, sequence;
  std::vector<int> first;
};

TEST(Pcg32, FixedSeedsGiveTheGamesStageSequences) {
  const BoundedCase cases[] = {
      {1, 666, {67, 44, 23, 36, 78, 18, 26, 12}},
      {1, 42, {96, 35, 11, 98, 11, 61, 25, 30}},
  };
  for (const BoundedCase &c : cases) {
    Pcg32 g;
    g.seed(c.state, c.sequence);
    std::vector<int> got;
    for (size_t i = 0; i < c.first.size(); ++i) {
      got.push_back(static_cast<int>((g.front() & 0x7FFFFFFFu) % 100u));
      g.popFront();
    }
    EXPECT_EQ(got, c.first) << "seed " << c.state << ", " << c.sequence;
  }
}

TEST(Seeder, HashU32KnownValues) {
  const struct {
    uint32_t in, out;
  } cases[] = {{0, 0}, {1, 0xC2B73583u}, {1000, 0x2B11940Cu}};
  for (const auto &c : cases) EXPECT_EQ(qz::hashU32(c.in), c.out) << c.in;
}

TEST(Seeder, HashU32KeepsNeighboursApart) {
  EXPECT_NE(qz::hashU32(1), qz::hashU32(2));
  EXPECT_NE(qz::hashU32(0xFFFFFFFFu), qz::hashU32(0xFFFFFFFEu));
}

TEST(Seeder, ProcessIdHashIsTheLowHalf) {
  const uint32_t pidHash = qz::hashU32(static_cast<uint32_t>(getpid()));
  uint32_t tickHash = 0;
  EXPECT_EQ(qz::getSeed32(&tickHash), pidHash);
  EXPECT_EQ(static_cast<uint32_t>(qz::getSeed64()), pidHash);
}

}  // namespace
