// The stage guardians, the ground holes and the princess: what each guardian starts with,
// when shots hurt it, how it dies (by shots and by "kill_devil"), the dark knight's dying
// wave in each of its states and its independence from repaints, the digger's holes in the
// live map, and the princess's cage and walk.

#include <algorithm>
#include <functional>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"
#include "game/monsters/spawnkinds.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"
#include "game/tatlas/tatlas.h"

namespace worldtest {
namespace {

// Shared fixture. The tests drive one global world: they reload it, create a guardian, overwrite
// its fields to force a state, then tick and read back fields, score, sounds and entity counts.
// Tests that loop over cases call loadMap({}) for each one and rely on it to clear the score,
// sound counts and devilDead left by the previous case.
struct Guardians : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    // The map keeps scrolling unless a test sets this to true. The princess's drift and the
    // digger's refusal to jump depend on it, while tests that need fixed positions turn the scroll
    // off.
    endOfMap = false;
  }
  // A power-2 shot over the middle of a guardian's normal box.
  static void shootAt(const BaseMovable &g) { ObjectBullet::create(g.x + 14, g.y + 12, 0, 0, 65, nullptr, true); }
};

// One row per guardian that can be handled through EnemyBigHag. The dark knight of stage 8 has no
// row, because firstOf<EnemyBigHag> does not find it and its death works differently.
struct Family {
  int stage;
  int hitPoints, points, fireChance, bulletType;
  // The guardian has a 9 by 8 contact box when created, and its first tick replaces it with the
  // normal 12 by 18 one. Tests that shoot therefore tick once before they fire.
  bool startsSmall;
  // Puts the guardian into a state where shots hurt it, or where they do not (null: always
  // vulnerable).
  std::function<void(EnemyBigHag &)> vulnerable, immune;
};

// The table is built once and shared. Its setters cast by reference, so a guardian of the wrong
// class throws bad_cast and fails the test instead of being skipped silently.
const std::vector<Family> &families() {
  static const std::vector<Family> f = {
      {1, 25, 2500, 8, 10, false, [](EnemyBigHag &g) { g.pose = 20; }, [](EnemyBigHag &g) { g.pose = 10; }},
      {2, 30, 5000, 8, 12, true,
       [](EnemyBigHag &g) {
         auto &v = dynamic_cast<EnemyBigVampir &>(g);
         v.mode = 2;
         // The long timer keeps the chosen mode from running out during the one tick in which the
         // shot lands. The stage 5 rows do the same.
         v.modeTimer = 100;
       },
       [](EnemyBigHag &g) {
         auto &v = dynamic_cast<EnemyBigVampir &>(g);
         v.mode = 1;
         v.modeTimer = 100;
       }},
      {3, 25, 4000, 8, 44, false, [](EnemyBigHag &) {}, nullptr},
      {4, 30, 5000, 8, 40, true,
       [](EnemyBigHag &g) {
         g.pose = 2;
         // Both values matter here: the pose alone does not describe the state, so the face is
         // fixed as well.
         dynamic_cast<EnemyDebil &>(g).face = 0;
       },
       [](EnemyBigHag &g) { g.pose = 1; }},
      {5, 50, 5000, 4, 60, true,
       [](EnemyBigHag &g) {
         g.pose = 1;
         dynamic_cast<EnemyKraken &>(g).modeTimer = 100;
       },
       [](EnemyBigHag &g) {
         g.pose = 2;
         dynamic_cast<EnemyKraken &>(g).modeTimer = 100;
       }},
      {6, 30, 10000, 12, 62, true,
       [](EnemyBigHag &g) {
         g.pose = 2;
         dynamic_cast<EnemyDigger &>(g).velocityY = -6;
       },
       [](EnemyBigHag &g) { g.pose = 1; }},
      {7, 30, 8000, 15, 26, true,
       [](EnemyBigHag &g) {
         auto &c = dynamic_cast<EnemyCyclop &>(g);
         c.mode = 2;
         c.velocityY = -7;
       },
       [](EnemyBigHag &g) {
         auto &c = dynamic_cast<EnemyCyclop &>(g);
         c.mode = 1;
         // A high jump timer holds off the jump, which would otherwise take the guardian out of
         // the state under test.
         c.jumpTimer = 100;
       }},
  };
  return f;
}

// Call this with no older guardian in the world, since it returns the first EnemyBigHag it finds
// and not necessarily the one just created. For a stage whose guardian is not an EnemyBigHag the
// result is null.
EnemyBigHag *makeFamily(int stage) {
  createGuardian(stage);
  return firstOf<EnemyBigHag>();
}

TEST_F(Guardians, EachStageHasItsGuardian) {
  for (const Family &f : families()) {
    SCOPED_TRACE(f.stage);
    loadMap({});
    EnemyBigHag *g = makeFamily(f.stage);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, kind::Guardian);
    // These are constructor values, so they have to be read before the first tick moves the
    // guardian or changes its box.
    EXPECT_EQ(g->hitPoints, f.hitPoints);
    EXPECT_EQ(g->points, f.points);
    EXPECT_EQ(g->fireChance, f.fireChance);
    EXPECT_EQ(g->guardianBulletType, f.bulletType);
    EXPECT_EQ(g->y, -60);
    EXPECT_EQ(g->shadowY, -60);
    EXPECT_EQ(g->initialisedBySubclass, f.stage != 1);
    const std::vector<int> box{g->boxWidth, g->boxHeight, g->boxOffsetX, g->boxOffsetY};
    // The order is width, height, x offset, y offset. The two possible boxes differ in all four
    // numbers, so a swap of any pair shows up.
    EXPECT_EQ(box, f.startsSmall ? std::vector<int>({9, 8, 15, 11}) : std::vector<int>({12, 18, 16, 10}));
    tick();
    EXPECT_EQ(std::vector<int>({g->boxWidth, g->boxHeight, g->boxOffsetX, g->boxOffsetY}),
              std::vector<int>({12, 18, 16, 10}))
        << "the normal box after the first contact test";
  }
  loadMap({});
  createGuardian(8);
  // Stage 8 places two entities, the knight and the princess, and the knight carries the same kind
  // as the other guardians.
  EXPECT_EQ(countKind(kind::Guardian), 1);
  EXPECT_EQ(countKind(kind::Princess), 1);
  // The stages just outside 1 to 8 must create nothing at all.
  for (int stage : {0, 9}) {
    loadMap({});
    createGuardian(stage);
    EXPECT_EQ(countEntities(), 0);
  }
}

