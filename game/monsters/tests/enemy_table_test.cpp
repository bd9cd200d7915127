// Every spawn kind in one table: where its path takes it from a fixed seed, the bullet it fires
// and whether a player's shot can destroy that bullet, how many shots it takes and what it
// pays, how it leaves the screen, and what a time stop does to it.
//
// Each test seeds the placement generator with (seed, 42) and the behaviour generator with
// (seed, 666), as a stage start with "predictable_spawn" does. The first placement draws of
// those seeds, worked out from the generator's definition, are:
//   seed 1: rndPlace(272) 88, rndPlace(512) 392 (so the right-hand start), rndPlace(304) 216,
//           rndPlace(84) 32, then rndPlace(100) 35 and rndPlace(20) 11 (the hag),
//           rndPlace(288) 8, then rndPlace(2) 1 (the skeleton), rndPlace(120) 75,
//           rndPlace(60) 31 (the chaos), rndPlace(40) 35 (the walking guy), rndPlace(30) 15
//           (the ghost), rndPlace(200) 96 and rndPlace(32) 3 (the pick-ups);
//           behaviour: rndAct(40) 27 then rndAct(288) 124;
//   seed 2: rndPlace(272) 207; behaviour: rndAct(3) 2.

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "game/monsters/enemies.h"
#include "game/monsters/enemies_shared.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

struct Pos {
  int tick, x, y;
};

// A row of the table. `inside` is where the kind stays alive when it is not hit and time
// runs; past it the kind leaves quietly.
struct Row {
  const char *name;
  int type;  // spawn number; 0 for the small guy a walking guy splits into
  int seed;
  std::vector<Pos> path;  // power 0 with one player at (150, 150)
  int exitTick;           // tick it leaves on with power 60 and no player; -1 not worked out
  std::function<bool(int, int)> inside;
  int bulletLo, bulletHi;  // types it fires; lo > hi: it never fires
  bool bulletShootable;
  int hits;  // power-1 shots it takes; 0: shots never destroy it
  int points;
  bool freezes;           // stands still while the time stop runs
  bool firesInTimeStop;   // still fires while it runs
  bool staysBelowBottom;  // at y 190 while it runs, it stays
};

bool aboveBottom(int, int y) { return y < 185; }
bool upTo184(int, int y) { return y <= 184; }

