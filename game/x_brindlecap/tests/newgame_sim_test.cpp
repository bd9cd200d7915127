// A new game starts clean, in the whole program run through brindlesim: a game that scored and
// gained a life, abandoned with F10, then started again from the title, begins with score 0
// and 5 lives, and its first points count from 0 (a kept score would hand out an extra life
// at the next 20000-point boundary).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "testtools/simtrace.h"

namespace {

struct State {
  std::string phase;
  int score = -1, lives = -1;
};

std::map<int, State> states(const std::string &out) {
  std::map<int, State> by;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const int tick = simtrace::stateTick(line);
    if (tick >= 0)
      by[tick] = {simtrace::field(line, "phase"), simtrace::intField(line, "score"), simtrace::intField(line, "lives")};
  }
  return by;
}

// Space twice from the title: the start tune cut short, then stage 1 at once.
std::string startAt(int tick) {
  std::ostringstream s;
  s << tick << " down Space\n" << tick + 2 << " up Space\n" << tick + 4 << " down Space\n" << tick + 6 << " up Space\n";
  return s.str();
}

TEST(NewGameSim, AbandonedGameLeavesNothingBehind) {
  std::ostringstream script;
  script << startAt(5);
  for (int i = 0; i < 199; ++i) script << "30 con powerup rook\n";  // 19900 points
  script << "31 con powerup king\n"                                    // a sixth life
         << "50 down F10\n51 up F10\n"
         << startAt(60) << "100 con powerup rook\n";
  const simtrace::Result r = simtrace::runScript(script.str(), "--ticks 120 --trace --no-draw +predictable_spawn 1 +god 1");
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  const std::map<int, State> s = states(r.out);
  ASSERT_EQ(s.size(), 120u);

  ASSERT_EQ(s.at(45).phase, "StagePlaying");
  EXPECT_EQ(s.at(45).score, 19900);
  EXPECT_EQ(s.at(45).lives, 6);
  EXPECT_EQ(s.at(55).phase, "Title") << "F10 abandons the game";

  // The first tick of the second game's play.
  int first = -1;
  for (int t = 56; t <= 120 && first < 0; ++t)
    if (s.at(t).phase == "StagePlaying") first = t;
  ASSERT_GT(first, 0) << "the second game starts";
  EXPECT_LT(first, 100);
  EXPECT_EQ(s.at(first).score, 0);
  EXPECT_EQ(s.at(first).lives, 5);
  EXPECT_EQ(s.at(110).score, 100) << "the first points count from 0";
  EXPECT_EQ(s.at(110).lives, 5) << "no 20000-point boundary was crossed";
}

}  // namespace