// Even a full list never leaves a stage without its guardian (and so without an end).
TEST_F(Guardians, GuardianAndPrincessAreAlwaysPlaced) {
  // Fills the entity list before the guardians are asked for, so that placing them has to work
  // without a free ordinary slot.
  for (int i = 0; i < 60; ++i) addEntity<Dummy>(true);
  createGuardian(8);
  createGuardian(3);
  // One guardian comes from each call, the knight from stage 8 and another from stage 3. The
  // princess comes from the first call alone.
  EXPECT_EQ(countKind(kind::Guardian), 2);
  EXPECT_EQ(countKind(kind::Princess), 1);
}

TEST_F(Guardians, ShotsHurtOnlyInTheVulnerableState) {
  for (const Family &f : families()) {
    for (bool vulnerable : {true, false}) {
      // A null immune setter means there is no such state to test. Stage 3 is the row this skips.
      if (!vulnerable && !f.immune) continue;
      SCOPED_TRACE(testing::Message() << "stage " << f.stage << (vulnerable ? " vulnerable" : " immune"));
      loadMap({});
      EnemyBigHag *g = makeFamily(f.stage);
      // Guardians start at y -60, above the screen. Moving the body and its shadow together brings
      // them into view without waiting for the entry.
      g->y = 60;
      g->shadowY = 60;
      tick();  // the normal box
      (vulnerable ? f.vulnerable : f.immune)(*g);
      // Read after the state is set and just before the shot, so the comparison covers a single
      // hit. Stage 1, for example, must go from 25 to 23 in pose 20 and stay at 25 in pose 10.
      const int hp = g->hitPoints;
      shootAt(*g);
      tick();
      EXPECT_EQ(g->hitPoints, vulnerable ? hp - 2 : hp);
      if (!vulnerable && f.stage == 2) {
        EXPECT_EQ(soundCount(23), 1) << "resting, it clanks";
      }
    }
  }
}

TEST_F(Guardians, EachDiesByShotsWithItsSoundPointsAndClear) {
  for (const Family &f : families()) {
    SCOPED_TRACE(f.stage);
    loadMap({});
    EnemyBigHag *g = makeFamily(f.stage);
    g->y = 60;
    tick();
    // A second enemy that is not hit. Its disappearance shows the screen clear, and the score
    // check below shows that being cleared pays nothing.
    EnemySphere *bystander = addEntity<EnemySphere>(false, 0);
    bystander->y = 100;
    f.vulnerable(*g);
    // Two points left against a power-2 shot makes this hit exactly lethal, the boundary where hit
    // points reach zero.
    g->hitPoints = 2;
    shootAt(*g);
    tick();
    EXPECT_TRUE(devilDead);
    EXPECT_FALSE(inWorld(g));
    EXPECT_FALSE(inWorld(bystander)) << "the screen clear";
    EXPECT_EQ(score, f.points) << "only the guardian pays";
    // Stage 4 dies with sound 5 and the others with sound 26. Checking both numbers also catches a
    // guardian that plays its own sound and the common one together.
    EXPECT_EQ(soundCount(f.stage == 4 ? 5 : 26), 1);
    EXPECT_EQ(soundCount(f.stage == 4 ? 26 : 5), 0);
    EXPECT_GE(countKind(kind::Explosion), 8);
  }
}

TEST_F(Guardians, KillDevilKillsEveryGuardianWithoutPoints) {
  for (const Family &f : families()) {
    SCOPED_TRACE(f.stage);
    loadMap({});
    EnemyBigHag *g = makeFamily(f.stage);
    g->y = 50;
    tick(3);
    // For these guardians the call sets devilDead and empties the hit points at once, but the
    // entity stays listed until the next tick removes it. The dark knight instead finishes its
    // dying wave first.
    killGuardians();
    EXPECT_TRUE(devilDead);
    EXPECT_EQ(g->hitPoints, 0);
    tick();
    EXPECT_FALSE(inWorld(g));
    EXPECT_EQ(score, 0);
  }
}

// Contact counts as a hit: an invisible player resting on a guardian wears it down by the
// power of the last shot that hit it, in any pose.
TEST_F(Guardians, InvisiblePlayerRestingOnAGuardianDamagesIt) {
  EnemyBigHag *g = makeFamily(1);
  g->y = 60;
  g->pose = 10;
  ObjectPlayer *p = ObjectPlayer::create(1);
  ASSERT_TRUE(p->takePowerup(2));
  // Lets the guardian take its normal box before the damage and hit points are set up.
  tick();
  // Stands in for an earlier shot of power 3. Contact reuses this stored value, so three ticks of
  // touching must cost 3 * 3 = 9 hit points.
  g->damage = 3;
  g->velocityX = 0;
  const int hp = g->hitPoints;
  for (int t = 0; t < 3; ++t) {
    // The player is put back on the guardian before each tick because the guardian may move. One
    // missed contact would leave the loss at 6 instead of 9.
    p->x = g->x + 16;
    p->y = g->y + 16;
    tick();
  }
  EXPECT_EQ(g->hitPoints, hp - 9);
  EXPECT_EQ(p->kind, kind::Player) << "the invisible player lives";
}