const std::vector<Row> &table() {
  static const std::vector<Row> rows{
      // x 88 + 16. y + 1 while (age / 32) is even: ages 1..31 fall, 32..63 fire, 64.. fall again,
      // so y is -15 + 9 at tick 9, -15 + 31 from tick 31 to 63, and 16 + 7 at tick 70. It
      // reaches 185 (200 falling ticks: 31 + 5 x 32 + 9) at age 384 + 8 = 392.
      {"sphere", spawn::Sphere, 1, {{9, 104, -6}, {40, 104, 16}, {70, 104, 23}}, 392, aboveBottom, 61, 61, false, 1, 75,
       true, false, true},
      // Right-hand start: x 288, velocity -2. y + 1 on ages with age % 16 < 10, else - 1:
      // ages 1..16 give +10 - 6, so 16 ticks move (-32, +4).
      {"cloud", spawn::Cloud, 1, {{16, 256, -11}, {32, 224, -7}}, -1,
       [](int x, int y) { return (17 < x && x < 287) ? y <= 288 : y <= 80; }, 1, 0, false, 1, 125, true, false, true},
      // Right-hand start: x 304, velocity -15 growing by 1 a tick, y + 4: after t ticks
      // x = 304 - 15t + t(t - 1) / 2, so 199 at 10, back at 304 at 31 and out at 320 on 32.
      {"vampir", spawn::Vampir, 1, {{10, 199, 25}, {31, 304, 109}}, 32, [](int x, int) { return 0 <= x && x <= 304; },
       61, 61, false, 1, 200, true, false, true},
      // Right-hand start: x 282 > 99, velocity -8, y + 2: x 282 - 8t until it is below 22 at
      // tick 33 (18); from then + 2 a tick while below 22: 12, 8, 6 at 36, 6, 8. y 185 at 100.
      {"vampir1", spawn::Vampir1, 1, {{10, 202, 5}, {33, 18, 51}, {36, 6, 57}}, 100, aboveBottom, 61, 61, false, 1, 200,
       true, false, true},
      // x 207 + 16, heading down 2 a tick; at age 32 (after that tick's step) heading
      // rndAct(3) + 1 = 3, left: 8 ticks later x 223 - 16.
      {"knight", spawn::Knight, 2, {{31, 223, 47}, {32, 223, 49}, {40, 207, 49}}, -1, aboveBottom, 52, 59, false, 2,
       500, true, false, true},
      // Pick-ups: x (96 + 60) x 16 in 1/16 pixel, drift 3 - 16 = -13 a tick, y + 1.
      {"gun", spawn::Gun, 1, {{10, 2366, -5}, {100, 1196, 85}}, 200, upTo184, 1, 0, false, 0, 0, false, false,
       false},
      {"prot", spawn::Prot, 1, {{10, 2366, -5}, {100, 1196, 85}}, 200, upTo184, 1, 0, false, 0, 0, false, false,
       false},
      // Right-hand start: x 304, velocity -8, y velocity 10 less 1 after each even age, so the
      // t-th step down is 10 - (t - 1) / 2: y -15 + 80 at 10, + 110 at 20, + 38 at 38, where
      // x is 0 and the next step would leave: velocity 8 and 10 down again.
      {"carlson", spawn::Carlson, 1, {{10, 224, 65}, {20, 144, 95}, {38, 0, 23}, {39, 8, 33}}, -1, aboveBottom, 61, 61,
       false, 1, 300, true, false, true},
      // x 216; the player at x 150 pulls the velocity by -2 after each step while it is right
      // of him: x 216 - t(t - 1) to 144 at tick 9, then +2 a tick: 130, 118, 108. y + 4.
      // Without a player it falls straight and reaches y 185 at tick 50.
      {"daemon", spawn::Daemon, 1, {{8, 160, 17}, {9, 144, 21}, {12, 108, 33}}, 50, aboveBottom, 61, 61, false, 1, 300,
       true, false, true},
      // x 32 + 16 = 48 (below 51 keeps the left band), velocity -8 (x < 156), y velocity 1;
      // after each step the x velocity turns towards 157 by 1 and the y velocity towards the
      // hover height 31: x 40, 33, 27, 22, 18 and y -14, -12, -9, -5, 0 over five ticks; x 15,
      // 13, 12, 12, 13 and y 6, 13, 21, 30, 40 over the next five (past 31 its fall slows).
      {"hag", spawn::Hag, 1, {{5, 18, 0}, {10, 13, 40}}, -1, [](int, int y) { return -21 < y && y < 185; }, 61, 61,
       false, 1, 400, true, true, true},
      // x 48, velocity 2; falls from y velocity 0 by +2 a tick: y -15, -13, -9, -3, 5, 15 (past
      // its floor 6 at tick 6: squashed); the squash grows on the even ages 8 and 10, and at 3
      // it bounces up from floor - 1 = 5 with velocity -6; each rising step lowers the floor by 6:
      // y -1, -5, -7 over ticks 11..13 (floor 24), x + 2 on every tick in the air (9 of them);
      // then down again from velocity 0: -7, -5, -1, 5, 13, 23, 35 over ticks 14..20, where it
      // is past the floor and squashed, x 66 + 14.
      {"jball", spawn::JBall, 1, {{6, 60, 15}, {10, 60, 5}, {13, 66, -7}, {20, 80, 35}}, -1, upTo184, 61, 61, false,
       1, 250, true, false, false},
      // x 8 + 16, velocity 1 (x < 157), y + 1: out past 184 at tick 200, x 224.
      {"skeleton", spawn::Skeleton, 1, {{20, 44, 5}, {100, 124, 85}}, 200, upTo184, 48, 48, true, 3, 500, true,
       false, false},
      // x 24, target (75 + 100, 31 + 32), velocities 0 and each turned by 1 towards the target
      // after every step: x 24 + t(t - 1) / 2 and y -15 + t(t - 1) / 2 until y passes 63.
      {"chaos", spawn::Chaos, 1, {{8, 52, 13}, {12, 90, 51}}, -1,
       [](int x, int y) { return 0 <= x && x <= 304 && -33 < y && y < 205; }, 61, 61, false, 1, 400, true, false, true},
      // x 24, + 4 a tick towards 152..158, y + 4 while above 82: 81 at 24, 85 at 25; at 26 the
      // spiral starts (radius 5, 270 degrees), x 24 + 4 x 26. Tick 27: 275 degrees, sine and
      // cosine x 1024 are -1020 and 89: (152 + 5 x 89 / 1024, 86 + 5 x -1020 / 1024) =
      // (152, 82); tick 28: radius 6 on the even age, 280 degrees, -1008 and 177: (153, 81).
      // Tick 44: 18 steps of 5 degrees from 270 give 0 degrees, radius 5 + 9 (ages 28..44):
      // (152 + 14, 86); tick 62: 90 degrees, radius 5 + 18: (152, 86 + 23).
      {"mine", spawn::Mine, 1,
       {{25, 124, 85}, {26, 128, 85}, {27, 152, 82}, {28, 153, 81}, {44, 166, 86}, {62, 152, 109}}, -1,
       [](int x, int y) { return 0 <= x && x <= 304 && -33 < y && y < 185; }, 61, 61, false, 1, 200, true, false, true},
      // x 24, walks 35 + 30 = 65 ticks down (y 50), flickers 32 ticks in place, then comes back
      // at x rndAct(288) + 16 = 140, after rndAct(40) for its next walk.
      {"walkingguy", spawn::WalkingGuy, 1, {{10, 24, -5}, {96, 24, 50}, {97, 140, 50}, {98, 140, 51}}, -1, aboveBottom,
       61, 61, false, 1, 400, true, false, true},
      // x 48, velocities 0; after each step x velocity + 1 (x < 157), y velocity + 1 while y is
      // not below the target, which starts at 5 and grows by 1 a tick: x 48 + t(t - 1) / 2, y
      // -15 + t(t - 1) / 2 up to tick 8 (13, level with the target 13), then y + 8 at tick 9.
      // From there the y velocity falls by 1 a tick while it is below the target (8 + 7 + ...
      // + 1 + 0: y 49 at ticks 16 and 17), and x passes 157 at tick 16 (168), so its velocity
      // 15 then shrinks: 182 at 17, 273 at 30, where it stops going right.
      {"monk", spawn::Monk, 1, {{8, 76, 13}, {9, 84, 21}, {17, 182, 49}, {30, 273, 14}}, -1, aboveBottom, 61, 61,
       false, 1, 450, true, false, true},
      // x 48, walks 15 + 20 = 35 ticks down to y 20; rests from tick 36; with power 0 it never
      // walks again.
      {"ghost", spawn::Ghost, 1, {{10, 48, -5}, {35, 48, 20}, {200, 48, 20}}, -1, aboveBottom, 61, 61, false, 1, 500,
       true, false, true},
      // From its father at (100, 60), direction +1: x + 1 a tick; y + 1 and then the hop
      // velocity -6 + t: y 56, 53, 51, 50, 50 over five ticks, 71 at tick 11 where the hop
      // velocity reaches 5 and ends, then + 1 a tick.
      {"smallguy", 0, 1, {{5, 105, 50}, {11, 111, 71}, {12, 112, 72}}, -1, aboveBottom, 61, 61, false, 1, 300, true,
       false, true},
  };
  return rows;
}

