// Details of the screens in the running program: the time-stop counter shows only while a
// time stop runs, the title's sparkles keep to their band however long the title is shown,
// and key-sequence presses made before a game are forgotten when the title comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/x_brindlecap/phase.h"
#include "game/x_brindlecap/tests/gameharness.h"
#include "game/x_brindlecap/title.h"

namespace {

using namespace gametest;

PhaseTitle &title() { return *static_cast<PhaseTitle *>(phases::find("Title")); }

// The digit glyphs the last redraw put where the time-stop counter goes, as "smb_d@x".
std::vector<std::string> counterDigits() {
  std::vector<std::string> out;
  for (const DrawCall &c : drawRec.calls) {
    const bool digit = c.name.size() == 5 && c.name.rfind("smb_", 0) == 0 && c.name[4] >= '0' && c.name[4] <= '9';
    if (digit && c.y == 16 && (c.x == 8 || c.x == 16)) out.push_back(c.name + "@" + std::to_string(c.x));
  }
  return out;
}

TEST_F(PhaseTest, TimeStopCounterIsDrawnOnlyWhileATimeStopRuns) {
  play(1);
  drawRec.reset();
  onRedraw();
  EXPECT_EQ(counterDigits(), std::vector<std::string>{}) << "no time stop";
  TimeStop = 1;
  drawRec.reset();
  onRedraw();
  EXPECT_EQ(counterDigits(), (std::vector<std::string>{"smb_0@8", "smb_1@16"}));
  // The last unit runs out at the next tick whose count is a multiple of 8.
  for (int i = 0; i < 8 && TimeStop > 0; ++i) frames(1);
  ASSERT_EQ(TimeStop, 0);
  drawRec.reset();
  onRedraw();
  EXPECT_EQ(counterDigits(), std::vector<std::string>{}) << "the time stop has ended";
  frames(20);
  drawRec.reset();
  onRedraw();
  EXPECT_EQ(counterDigits(), std::vector<std::string>{});
}

// The sparkles start at their places and speeds; each turns back once its y (in sixteenths of
// a pixel) passes 1280 or drops below 480, and moves 3 a tick, so it never leaves 477..1283:
// pixel rows 29 to 80, and its five pixels rows 29 to 84.
TEST_F(PhaseTest, SparklesStayInTheirBandOverALongTitle) {
  PhaseTitle &t = title();
  for (uint64_t seed : {1u, 42u, 977u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    t.eraseSparkles();
    t.sparkX = {2560, 1600};
    t.sparkY = {640, 800};
    t.sparkDX = {44, 14};
    t.sparkDY = {3, -3};
    t.titleRng.seed(seed, 42);
    int low = 1 << 30, high = -(1 << 30);
    for (int step = 0; step < 20000; ++step) {
      t.onStep();
      for (size_t i = 0; i < 2; ++i) {
        ASSERT_GE(t.sparkY[i], 477) << "sparkle " << i << ", step " << step;
        ASSERT_LE(t.sparkY[i], 1283) << "sparkle " << i << ", step " << step;
        low = std::min(low, t.sparkY[i]);
        high = std::max(high, t.sparkY[i]);
      }
      for (const PhaseTitle::SavedPixel &s : t.savedPixels) {
        if (s.x == -666) continue;
        ASSERT_GE(s.y, 29) << "step " << step;
        ASSERT_LE(s.y, 84) << "step " << step;
      }
    }
    EXPECT_LE(low, 480) << "the run reached the band's top";
    EXPECT_GE(high, 1280) << "and its bottom";
  }
  ASSERT_EQ(phases::current(), "Title");
}

// Nine keys of the sequence typed on the title, then a game, then the title again: the tenth
// key alone grants nothing there; the whole sequence still does.
TEST_F(PhaseTest, KeySequenceBeforeAGameDoesNotCountAfterItsEnd) {
  const std::vector<int32_t> seq = {qz::Key::Up,   qz::Key::Up,    qz::Key::Down, qz::Key::Down, qz::Key::Left,
                                    qz::Key::Right, qz::Key::Left, qz::Key::Right, qz::Key::Ctrl, 'Z'};
  struct Case {
    const char *way;
    std::function<void()> back;  // from the play screen to the title
  };
  const Case cases[] = {
      {"F10 on the play screen", [] { tap(qz::Key::F10); }},
      {"GAME OVER, then Escape",
       [] {
         ObjectPlayer *p = nthPlayer(1);
         ASSERT_NE(p, nullptr);
         p->lives = 0;
         p->kind = kind::PlayerDead;
         frames(3);
         ASSERT_EQ(phases::current(), "GameOver");
         tap(qz::Key::Escape);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.way);
    toTitle();
    titleCheat = false;
    for (size_t i = 0; i + 1 < seq.size(); ++i) tap(seq[i]);
    ASSERT_FALSE(titleCheat);
    tap(qz::Key::Space);
    tap(qz::Key::Space);
    frames(2);
    ASSERT_EQ(phases::current(), "StagePlaying");
    c.back();
    frames(1);
    ASSERT_EQ(phases::current(), "Title");
    tap(seq.back());
    EXPECT_FALSE(titleCheat) << "the presses before the game were forgotten";
    for (int32_t k : seq) tap(k);
    EXPECT_TRUE(titleCheat) << "the whole sequence on the new title";
  }
  titleCheat = false;
}

}  // namespace