TEST_F(Guardians, GuardiansAimFastAndIgnoreTheTimeStop) {
  struct Case {
    int stage, dx;  // where the bullet starts, from the guardian's x
  };
  for (Case c : {Case{1, 0}, Case{3, 12}, Case{7, 12}}) {
    SCOPED_TRACE(c.stage);
    loadMap({});
    TimeStop = 40;
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = 160;
    p->y = 160;
    // Keeps the player alive as a target during the long wait for a shot.
    cheatInvul = true;
    EnemyBigHag *g = makeFamily(c.stage);
    g->y = 40;
    // The stage 1 guardian fires in pose 20 only, so it is started there. The other two cases need
    // no such help.
    if (c.stage == 1) g->pose = 20;
    const int x0 = g->x, y0 = g->y;
    ObjectBullet *found = nullptr;
    for (int t = 0; t < 400 && !found; ++t) {
      // The position is taken before the tick because the guardian may both fire and move within
      // it, and the bullet must be compared with where it was fired from.
      const int gx = g->x, gy = g->y;
      tick();
      forEachEntity([&](BaseMovable &e) {
        auto *b = dynamic_cast<ObjectBullet *>(&e);
        // The age limit picks a bullet fired in this tick. An older one would already have
        // travelled too far for its start to be worked out.
        if (!found && b && b->bulletType == g->guardianBulletType && b->age <= 1) {
          found = b;
          // It starts where the guardian stood when it fired, one velocity step on at most.
          const int bx = b->x / 16 - (b->age ? b->velocityX / 16 : 0);
          // Bullet positions and velocities are in sixteenths of a pixel. With a velocity of 80, a
          // bullet of age 1 has moved 80 / 16 = 5 pixels, which are taken off again before the
          // comparison.
          EXPECT_NEAR(bx, gx + c.dx, 2);
          EXPECT_NEAR(b->y / 16, gy + 10, 12);
        }
      });
    }
    ASSERT_NE(found, nullptr);
    // Speed here is the sum of both components, not the length of the vector. A total of 120 is
    // 7.5 pixels a tick along an axis, and the 2 units below it leave room for rounding the
    // components.
    const int speed = std::abs(found->velocityX) + std::abs(found->velocityY);
    EXPECT_LE(speed, 120);
    EXPECT_GE(speed, 118);
    EXPECT_TRUE(g->x != x0 || g->y != y0) << "it moves during the time stop";
  }
}

// Every value a guardian's constructor draws, in order, all from the placement generator.
TEST_F(Guardians, ConstructorsDrawTheirStartValuesInOrder) {
  using Draws = std::vector<int>;
  struct Case {
    int stage;
    // The range of each draw, in the order the constructor makes them. A wrong order gives wrong
    // values even if the number of draws is right.
    std::vector<int> moduli;
    std::function<void(BaseMovable &, const Draws &)> check;
  };
  // Turns a draw from 0 to 511 into a direction: 0 to 255 gives plus speed, 256 to 511 gives minus
  // speed. A draw of 300 with speed 3 gives 300 / 256 = 1, so -3.
  auto dir = [](int draw, int speed) { return draw / 256 ? -speed : speed; };
  const Case cases[] = {
      {1, {264, 512},
       [&](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] + 8);
         EXPECT_EQ(dynamic_cast<EnemyBigHag &>(e).velocityX, dir(d[1], 3));
       }},
      {2, {240, 512, 30},
       [&](BaseMovable &e, const Draws &d) {
         auto &g = dynamic_cast<EnemyBigVampir &>(e);
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(g.velocityX, dir(d[1], 2));
         // A draw from 0 to 29 gives a first mode of 20 to 49 ticks.
         EXPECT_EQ(g.modeTimer, d[2] + 20);
       }},
      {3, {100, 200, 512},
       [&](BaseMovable &e, const Draws &d) {
         auto &g = dynamic_cast<EnemyEvilOne &>(e);
         EXPECT_EQ(e.x, d[0] + 86);
         // The second draw is an even choice between right and left: below 100 of 200 the target
         // lies 16 pixels to the right, otherwise 16 to the left.
         EXPECT_EQ(g.targetX, d[1] < 100 ? e.x + 16 : e.x - 16);
         EXPECT_EQ(g.targetStep, dir(d[2], 3));
       }},
      {4, {240, 512}, [&](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(dynamic_cast<EnemyBigHag &>(e).velocityX, dir(d[1], 2));
       }},
      {5, {240, 512, 30},
       [&](BaseMovable &e, const Draws &d) {
         auto &g = dynamic_cast<EnemyKraken &>(e);
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(g.velocityX, dir(d[1], 4));
         EXPECT_EQ(g.modeTimer, d[2] + 30);
       }},
      {6, {240, 512}, [&](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(dynamic_cast<EnemyBigHag &>(e).velocityX, dir(d[1], 2));
       }},
      {7, {240, 512, 30},
       [&](BaseMovable &e, const Draws &d) {
         auto &g = dynamic_cast<EnemyCyclop &>(e);
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(g.velocityX, dir(d[1], 3));
         EXPECT_EQ(g.jumpTimer, d[2] + 20);
       }},
      // The knight; the princess after it draws nothing.
      {8, {256, 512}, [&](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(dynamic_cast<EnemyDarkKnight &>(e).velocityX, dir(d[1], 2));
       }},
  };
  for (const Case &c : cases) {
    for (uint64_t seed : {3u, 8u, 21u}) {
      SCOPED_TRACE(testing::Message() << "stage " << c.stage << " seed " << seed);
      loadMap({});
      // Seeding comes after loadMap, so whatever loading does to the generator cannot shift the
      // guardian's draws.
      rndPlaceGen.seed(seed, 42);
      // A copy predicts the draws while the real generator stays untouched. After creation both
      // must have reached the same state, which catches an extra or missing draw even if the
      // checked fields happen to match.
      qz::Pcg32 expect = rndPlaceGen;
      const qz::Pcg32 actBefore = rndActGen;
      const Draws draws = drawsOf(expect, c.moduli);
      createGuardian(c.stage);
      BaseMovable *g = firstOf<EnemyBigHag>();
      // The knight is not an EnemyBigHag, so stage 8 needs this second search.
      if (!g) g = firstOf<EnemyDarkKnight>();
      ASSERT_NE(g, nullptr);
      c.check(*g, draws);
      EXPECT_EQ(rndPlaceGen.state, expect.state) << "number of placement draws";
      // The generator used during play must not move, or creating a guardian would change later
      // random behaviour.
      EXPECT_EQ(rndActGen.state, actBefore.state);
    }
  }
}