struct EnemyTable : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    endOfMap = false;
    TimeStop = 0;
  }

  // The row's entity with the row's seeds; the small guy splits from a walking guy at
  // (100, 60), which is then taken away.
  static BaseMovable *make(const Row &r, int power) {
    rndPlaceGen.seed(static_cast<uint64_t>(r.seed), 42);
    rndActGen.seed(static_cast<uint64_t>(r.seed), 666);
    switch (r.type) {
    case spawn::Gun: return addEntity<ObjectGun>(false);
    case spawn::Prot: return addEntity<ObjectPowerup>(false);
    case 0: {
      auto *father = addEntity<EnemyWalkingGuy>(false, power);
      father->x = 100;
      father->y = 60;
      BaseMovable *son = addEntity<EnemySmallGuy>(false, *father, +1);
      enemies::removeQuietly(*father);
      return son;
    }
    default: return createEnemy(r.type, power, 0, 0);
    }
  }

  // A fresh stage holding the row's entity of `power`, and the player at (150, 150) when asked.
  BaseMovable *start(const Row &r, int power, bool withPlayer) {
    loadMap({});
    if (withPlayer) playerAt(150, 150);
    BaseMovable *e = make(r, power);
    EXPECT_NE(e, nullptr);
    soundRec.reset();
    newBullets();
    return e;
  }

  static ObjectPlayer *playerAt(int x, int y) {
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = x;
    p->y = y;
    cheatInvul = true;
    return p;
  }

  // The enemy bullets made since the last call (those that have not thought yet, or have
  // thought once and were not there before: made during the pass into a later slot).
  std::vector<ObjectBullet *> newBullets() {
    std::vector<ObjectBullet *> out;
    std::set<const BaseMovable *> now;
    forEachEntity([&](BaseMovable &e) {
      auto *b = dynamic_cast<ObjectBullet *>(&e);
      if (!b || b->kind != kind::EnemyBullet) return;
      now.insert(b);
      if (b->age == 0 || (b->age == 1 && !seen_.contains(b))) out.push_back(b);
    });
    seen_ = std::move(now);
    return out;
  }

