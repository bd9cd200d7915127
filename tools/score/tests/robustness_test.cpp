// Damaged sources: whatever happens to a score or a recipe, the tools answer with a
// SourceError (file and line) or a result, never another exception or a crash.
#include "tools/score/diag.h"
#include "tools/score/recipe.h"
#include "tools/score/score.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A linear congruential generator with a fixed seed, so each run damages the sources in exactly
// the same way and a failure can be repeated.
struct Mutator {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }

  std::string damage(std::string s) {
    // Without this return the modulo below would divide by zero. A second round of damage can meet
    // an empty text, because case 3 cuts everything off when at is 0.
    if (s.empty()) return s;
    static const char kPieces[] = "abcdefgr+-<>[]|@$&^.0123456789 \n#=:,lovk\x01\xff";
    size_t at = next() % s.size();
    switch (next() % 5) {
    case 0: s.erase(at, 1 + next() % 6); break;
    // The minus one keeps the array's terminating NUL out of the choice.
    case 1: s.insert(at, 1, kPieces[next() % (sizeof kPieces - 1)]); break;
    case 2: s[at] = kPieces[next() % (sizeof kPieces - 1)]; break;
    case 3: s.resize(at); break;
    default: s.insert(at, s.substr(next() % s.size(), 1 + next() % 12)); break;
    }
    return s;
  }
};

std::vector<fs::path> sources(const std::string &dir, const std::string &ext) {
  std::vector<fs::path> out;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  // Directory order is unspecified. Sorting fixes which file gets which part of the random
  // sequence.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Robustness, DamagedScoresGiveErrorsWithALine) {
  Mutator m{12345};
  int errors = 0, total = 0;
  for (const fs::path &p : sources(std::string(BRINDLE_DATA_DIR) + "/music", ".score")) {
    const std::string text = score::readTextFile(p.string());
    for (int i = 0; i < 150; ++i) {
      std::string bad = m.damage(text);
      // Rounds 0, 3, 6 and so on are damaged twice, so one text can carry two separate faults.
      if (i % 3 == 0) bad = m.damage(bad);
      ++total;
      try {
        score::Score s = score::parseScore(bad, "x.score");
        std::vector<score::Frame> f = score::compileScore(s);
        // Damage that still parses must give a consistent result, with one compiled frame for each
        // frame of the score's length.
        EXPECT_EQ(static_cast<int>(f.size()), s.lengthFrames);
      } catch (const score::SourceError &e) {
        ++errors;
        EXPECT_EQ(e.file(), "x.score");
        EXPECT_GE(e.line(), 1);
        EXPECT_FALSE(e.message().empty());
      }
    }
  }
  // Most damage must be noticed (bar lines and equal channel lengths see to that).
  EXPECT_GT(errors, total / 3);
}

TEST(Robustness, DamagedRecipesGiveErrorsWithALine) {
  Mutator m{777};
  for (const fs::path &p : sources(std::string(BRINDLE_DATA_DIR) + "/sfx", ".sfx")) {
    const std::string text = score::readTextFile(p.string());
    for (int i = 0; i < 12; ++i) {
      std::string bad = m.damage(text);
      try {
        score::Recipe r = score::parseRecipe(bad, "x.sfx");
        std::vector<int8_t> s = score::renderRecipe(r);
        EXPECT_GE(s.size(), static_cast<size_t>(score::kBankTrailingZeros));
      } catch (const score::SourceError &e) {
        EXPECT_EQ(e.file(), "x.sfx");
        EXPECT_GE(e.line(), 1);
      }
    }
  }
}

} // namespace
