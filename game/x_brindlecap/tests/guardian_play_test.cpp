// Guardians inside the play loop of the running program: the quake of the digger's landing
// and of the dark knight's death shakes the map for its ticks and then leaves it at rest, and
// the dark knight's dying wave is its twelve minions even when "kill_devil" comes again while
// it dies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"
#include "game/monsters/monsters.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/x_brindlecap/phase.h"
#include "game/x_brindlecap/tests/gameharness.h"

namespace {

using namespace gametest;
using worldtest::firstOf;
using worldtest::inWorld;

// The stage running at its top with nothing but player 1 and its guardian, who stands at
// (120, 40).
template <class T> T *guardianArena(int stage) {
  keepOnlyPlayers();
  spawnCursor = static_cast<uint32_t>(spawnList.size());
  scrollPos = 0;
  endOfMap = true;
  devilSpawned = true;
  createGuardian(stage);
  T *g = firstOf<T>();
  if (g) {
    g->x = 120;
    g->y = 40;
  }
  return g;
}

// The y at which the last redraw drew the map's top row (map row 0 at scroll 0).
int mapTop() {
  for (const DrawCall &c : drawRec.calls)
    if (c.kind == DrawCall::Kind::Picture && c.name.rfind("tile_", 0) == 0 && c.x == 0) return c.y;
  return -1000;
}

int minions() {
  int n = 0;
  forEachEntity([&](BaseMovable &e) {
    n += dynamic_cast<EnemyKnight *>(&e) || dynamic_cast<EnemySkeleton *>(&e) || dynamic_cast<EnemyWalkingGuy *>(&e) ||
         dynamic_cast<EnemyGhost *>(&e);
  });
  return n;
}

void killDevil() {
  qz::concmd("kill_devil");
  runQueue();
}

// Frames while the quake runs; each one's map offset goes to `offsets`.
int shakingFrames(std::vector<int> &offsets) {
  int n = 0;
  while (quake > 0 && n < 100) {
    drawRec.reset();
    frames(1);
    offsets.push_back(mapTop());
    ++n;
  }
  return n;
}

TEST_F(PhaseTest, DiggersLandingShakesTheMapForTenTicksThenItRests) {
  play(6);
  auto *d = guardianArena<EnemyDigger>(6);
  ASSERT_NE(d, nullptr);
  d->pose = 2;
  d->velocityY = 6;  // lands in the next tick
  drawRec.reset();
  frames(1);
  ASSERT_EQ(d->pose, 1);
  ASSERT_EQ(worldtest::countKind(kind::GroundHole), 1);
  d->removeMark = true;  // no second landing
  std::vector<int> offsets{mapTop()};
  EXPECT_EQ(1 + shakingFrames(offsets), 10);
  EXPECT_NE(std::count(offsets.begin(), offsets.end(), 0), static_cast<long>(offsets.size())) << "it shook";
  EXPECT_EQ(shake, 0);
  for (int i = 0; i < 30; ++i) {
    drawRec.reset();
    frames(1);
    ASSERT_EQ(mapTop(), 0) << "at rest, frame " << i;
  }
  EXPECT_EQ(quake, 0);
}

// "kill_devil" again during the dying ticks neither restarts the wave nor the quake.
TEST_F(PhaseTest, DarkKnightsDeathSendsTwelveMinionsAndTheMapComesToRest) {
  for (int again : {0, 1, 5, 10}) {
    SCOPED_TRACE(testing::Message() << "kill_devil again after " << again << " dying ticks");
    toTitle();
    play(8);
    auto *k = guardianArena<EnemyDarkKnight>(8);
    ASSERT_NE(k, nullptr);
    killDevil();
    frames(1);  // the play step's end asks the guardian to die
    ASSERT_TRUE(k->dying());
    ASSERT_EQ(quake, 20);
    std::vector<int> offsets;
    int dyingTicks = 0, quakeTicks = 0;
    while (inWorld(k) && dyingTicks < 40) {
      if (again > 0 && dyingTicks == again) killDevil();
      drawRec.reset();
      const bool shaking = quake > 0;
      frames(1);
      quakeTicks += shaking;
      offsets.push_back(mapTop());
      ++dyingTicks;
    }
    quakeTicks += shakingFrames(offsets);
    EXPECT_EQ(dyingTicks, 12);
    EXPECT_TRUE(devilDead);
    EXPECT_EQ(minions(), 12);
    EXPECT_EQ(quakeTicks, 20);
    EXPECT_EQ(shake, 0);
    drawRec.reset();
    frames(1);
    EXPECT_EQ(mapTop(), 0) << "the map at rest";
    EXPECT_EQ(phases::current(), "StagePlaying") << "the minions are still to be beaten";
  }
}

}  // namespace