private:
  std::set<const BaseMovable *> seen_;
};

TEST_F(EnemyTable, PathFromAFixedSeed) {
  for (const Row &r : table()) {
    SCOPED_TRACE(r.name);
    BaseMovable *e = start(r, 0, true);
    ASSERT_NE(e, nullptr);
    int t = 0;
    for (const Pos &p : r.path) {
      while (t < p.tick) {
        tick();
        ++t;
      }
      ASSERT_TRUE(inWorld(e)) << "tick " << t;
      EXPECT_EQ(e->x, p.x) << "tick " << t;
      EXPECT_EQ(e->y, p.y) << "tick " << t;
    }
  }
}

// Not hit, with time running, the kind stays while its position is inside its rule and
// leaves quietly (no points, no explosion) on the first tick it is outside.
TEST_F(EnemyTable, LeavesTheScreenByItsRule) {
  for (const Row &r : table()) {
    SCOPED_TRACE(r.name);
    BaseMovable *e = start(r, 60, false);
    ASSERT_NE(e, nullptr);
    int t = 0;
    // The thinking half of the update, so that the position it leaves from can be read.
    for (; t < 4000 && !e->removeMark; ++t) {
      ++e->age;
      e->think();
      const int px = e->x / e->xDivisor, py = e->y / e->yDivisor;
      if (!e->removeMark) {
        ASSERT_TRUE(r.inside(px, py)) << "still there at " << px << "," << py << " on tick " << t + 1;
      } else {
        EXPECT_FALSE(r.inside(px, py)) << "left at " << px << "," << py << " on tick " << t + 1;
      }
    }
    ASSERT_TRUE(e->removeMark) << "still there after " << t << " ticks";
    if (r.exitTick >= 0) {
      EXPECT_EQ(t, r.exitTick);
    }
    tick();
    EXPECT_FALSE(inWorld(e));
    EXPECT_EQ(score, 0);
    EXPECT_EQ(countKind(kind::Explosion), 0);
    EXPECT_EQ(soundCount(6), 0);
  }
}

// From starts all around the edges of its rule, one tick: it is taken away exactly when the
// position it has moved to is outside.
TEST_F(EnemyTable, LeavesExactlyAtTheEdgesOfItsRule) {
  std::vector<int> xs, ys;
  for (int v = -20; v <= 20; ++v) xs.push_back(v);
  for (int v = 284; v <= 324; ++v) xs.push_back(v);
  for (int v = -40; v <= -10; ++v) ys.push_back(v);
  for (int v = 75; v <= 85; ++v) ys.push_back(v);
  for (int v = 180; v <= 210; ++v) ys.push_back(v);
  for (int v = 284; v <= 292; ++v) ys.push_back(v);
  for (const Row &r : table()) {
    SCOPED_TRACE(r.name);
    for (int x : xs) {
      for (int y : ys) {
        clearEntities();
        BaseMovable *e = make(r, 60);
        ASSERT_NE(e, nullptr);
        e->x = x * e->xDivisor;
        e->y = y * e->yDivisor;
        ++e->age;
        e->think();
        const int px = e->x / e->xDivisor, py = e->y / e->yDivisor;
        ASSERT_EQ(e->removeMark, !r.inside(px, py)) << "from " << x << "," << y << " to " << px << "," << py;
      }
    }
  }
}

