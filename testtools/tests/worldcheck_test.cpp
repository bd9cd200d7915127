// brindlesim --check on worlds built to break it: each player's count of shots in flight
// against its live shots (with the leeway a weapon change gives), the world list's bound, and
// the run's outcome (its report line and exit status 3).
#include <gtest/gtest.h>

#include <string>

#include "game/monsters/shots.h"
#include "game/x_brindlecap/tests/gameharness.h"
#include "testtools/worldcheck.h"

namespace {

using namespace brindle;

// An entity that does nothing, forced into the list.
struct Filler : BaseMovable {
  Filler() { kind = kind::Explosion; }
  void draw() override {}
  void think() override {}
};

class WorldCheck : public gametest::PhaseTest {
protected:
  void SetUp() override {
    PhaseTest::SetUp();
    play(1);
  }
  void TearDown() override {
    clearEntities();
    PhaseTest::TearDown();
  }
  static ObjectPlayer &player() { return *nthPlayer(1); }
  static ObjectBullet *shot(int type = kFirstPlayerShotType) {
    return ObjectBullet::create(100, 100, 0, 0, type, &player(), true);
  }
};

TEST_F(WorldCheck, ShotCountMatchesTheLiveShots) {
  struct Case {
    const char *what;
    int shots, removed, enemyBullets;  // made before the check
    int count;                         // the player's count then
    const char *finding;               // empty: the world holds
  };
  const Case cases[] = {
      {"none", 0, 0, 0, 0, ""},
      {"two", 2, 0, 0, 2, ""},
      {"one counted, none flying", 0, 0, 0, 1, "player 1 counts 1 shots in flight but has 0 live shots"},
      {"one counted, two flying", 2, 0, 0, 1, "player 1 counts 1 shots in flight but has 2 live shots"},
      {"below zero", 1, 0, 0, -1, "player 1 counts -1 shots in flight but has 1 live shots"},
      {"a shot marked for removal is gone", 1, 1, 0, 2, "player 1 counts 2 shots in flight but has 1 live shots"},
      {"an enemy bullet is no shot", 0, 0, 1, 1, "player 1 counts 1 shots in flight but has 0 live shots"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    toTitle();
    play(1);
    for (int i = 0; i < c.shots; ++i) ASSERT_NE(shot(), nullptr);
    for (int i = 0; i < c.removed; ++i) {
      ObjectBullet *gone = shot();
      ASSERT_NE(gone, nullptr);
      gone->removeMark = true;
    }
    for (int i = 0; i < c.enemyBullets; ++i) ASSERT_NE(shot(kCommonBulletType), nullptr);
    player().shotsInFlight = c.count;
    simcheck::WorldChecker checker;
    EXPECT_EQ(checker.check(), c.finding);
  }
}

// Taking another weapon zeroes the count while the old shots fly on: fewer is allowed then,
// more or below zero never, and once the last shot is gone the count must be exact again.
TEST_F(WorldCheck, AWeaponChangeAllowsAFewerCountUntilTheShotsAreGone) {
  simcheck::WorldChecker checker;
  ObjectBullet *a = shot();
  ObjectBullet *b = shot();
  player().shotsInFlight = 2;
  EXPECT_EQ(checker.check(), "");
  player().weapon = (player().weapon + 1) % 8;
  player().shotsInFlight = 0;
  EXPECT_EQ(checker.check(), "") << "the old weapon's shots still fly";
  player().shotsInFlight = 3;
  EXPECT_EQ(checker.check(), "player 1 counts 3 shots in flight but has 2 live shots");
  player().shotsInFlight = -1;
  EXPECT_EQ(checker.check(), "player 1 counts -1 shots in flight but has 2 live shots");
  player().shotsInFlight = 1;
  EXPECT_EQ(checker.check(), "");
  a->removeMark = b->removeMark = true;
  player().shotsInFlight = 0;
  EXPECT_EQ(checker.check(), "");
  ASSERT_NE(shot(), nullptr);
  EXPECT_EQ(checker.check(), "player 1 counts 0 shots in flight but has 1 live shots") << "exact again";
  // Without a weapon change a lower count is a fault at once.
  simcheck::WorldChecker fresh;
  ASSERT_NE(shot(), nullptr);
  player().shotsInFlight = 1;
  EXPECT_EQ(fresh.check(), "player 1 counts 1 shots in flight but has 2 live shots");
}

// The world list may hold twice the soft cap of 50 slots; the first tick past that ends the run
// with status 3 and the tick in its report.
TEST_F(WorldCheck, TheWorldListBoundEndsTheRun) {
  simcheck::CheckedRun run;
  EXPECT_TRUE(run.afterTick(1));
  while (worldSize() < 100) ASSERT_NE(addEntity<Filler>(true), nullptr);
  EXPECT_TRUE(run.afterTick(2));
  EXPECT_EQ(run.report(2), "brindlesim: checks held over 2 ticks (largest world list 100 slots)");
  EXPECT_EQ(run.status(0), 0);
  ASSERT_NE(addEntity<Filler>(true), nullptr);
  ASSERT_EQ(worldSize(), 101u);
  EXPECT_FALSE(run.afterTick(3));
  const std::string failure = "brindlesim: check failed at tick 3: world list has 101 slots, more than 100";
  EXPECT_EQ(run.report(3), failure);
  EXPECT_EQ(run.status(0), 3);
  // The first broken rule is the one reported, whatever follows.
  player().shotsInFlight = 7;
  EXPECT_FALSE(run.afterTick(4));
  EXPECT_EQ(run.report(4), failure);
}

TEST_F(WorldCheck, ABrokenShotCountEndsTheRun) {
  simcheck::CheckedRun run;
  EXPECT_TRUE(run.afterTick(11));
  player().shotsInFlight = 2;
  EXPECT_FALSE(run.afterTick(12));
  EXPECT_EQ(run.report(12), "brindlesim: check failed at tick 12: player 1 counts 2 shots in flight but has 0 live shots");
  EXPECT_EQ(run.status(0), 3);
  EXPECT_EQ(run.status(1), 3);
}

}  // namespace