// The movement each guardian is known by, checked tick by tick with the map at its top.
TEST_F(Guardians, EachGuardianMovesInItsPattern) {
  struct Case {
    int stage;
    const char *pattern;
    // Called before each tick with the guardian and the tick's number; returns a failure text
    // or an empty string.
    std::function<std::string(EnemyBigHag &, int)> check;
  };
  // The checks capture these by reference and share them between cases. Each check sets its own
  // values at tick 0 or ignores stale ones there, so a new case must do the same.
  int y0 = 0, x0 = 0;
  int lastMode = 0, lastPose = 0;
  const Case cases[] = {
      {1, "bobs within 8 pixels without drifting",
       [&](EnemyBigHag &g, int t) {
         if (t == 0) y0 = g.y;
         // Up for the ages 0 to 7 of each 16 (its first think is at age 1), down for 8 to 15.
         return g.y >= y0 - 1 && g.y <= y0 + 7 ? "" : "y " + std::to_string(g.y);
       }},
      {2, "changes mode only when its age is 7 past a multiple of 16",
       [&](EnemyBigHag &g, int t) {
         auto &v = dynamic_cast<EnemyBigVampir &>(g);
         std::string err;
         // The check runs between ticks, so a change is noticed with the age at which it was made,
         // such as 7, 23 or 39. Tick 0 is left out because lastMode still belongs to an earlier
         // run.
         if (t > 0 && v.mode != lastMode && g.age % 16 != 7) err = "mode change at age " + std::to_string(g.age);
         lastMode = v.mode;
         return err;
       }},
      {5, "surfaces and dives for 30 to 59 ticks at a time",
       [&](EnemyBigHag &g, int t) {
         auto &k = dynamic_cast<EnemyKraken &>(g);
         std::string err;
         // A changed pose means the timer has just been reloaded, so its value now is the full
         // length of the new phase.
         if (t > 0 && g.pose != lastPose && (k.modeTimer < 30 || k.modeTimer > 59))
           err = "timer " + std::to_string(k.modeTimer);
         lastPose = g.pose;
         return err;
       }},
      {7, "walks a diamond back to where it started every 16 ticks",
       [&](EnemyBigHag &g, int t) {
         auto &c = dynamic_cast<EnemyCyclop &>(g);
         c.jumpTimer = 100;  // no jumps here
         if (t == 0) {
           x0 = g.x;
           y0 = g.y;
         }
         if (t % 16 == 0 && (g.x != x0 || g.y != y0))
           return "at " + std::to_string(g.x) + "," + std::to_string(g.y) + " after " + std::to_string(t);
         return std::string();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    loadMap({});
    endOfMap = true;
    EnemyBigHag *g = makeFamily(c.stage);
    g->x = 120;
    g->y = 40;
    // Starts the 16-tick diamond at the same point as the test's own tick count, so that multiples
    // of 16 fall where the path closes.
    if (c.stage == 7) g->age = 0;
    for (int t = 0; t < 600; ++t) {
      const std::string err = c.check(*g, t);
      ASSERT_EQ(err, "") << "tick " << t;
      tick();
      if (c.stage == 7) g->x = std::clamp(g->x, 0, 400);
    }
  }
}

// Each guardian fires only in its attacking state.
TEST_F(Guardians, GuardiansFireOnlyInTheirAttackingState) {
  struct Case {
    int stage;
    // Reads the state without changing it. The loop calls it before each tick.
    std::function<bool(const EnemyBigHag &)> attacking;
  };
  const Case cases[] = {
      {1, [](const EnemyBigHag &g) { return g.pose == 20; }},
      {2, [](const EnemyBigHag &g) { return dynamic_cast<const EnemyBigVampir &>(g).mode == 2; }},
      {5, [](const EnemyBigHag &g) { return g.pose == 1; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stage);
    loadMap({});
    endOfMap = true;
    cheatInvul = true;
    ObjectPlayer *p = ObjectPlayer::create(1);
    EnemyBigHag *g = makeFamily(c.stage);
    g->y = 40;
    int aimed = 0, fans = 0, attackingTicks = 0, quietTicks = 0;
    for (int t = 0; t < 3000; ++t) {
      // Pins the player so that it remains a fixed target below the guardian for the whole run.
      p->x = 150;
      p->y = 150;
      // Sampled before the tick, because the guardian can fire and leave its attacking state in
      // the same tick.
      const bool attacking = c.attacking(*g);
      (attacking ? attackingTicks : quietTicks) += 1;
      // Remembers the entities present before the tick. A matching bullet outside this set counts
      // as fired during the tick.
      std::set<const BaseMovable *> before;
      forEachEntity([&](BaseMovable &e) { before.insert(&e); });
      tick();
      int fresh = 0;
      forEachEntity([&](BaseMovable &e) {
        auto *b = dynamic_cast<ObjectBullet *>(&e);
        if (b && b->bulletType == g->guardianBulletType && !before.contains(b)) ++fresh;
      });
      // Five new bullets in one tick are a fan, and any smaller number counts as aimed fire. The
      // fan is excused from the attacking check because it belongs to the take-off.
      if (fresh == 5) {
        ++fans;  // the stage-2 guardian's fan as it takes off
        EXPECT_EQ(c.stage, 2);
      } else if (fresh > 0) {
        ++aimed;
        EXPECT_TRUE(attacking) << "tick " << t;
      }
      g->y = std::min(g->y, 100);
    }
    // These minimums make sure the run saw plenty of shots and both kinds of state. Without them a
    // guardian that never fired would pass.
    EXPECT_GT(aimed, 10);
    EXPECT_GT(attackingTicks, 100);
    EXPECT_GT(quietTicks, 100);
    EXPECT_EQ(fans > 0, c.stage == 2);
    if (c.stage == 2) {
      EXPECT_EQ(soundCount(9), fans) << "a column change and its fan go together";
    }
  }
}

// What each guardian draws, in order: the shadows go where they go even when the picture
// then covers them.
TEST_F(Guardians, GuardiansDrawTheirPicturesAndShadows) {
  detail::atlasResetForTests();
  const uint32_t px = kWhite;
  // Registers one-pixel images under the names the guardians ask for, so the recorded calls carry
  // names that can be compared.
  for (uint32_t i = 0; i < 40; ++i) {
    addAtlasImageIndexed("devil_", i, std::span(&px, 1), 1, 1);
    addAtlasImageIndexed("shadow_", i, std::span(&px, 1), 1, 1);
  }
  struct Case {
    int stage;
    std::function<void(EnemyBigHag &)> set;
    std::vector<std::string> drawn;  // with the guardian at (100, 50), shadow y 70, age 0
  };
  // The lists are compared in drawing order. Stage 2 draws its shadow after the body, the reverse
  // of stages 1, 3, 6 and 7, and stages 4 and 5 show none in these states. For stage 6 the shadow
  // is 4 pixels to the right, and for stage 3 it is at 64 although shadowY is 70.
  const Case cases[] = {
      {1, [](EnemyBigHag &g) { g.pose = 10; }, {"shadow_0@100,70", "devil_0@100,50"}},
      {1, [](EnemyBigHag &g) { g.pose = 20; }, {"shadow_0@100,70", "devil_16@100,50"}},
      {2, [](EnemyBigHag &) {}, {"devil_5@100,50", "shadow_0@100,70"}},
      {2, [](EnemyBigHag &g) { dynamic_cast<EnemyBigVampir &>(g).mode = 2; }, {"devil_3@100,50", "shadow_0@100,70"}},
      {3, [](EnemyBigHag &) {}, {"shadow_0@100,64", "devil_1@100,50"}},
      {4, [](EnemyBigHag &) {}, {"devil_13@100,50"}},
      {4, [](EnemyBigHag &g) { g.pose = 2, dynamic_cast<EnemyDebil &>(g).face = 2; }, {"devil_21@100,50"}},
      {5, [](EnemyBigHag &g) { g.velocityX = -4; }, {"devil_18@100,50"}},
      {5, [](EnemyBigHag &g) { g.pose = 2; }, {"devil_15@100,50"}},
      {6, [](EnemyBigHag &) {}, {"devil_8@100,50"}},
      {6, [](EnemyBigHag &g) { g.pose = 2; }, {"shadow_1@104,70", "devil_22@100,50"}},
      {7, [](EnemyBigHag &) {}, {"shadow_0@100,70", "devil_2@100,50"}},
      {7, [](EnemyBigHag &g) { dynamic_cast<EnemyCyclop &>(g).mode = 2; }, {"shadow_0@100,70", "devil_17@100,50"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stage);
    loadMap({});
    EnemyBigHag *g = makeFamily(c.stage);
    // The fields are set without a tick before drawing, so the age stays 0 and the animation
    // picture is predictable.
    g->x = 100;
    g->y = 50;
    g->shadowY = 70;
    c.set(*g);
    drawRec.reset();
    g->draw();
    std::vector<std::string> drawn;
    for (const DrawCall &d : drawRec.calls)
      if (d.kind == DrawCall::Kind::Picture) drawn.push_back(d.name + "@" + std::to_string(d.x) + "," + std::to_string(d.y));
    EXPECT_EQ(drawn, c.drawn);
  }
  // Removes the test images so that later tests do not find them in the shared atlas.
  detail::atlasResetForTests();
}

// ---------------------------------------------------------------- the dark knight

EnemyDarkKnight *makeKnight() {
  // This also places the princess, so entity counts in the knight's tests include her.
  createGuardian(8);
  return firstOf<EnemyDarkKnight>();
}

TEST_F(Guardians, DarkKnightKilledInEachStateSendsTwelveMinionsThenEnds) {
  struct Case {
    const char *name;
    std::function<void(EnemyDarkKnight &)> set;
  };
  // The rows leave different values in counter and blink on purpose. Dying needs the counter for
  // its own countdown, so leftovers from an earlier state must not shorten or lengthen the wave.
  const Case cases[] = {
      {"walking", [](EnemyDarkKnight &k) { k.state = 1; }},
      {"walking after a summon", [](EnemyDarkKnight &k) { k.state = 1, k.counter = 10; }},
      {"summoning", [](EnemyDarkKnight &k) { k.state = 2; }},
      {"vanishing", [](EnemyDarkKnight &k) { k.state = 3, k.blink = 30, k.counter = 2; }},
      {"gone", [](EnemyDarkKnight &k) { k.state = 1, k.blink = 20, k.counter = 4; }},
      {"coming back", [](EnemyDarkKnight &k) { k.state = 4, k.counter = 3; }},
      {"standing", [](EnemyDarkKnight &k) { k.state = 5; }},
  };
  for (const Case &c : cases) {
    // The same death is run with no drawing and with three repaints per tick. Both must take the
    // same 12 ticks.
    for (int redraws : {0, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << redraws << " redraws");
      loadMap({});
      EnemyDarkKnight *k = makeKnight();
      k->y = 40;
      tick(5);
      c.set(*k);
      killGuardians();
      killGuardians();  // a second request changes nothing
      EXPECT_TRUE(k->dying());
      // Unlike the other guardians, the knight holds devilDead back until its wave is over, so the
      // stage cannot end while minions are still being sent.
      EXPECT_FALSE(devilDead);
      int ticks = 0;
      // The limit of 40 ends the loop with a failed count if the knight never leaves.
      while (inWorld(k) && ticks < 40) {
        for (int r = 0; r < redraws; ++r) drawEntities();
        tick();
        ++ticks;
        if (inWorld(k)) {
          EXPECT_FALSE(devilDead);
        }
      }
      EXPECT_EQ(ticks, 12);
      EXPECT_TRUE(devilDead);
      EXPECT_EQ(soundCount(19), 1);
      EXPECT_EQ(soundCount(26), 0) << "the knight's end has its own sound";
      int minions = 0;
      std::set<std::string> kinds;
      forEachEntity([&](BaseMovable &e) {
        // Counts just the four minion classes, so the princess and any vampires summoned earlier
        // do not disturb the total. The minions are counted after the knight has gone, so its end
        // must leave them in place.
        if (!dynamic_cast<EnemyKnight *>(&e) && !dynamic_cast<EnemySkeleton *>(&e) &&
            !dynamic_cast<EnemyWalkingGuy *>(&e) && !dynamic_cast<EnemyGhost *>(&e))
          return;
        ++minions;
        EXPECT_GE(e.fireChance, 80);
        EXPECT_LE(e.fireChance, 89);
        kinds.insert(typeid(e).name());
      });
      EXPECT_EQ(minions, 12);
      // The kinds are chosen at random, so the test asks for a mixture of at least two and not for
      // an exact split.
      EXPECT_GE(kinds.size(), 2u);
    }
  }
}

TEST_F(Guardians, DarkKnightShotDownDiesLikeByTheCheatAndPays) {
  EnemyDarkKnight *k = makeKnight();
  k->y = 50;
  tick();
  // State 5 is one of the two in which shots hurt the knight. With 2 hit points left, the next
  // power-2 shot starts the dying.
  k->state = 5;
  k->hitPoints = 2;
  shootAt(*k);
  tick();
  ASSERT_TRUE(k->dying());
  // The countdown stands at its full 12 after the tick of the hit, so the wave begins on the
  // following tick and the loop below counts 12.
  EXPECT_EQ(k->counter, 12);
  EXPECT_EQ(quake, 20);
  int ticks = 0;
  while (inWorld(k) && ticks < 40) {
    tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 12);
  EXPECT_TRUE(devilDead);
  EXPECT_EQ(score, 20000);
}

TEST_F(Guardians, DarkKnightIsHurtOnlyWhileSummoningOrStanding) {
  struct Case {
    int state;
    bool hurt;
  };
  for (Case c : {Case{1, false}, Case{2, true}, Case{3, false}, Case{4, false}, Case{5, true}}) {
    SCOPED_TRACE(c.state);
    loadMap({});
    EnemyDarkKnight *k = makeKnight();
    k->y = 50;
    k->state = static_cast<uint8_t>(c.state);
    k->counter = 3;
    shootAt(*k);
    tick();
    // The knight starts with 40 hit points, so a power-2 shot leaves 38 where it counts.
    EXPECT_EQ(k->hitPoints, c.hurt ? 38 : 40);
    if (c.state == 1) {
      EXPECT_EQ(soundCount(23), 1) << "walking, it clanks";
    }
  }
}

TEST_F(Guardians, DarkKnightSummonsVampiresBesideIt) {
  EnemyDarkKnight *k = makeKnight();
  k->x = 120;
  k->y = 40;
  k->state = 2;
  // An even age summons and an odd one does not. think() is called directly so that the age is
  // exactly the one set here and nothing else acts.
  k->age = 2;
  k->think();
  EnemyVampir1 *v = firstOf<EnemyVampir1>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::vector<int>({v->x, v->y, v->fireChance, v->formation}), std::vector<int>({k->x + 12, k->y + 16, 50, 0}));
  // The marked vampire is removed by the next tick, so the second search can only find a new one.
  // That tick also runs the knight, which is why state and age are set again afterwards.
  v->removeMark = true;
  tick();
  k->state = 2;
  k->age = 3;
  k->think();
  EXPECT_EQ(firstOf<EnemyVampir1>(), nullptr) << "only on every second tick";
}

// Drawing only shows what the last think chose: any number of repaints leaves the game as it
// was.
TEST_F(Guardians, DarkKnightIgnoresRepaints) {
  // Plays 600 ticks from a fresh map with the given number of repaints before each tick, and
  // records the knight after each one. Comparing runs works only because loadMap gives each of
  // them the same start, random numbers included.
  auto run = [&](int redraws) {
    loadMap({});
    EnemyDarkKnight *k = makeKnight();
    k->y = 40;
    std::vector<std::vector<int>> trace;
    for (int t = 0; t < 600; ++t) {
      for (int r = 0; r < redraws; ++r) drawEntities();
      tick();
      if (!inWorld(k)) break;
      // The entity count is recorded too, so a repaint that spawned something would show even if
      // the knight's own fields agreed. The state is the third entry, which the check at the end
      // reads as row[2].
      trace.push_back({k->x, k->y, k->state, k->counter, k->blink, k->picture, countEntities()});
    }
    return trace;
  };
  const auto plain = run(0);
  EXPECT_EQ(plain.size(), 600u);
  EXPECT_EQ(run(1), plain);
  EXPECT_EQ(run(4), plain);
  // Each state is visited in the run.
  std::set<int> states;
  for (const auto &row : plain) states.insert(row[2]);
  // Without this the comparison could pass while never reaching some state in which drawing might
  // matter.
  EXPECT_EQ(states, (std::set<int>{1, 2, 3, 4, 5}));
}

// ---------------------------------------------------------------- holes and the digger

TEST_F(Guardians, GroundHoleDigsAColumnAndClosesItToFloor) {
  // A column of solid scenery under the digger.
  for (int row = 0; row < 20; ++row) setTile(0x0E, row, 10);
  // With no scroll offset, a screen position divided by 16 is directly a map row or column, and
  // endOfMap keeps it that way.
  scrollPos = 0;
  endOfMap = true;
  EnemyDigger *d = dynamic_cast<EnemyDigger *>(makeFamily(6));
  d->x = 146;  // the hole goes to x ((146 + 8) / 16) * 16 + 16 = 160, column 10
  d->y = 52;   // and y 100: rows 6 to 13
  auto *hole = addEntity<EnemyGroundHole>(false, *d);
  // Removed only after the hole has taken its position from it, so the digger cannot open more
  // holes during the test.
  d->removeMark = true;
  ASSERT_EQ(hole->x, 160);
  ASSERT_EQ(hole->y, 100);
  bool sawOpen = false;
  for (int t = 0; t < 2000 && inWorld(hole); ++t) {
    tick();
    if (inWorld(hole) && hole->state == 3 && !sawOpen) {
      sawOpen = true;
      std::vector<int> column;
      for (int row = 6; row <= 12; ++row) column.push_back(getTile(row, 10));
      // The open hole covers seven rows from row 6, numbered down from 12 to 6. Its box is 7 * 16
      // = 112 pixels high to match.
      EXPECT_EQ(column, (std::vector<int>{12, 11, 10, 9, 8, 7, 6}));
      EXPECT_EQ(hole->boxHeight, 112);
    }
  }
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(inWorld(hole));
  // Closing covers eight rows, one more than the open check looked at. Each must end as one of the
  // tiles 1 to 5, while rows 5 and 14 keep the original scenery.
  for (int row = 6; row <= 13; ++row) {
    EXPECT_GE(getTile(row, 10), 1) << "row " << row;
    EXPECT_LE(getTile(row, 10), 5) << "row " << row;
  }
  EXPECT_EQ(getTile(5, 10), 0x0E);
  EXPECT_EQ(getTile(14, 10), 0x0E);
  for (int col : {9, 11}) EXPECT_EQ(getTile(10, col), 0) << "only its own column";
}

TEST_F(Guardians, GroundHoleKillsEvenABlinkingPlayer) {
  EnemyDigger *d = dynamic_cast<EnemyDigger *>(makeFamily(6));
  d->x = 146;
  d->y = 52;
  addEntity<EnemyGroundHole>(false, *d);
  // With the digger gone, the hole is what kills the player.
  d->removeMark = true;
  ObjectPlayer *p = ObjectPlayer::create(1);
  // Blinking is set by hand with 60 ticks left, so it cannot simply run out before the contact.
  p->kind = kind::PlayerBlinking;
  p->stateTimer = 60;
  p->x = 158;
  p->y = 100;
  tick();
  EXPECT_EQ(p->kind, kind::PlayerDead);
  EXPECT_EQ(p->lives, 4);
}

TEST_F(Guardians, DiggerJumpsOnlyAtTheMapsEndAndNeverIntoAnOpenHole) {
  EnemyDigger *d = dynamic_cast<EnemyDigger *>(makeFamily(6));
  d->y = 40;
  // The map is still scrolling here, so the digger must stay in pose 1 for the whole time.
  for (int t = 0; t < 400; ++t) {
    tick();
    ASSERT_EQ(d->pose, 1) << "the map still scrolls";
  }
  scrollPos = 0;
  endOfMap = true;
  int holesMade = 0;
  for (int t = 0; t < 3000; ++t) {
    const int before = countKind(kind::GroundHole);
    tick();
    // A rise in the count marks a new hole. One that opens in the tick another closes leaves the
    // count level and is missed, so holesMade is a lower bound and the sound check below uses at
    // least.
    if (countKind(kind::GroundHole) > before) {
      ++holesMade;
      EXPECT_EQ(quake, 10);
      EXPECT_EQ(d->age % 2, 0);
    }
    std::vector<int> xs;
    forEachEntity([&](BaseMovable &e) {
      if (e.kind == kind::GroundHole) xs.push_back(e.x);
    });
    std::sort(xs.begin(), xs.end());
    // After sorting, equal positions are neighbours, so adjacent_find reports any two holes
    // sharing an x.
    ASSERT_EQ(std::adjacent_find(xs.begin(), xs.end()), xs.end()) << "two holes in one column";
  }
  EXPECT_GT(holesMade, 2);
  EXPECT_GE(soundCount(24), holesMade);
}

// ---------------------------------------------------------------- the princess

TEST_F(Guardians, PrincessCageOpensAndSheWaitsForThePlayers) {
  scrollPos = 0;
  endOfMap = true;
  auto *pr = addEntity<EnemyPrincess>(true);
  ObjectPlayer *p = ObjectPlayer::create(1);
  // A player in this state holds the princess back later on, when she has finished her walk.
  p->kind = kind::PlayerBesidePrincess;
  tick(20);
  EXPECT_EQ(pr->state, 1);
  EXPECT_EQ(pr->y, -56) << "the map has stopped";
  // Starts the opening of the cage by hand. The 20 ticks before it show that she does not begin on
  // her own.
  pr->state = 5;
  tick(8);
  // After 8 ticks the cage's lower row has its first opening tiles. The full opening takes 8 + 24
  // = 32 ticks.
  EXPECT_EQ(std::vector<int>({getTile(3, 8), getTile(3, 9), getTile(3, 10)}), std::vector<int>({0x80, 0x81, 0x82}));
  tick(24);
  EXPECT_EQ(pr->state, 2);
  // She appears at column 144 / 16 = 9 and row 32 / 16 = 2, the middle of the opened cage.
  EXPECT_EQ(std::vector<int>({pr->x, pr->y}), std::vector<int>({144, 32}));
  for (int row : {2, 3})
    EXPECT_EQ(std::vector<int>({getTile(row, 8), getTile(row, 9), getTile(row, 10)}), std::vector<int>({12, 0x83, 13}));
  tick(48);
  // She walks down one pixel a tick, 32 + 48 = 80, and the next tick turns the walk into waiting.
  EXPECT_EQ(pr->y, 80);
  tick();
  EXPECT_EQ(pr->state, 3);
  tick(10);
  EXPECT_EQ(pr->state, 3) << "a player still walks beside her";
  // Once the player has finished its own walk, one tick is enough for her to go on, and the sound
  // plays once.
  p->kind = kind::PlayerEndDone;
  tick();
  EXPECT_EQ(pr->state, 4);
  EXPECT_EQ(soundCount(33), 1);
}

TEST_F(Guardians, PrincessDriftsWithTheMapAndShowsOnlyOnScreen) {
  auto *pr = addEntity<EnemyPrincess>(true);
  drawRec.reset();
  pr->draw();
  EXPECT_TRUE(drawRec.calls.empty());
  tick(70);
  // She moves with the scrolling map at half a pixel a tick, so 70 ticks bring her 35 pixels down,
  // from -56 to -21.
  EXPECT_EQ(pr->y, -56 + 35);
}

// ---------------------------------------------------------------- the dark knight's dying picture

// Shot down while summoning or standing, or ended by "kill_devil" while walking, the knight
// shows the picture of that state for all of its dying ticks.
TEST_F(Guardians, DarkKnightDyingKeepsThePictureOfItsState) {
  detail::atlasResetForTests();
  const uint32_t px = kWhite;
  for (uint32_t i = 0; i < 32; ++i) addAtlasImageIndexed("devil_", i, std::span(&px, 1), 1, 1);
  struct Case {
    int state;
    bool shot;  // else "kill_devil"
  };
  // The shot cases use the two states in which shots hurt the knight. Walking is immune, so that
  // case needs the command.
  for (Case c : {Case{2, true}, Case{5, true}, Case{1, false}}) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << (c.shot ? " shot" : " kill_devil"));
    loadMap({});
    EnemyDarkKnight *k = makeKnight();
    k->y = 40;
    // Ticks until one passes in the state without leaving it: the picture is then the state's.
    for (int t = 0; t < 50 && !(t > 0 && k->state == c.state && k->counter == 0 && k->blink == 0); ++t) {
      // The state is forced again on each pass because think() may leave it at once. Clearing the
      // counter and blink lets the loop condition tell an undisturbed tick from one that began a
      // change.
      k->state = static_cast<uint8_t>(c.state);
      k->counter = k->blink = 0;
      tick();
    }
    ASSERT_EQ(k->state, c.state);
    // Taken from the last think before death, as the reference for the dying ticks.
    const int picture = k->picture;
    // States 2 and 5 share picture 7 and walking uses another, so the cases can tell a kept
    // picture from a fixed dying one.
    ASSERT_EQ(picture == 7, c.state != 1) << picture;
    if (c.shot) {
      k->hitPoints = 2;
      shootAt(*k);
      tick();
    } else {
      killGuardians();
    }
    ASSERT_TRUE(k->dying());
    // Each of the 12 dying ticks is drawn before it is played, so the picture is checked from the
    // first moment of dying until the knight is gone.
    for (int t = 0; t < 12 && inWorld(k); ++t) {
      drawRec.reset();
      k->draw();
      std::vector<std::string> drawn;
      for (const DrawCall &d : drawRec.calls)
        if (d.kind == DrawCall::Kind::Picture) drawn.push_back(d.name);
      EXPECT_EQ(drawn, std::vector<std::string>{"devil_" + std::to_string(picture)}) << "dying tick " << t;
      tick();
    }
    EXPECT_FALSE(inWorld(k));
  }
  detail::atlasResetForTests();
}

}  // namespace
}  // namespace worldtest