TEST_F(EnemyTable, BulletItFiresAndWhetherAShotDestroysIt) {
  for (const Row &r : table()) {
    SCOPED_TRACE(r.name);
    BaseMovable *e = start(r, 2, true);
    ASSERT_NE(e, nullptr);
    // The types of what it fires in its first 300 ticks; the bullet tested further down is
    // one of the last batch, which has not had the time to leave.
    std::set<int> types;
    ObjectBullet *bullet = nullptr;
    for (int t = 0; t < 300 && inWorld(e); ++t) {
      tick();
      for (ObjectBullet *b : newBullets()) {
        types.insert(b->bulletType);
        if (!b->removeMark) bullet = b;
      }
      if (bullet && !inWorld(bullet)) bullet = nullptr;
    }
    if (r.bulletLo > r.bulletHi) {
      EXPECT_TRUE(types.empty());
      continue;
    }
    ASSERT_NE(bullet, nullptr) << "it fires";
    for (int type : types) {
      EXPECT_GE(type, r.bulletLo);
      EXPECT_LE(type, r.bulletHi);
    }
    // Everything but the bullet and the player out of the way; the bullet stands at
    // (40, 40) under a player shot.
    forEachEntity([&](BaseMovable &other) {
      if (&other != bullet && !other.isPlayer()) enemies::removeQuietly(other);
    });
    bullet->x = 40 * 16;
    bullet->y = 40 * 16;
    bullet->velocityX = bullet->velocityY = 0;
    const int type = bullet->bulletType;
    ObjectBullet::create(40, 40, 0, 0, 64, nullptr, true);
    tick();
    EXPECT_EQ(!inWorld(bullet), r.bulletShootable) << "type " << type;
  }
}

// Power-1 shots at a kind of power 0 until it goes; what it pays once it has gone.
TEST_F(EnemyTable, ShotsItTakesAndPointsItPays) {
  for (const Row &r : table()) {
    SCOPED_TRACE(r.name);
    BaseMovable *e = start(r, 0, false);
    ASSERT_NE(e, nullptr);
    e->x = std::clamp(e->x / e->xDivisor, 20, 280) * e->xDivisor;
    e->y = 60;
    int shots = 0;
    for (; shots < 6 && inWorld(e) && !e->removeMark; ++shots) {
      if (auto *sk = dynamic_cast<EnemySkeleton *>(e)) {
        // Apart it cannot be hit: wait until it stands together again.
        for (int t = 0; t < 100 && sk->phase != 1; ++t) tick();
      }
      if (e->kind == kind::Enemy && e->hitMark) break;  // a hit cloud only falls away
      ObjectBullet::create(e->x / e->xDivisor, e->y / e->yDivisor, 0, 0, 64, nullptr, true);
      tick();
    }
    if (r.hits == 0) {
      EXPECT_TRUE(inWorld(e)) << "shots never destroy it";
      EXPECT_EQ(score, 0);
      continue;
    }
    for (int t = 0; t < 100 && inWorld(e); ++t) tick();
    EXPECT_FALSE(inWorld(e));
    EXPECT_EQ(shots, r.hits);
    EXPECT_EQ(score, r.points);
  }
}

TEST_F(EnemyTable, WhatATimeStopDoesToIt) {
  for (const Row &r : table()) {
    SCOPED_TRACE(r.name);
    // On the screen: it stands still (or not), and fires (or not).
    BaseMovable *e = start(r, 2, true);
    ASSERT_NE(e, nullptr);
    e->y = 60;
    TimeStop = 40;
    const int x0 = e->x, y0 = e->y;
    int fired = 0;
    for (int t = 0; t < 30; ++t) {
      tick();
      fired += static_cast<int>(newBullets().size());
    }
    ASSERT_TRUE(inWorld(e));
    EXPECT_EQ(e->x == x0 && e->y == y0, r.freezes);
    EXPECT_EQ(fired > 0, r.firesInTimeStop) << fired << " bullets";

    // Below the bottom of the screen.
    e = start(r, 0, false);
    ASSERT_NE(e, nullptr);
    e->y = 190;
    TimeStop = 40;
    tick(3);
    EXPECT_EQ(inWorld(e), r.staysBelowBottom);
    EXPECT_EQ(score, 0);
    TimeStop = 0;
  }
}

}  // namespace
}  // namespace worldtest
