// The ordinary enemies: what each kind starts with and draws from the placement generator,
// how it ends when shot or when it leaves, what its power does, the time stop, the
// formations and their bonus, and a sweep that no kind lingers on the stage for ever.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/monsters/enemies.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

// Shared start and helpers for the tests below. A test makes one enemy through createEnemy,
// overwrites its position, timers or phase where the case needs it, steps the world with tick()
// and then reads the world list, the score and the recorded sounds. TimeStop and endOfMap are
// globals, so each test starts by putting them back, and a test that sets TimeStop clears it again
// where later ticks need movement. The world list decides what is still alive, so a pointer is
// checked with inWorld before it is read wherever the enemy may have left.
struct Enemies : WorldTest {
  void SetUp() override {
    // The base setup runs first, so the two values set after it hold whatever it leaves behind.
    WorldTest::SetUp();
    endOfMap = false;
    TimeStop = 0;
  }

  // Returns null for a type createEnemy does not build. The default group 0 is the id of a spawn
  // that belongs to no formation.
  static BaseMovable *make(int type, int power = 60, int group = 0, int size = 0) {
    return createEnemy(type, power, group, size);
  }
  template <class T>
  static T *makeAs(int type, int power = 60, int group = 0, int size = 0) {
    // A null enemy and an enemy of another class both come out of the cast as null, so one check
    // covers both. It is an EXPECT because gtest's fatal assertions need a function that returns
    // void.
    auto *t = dynamic_cast<T *>(make(type, power, group, size));
    EXPECT_NE(t, nullptr);
    return t;
  }

  // A player shot of `type` placed right over the entity (64: power 1, 65: power 2).
  static ObjectBullet *shoot(const BaseMovable &at, int type = 64) {
    // The division brings stored coordinates back to undivided ones. Enemies start with an
    // xDivisor of 1, so their x passes unchanged.
    return ObjectBullet::create(at.x / at.xDivisor, at.y / at.yDivisor, 0, 0, type, nullptr, true);
  }

  // Ticks until `e` has left the list or `limit` ticks have passed; returns the ticks taken.
  static int tickUntilGone(const BaseMovable *e, int limit) {
    // Counting starts at 1, so a result above 0 means the entity left and -1 means it outstayed
    // the limit. Callers therefore test for a value greater than 0.
    for (int t = 1; t <= limit; ++t) {
      tick();
      // inWorld compares addresses and does not read through `e`, so the question can still be
      // asked after the entity has gone.
      if (!inWorld(e)) return t;
    }
    return -1;
  }
};

// The two bands come from one draw of 0 to 83 plus 16. Results of 16 to 50 stay, and 51 to 99 are
// mirrored as 304 - x, which gives 253 down to 205.
bool inEdgeBand(int x) { return (x >= 16 && x <= 50) || (x >= 205 && x <= 253); }

// ---------------------------------------------------------------- starts

TEST_F(Enemies, EachKindStartsWithItsBoxPointsAndColumns) {
  // One row per kind: its points, its hit box as width, height and offsets, and a test for the
  // columns it may start in.
  struct Case {
    int type;
    int points, w, h, ox, oy;
    std::function<bool(int)> xOk;
  };
  // Both ends count as inside. The returned lambda copies lo and hi, because the parameters are
  // gone by the time a row calls it.
  auto range = [](int lo, int hi) { return [=](int x) { return x >= lo && x <= hi; }; };
  auto either = [](int a, int b) { return [=](int x) { return x == a || x == b; }; };
  // The column limits follow from the draws listed in the next test. A sphere draws 0 to 271 and
  // adds 16, giving 16 to 287. The jumping ball mirrors about 320 instead of 304, so its right
  // band is 320 - 99 = 221 to 320 - 51 = 269.
  const Case cases[] = {
      {spawn::Sphere, 75, 12, 12, 2, 2, range(16, 287)},
      {spawn::Cloud, 125, 12, 12, 2, 2, either(16, 288)},
      {spawn::Vampir, 200, 16, 8, 0, 4, either(0, 304)},
      {spawn::Vampir1, 200, 16, 8, 0, 4, either(22, 282)},
      {spawn::Knight, 500, 16, 14, 0, 1, range(16, 287)},
      {spawn::Carlson, 300, 16, 14, 0, 1, either(0, 304)},
      {spawn::Daemon, 300, 16, 15, 0, 0, range(0, 303)},
      {spawn::Hag, 400, 15, 15, 0, 0, inEdgeBand},
      {spawn::JBall, 250, 14, 14, 1, 1, [](int x) { return (x >= 16 && x <= 50) || (x >= 221 && x <= 269); }},
      {spawn::Skeleton, 500, 14, 12, 1, 0, range(16, 303)},
      {spawn::Chaos, 400, 14, 14, 1, 1, range(16, 303)},
      {spawn::Mine, 200, 14, 14, 1, 1, range(16, 303)},
      {spawn::WalkingGuy, 400, 14, 14, 1, 1, range(16, 303)},
      {spawn::Monk, 450, 14, 14, 1, 1, inEdgeBand},
      {spawn::Ghost, 500, 14, 14, 1, 1, inEdgeBand},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    std::set<int> seen;
    // Even a kind with two possible columns will practically surely show both in 300 tries, so a
    // single column seen means that nothing was drawn.
    for (int i = 0; i < 300; ++i) {
      clearEntities();
      // Power 7 differs from the helper's default of 60, so the fireChance check shows that the
      // argument itself arrives.
      BaseMovable *e = make(c.type, 7);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, kind::Enemy);
      EXPECT_EQ(e->y, -15);
      EXPECT_EQ(e->points, c.points);
      // A cloud drops the power it is given and keeps 0, which is why it does not fire at any
      // power.
      EXPECT_EQ(e->fireChance, c.type == spawn::Cloud ? 0 : 7);
      // The four box numbers are compared as one vector, so a failure prints them all together.
      EXPECT_EQ(std::vector<int>({e->boxWidth, e->boxHeight, e->boxOffsetX, e->boxOffsetY}),
                std::vector<int>({c.w, c.h, c.ox, c.oy}));
      EXPECT_EQ(e->xDivisor, 1);
      EXPECT_TRUE(c.xOk(e->x)) << "x " << e->x;
      seen.insert(e->x);
    }
    EXPECT_GT(seen.size(), 1u) << "the column is drawn at random";
  }
  // 0, 18 and -1 lie outside the 1 to 17 that the sweeps below run through, but 6 and 7 lie inside
  // it. A loop over types has to skip the ones that give null before it uses the result.
  for (int type : {0, 6, 7, 18, -1}) EXPECT_EQ(make(type), nullptr) << type;
}

// Every value a constructor draws, in the order it draws them, all from the placement
// generator: the behaviour generator is left alone.
TEST_F(Enemies, ConstructorsDrawTheirStartValuesInOrder) {
  using Draws = std::vector<int>;
  // moduli holds the ranges in the order the constructor asks for them, and d[i] in check is the
  // number drawn for moduli[i]. Swapping two draws in a constructor breaks its row even if the
  // ranges stay the same.
  struct Case {
    int type;
    std::vector<int> moduli;
    std::function<void(BaseMovable &, const Draws &)> check;
  };
  // The same mirroring that inEdgeBand accepts: a draw of 34 gives 50 and stays, 35 gives 51 and
  // becomes 253, and 83 gives 99 and becomes 205.
  const auto edge = [](int d) { return d + 16 > 50 ? 304 - (d + 16) : d + 16; };
  const Case cases[] = {
      {spawn::Sphere, {272}, [](BaseMovable &e, const Draws &d) { EXPECT_EQ(e.x, d[0] + 16); }},
      {spawn::Cloud, {512},
       [](BaseMovable &e, const Draws &d) {
         // The division splits 512 values into halves: 0 to 255 picks the left column and 256 to
         // 511 the right one.
         EXPECT_EQ(e.x, d[0] / 256 ? 288 : 16);
         // The cloud heads inwards from the side it starts on.
         EXPECT_EQ(dynamic_cast<EnemyCloud &>(e).velocityX, e.x == 288 ? -2 : 2);
       }},
      {spawn::Vampir, {512},
       [](BaseMovable &e, const Draws &d) {
         auto &v = dynamic_cast<EnemyVampir &>(e);
         EXPECT_EQ(e.x, d[0] / 256 ? 304 : 0);
         EXPECT_EQ(v.velocityX, e.x == 0 ? 15 : -15);
         // Speed and acceleration share a sign at the start, so this vampire first speeds up on
         // its way in.
         EXPECT_EQ(v.accelX, e.x == 0 ? 1 : -1);
       }},
      {spawn::Vampir1, {512},
       [](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] / 256 ? 282 : 22);
         EXPECT_EQ(dynamic_cast<EnemyVampir &>(e).velocityX, e.x > 99 ? -8 : 8);
       }},
      {spawn::Knight, {272}, [](BaseMovable &e, const Draws &d) { EXPECT_EQ(e.x, d[0] + 16); }},
      {spawn::Carlson, {512},
       [](BaseMovable &e, const Draws &d) {
         auto &c = dynamic_cast<EnemyCarlson &>(e);
         EXPECT_EQ(e.x, d[0] / 256 ? 304 : 0);
         EXPECT_EQ(c.velocityX, e.x == 0 ? 8 : -8);
         EXPECT_EQ(c.velocityY, 10);
         EXPECT_EQ(c.facing, e.x == 0 ? 1 : 0);
       }},
      // With one player the target is drawn from a range of one: no draw at all.
      {spawn::Daemon, {304},
       [](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0]);
         EXPECT_EQ(dynamic_cast<EnemyDaemon &>(e).target, 1);
       }},
      {spawn::Hag, {84, 100, 20},
       [&](BaseMovable &e, const Draws &d) {
         auto &h = dynamic_cast<EnemyHag &>(e);
         EXPECT_EQ(e.x, edge(d[0]));
         // Here the signs are the other way round from the cloud and the vampires: a hag in the
         // left band starts off to the left, towards the nearer edge.
         EXPECT_EQ(h.velocityX, e.x < 156 ? -8 : 8);
         // The draws make the life timer 100 to 199 and the volley timer 20 to 39, so a first
         // volley can fall due well before the life timer ends.
         EXPECT_EQ(h.lifeTimer, d[1] + 100);
         EXPECT_EQ(h.volleyTimer, d[2] + 20);
       }},
      {spawn::JBall, {84},
       [](BaseMovable &e, const Draws &d) {
         // A draw of 34 gives column 50. A draw of 35 gives 51, which is mirrored to 320 - 51 =
         // 269.
         EXPECT_EQ(e.x, d[0] + 16 > 50 ? 320 - (d[0] + 16) : d[0] + 16);
         EXPECT_EQ(dynamic_cast<EnemyJBall &>(e).velocityX, e.x < 157 ? 2 : -2);
       }},
      {spawn::Skeleton, {288, 2},
       [](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] + 16);
         // The second draw is 0 or 1, so a skeleton either stands still or drifts one step a tick
         // towards the middle.
         EXPECT_EQ(dynamic_cast<EnemySkeleton &>(e).velocityX, e.x >= 157 ? -d[1] : d[1]);
       }},
      {spawn::Chaos, {288, 120, 60, 20},
       [](BaseMovable &e, const Draws &d) {
         auto &c = dynamic_cast<EnemyChaos &>(e);
         EXPECT_EQ(e.x, d[0] + 16);
         // The first target lies within columns 100 to 219 and rows 32 to 91, and the timer starts
         // at 20 to 39.
         EXPECT_EQ(c.targetX, d[1] + 100);
         EXPECT_EQ(c.targetY, d[2] + 32);
         EXPECT_EQ(c.retargetTimer, d[3] + 20);
       }},
      {spawn::Mine, {288}, [](BaseMovable &e, const Draws &d) { EXPECT_EQ(e.x, d[0] + 16); }},
      {spawn::WalkingGuy, {288, 40},
       [](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, d[0] + 16);
         EXPECT_EQ(dynamic_cast<EnemyWalkingGuy &>(e).phaseTimer, d[1] + 30);
       }},
      {spawn::Monk, {84}, [&](BaseMovable &e, const Draws &d) { EXPECT_EQ(e.x, edge(d[0])); }},
      {spawn::Ghost, {84, 30},
       [&](BaseMovable &e, const Draws &d) {
         EXPECT_EQ(e.x, edge(d[0]));
         EXPECT_EQ(dynamic_cast<EnemyGhost &>(e).phaseTimer, d[1] + 20);
       }},
  };
  // The player is made once and has to outlast every round, because the daemon row expects target
  // 1.
  ObjectPlayer::create(1);
  for (const Case &c : cases) {
    // A formula that is wrong but happens to fit one seed is unlikely to fit all three.
    for (uint64_t seed : {1u, 2u, 77u}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " seed " << seed);
      rndPlaceGen.seed(seed, 42);
      rndActGen.seed(seed, 666);
      // The copy is taken after seeding and before the enemy is made. drawsOf then advances the
      // copy while the constructor advances the real generator, and the two must end in the same
      // state.
      qz::Pcg32 expect = rndPlaceGen;
      const qz::Pcg32 actBefore = rndActGen;
      const Draws draws = drawsOf(expect, c.moduli);
      BaseMovable *e = make(c.type);
      ASSERT_NE(e, nullptr);
      c.check(*e, draws);
      // The state moves one step per draw, so one draw too many or too few shows here even when
      // all the checked values agree. A wrong range does not change the state; the row's own
      // checks have to catch that.
      EXPECT_EQ(rndPlaceGen.state, expect.state) << "number of placement draws";
      EXPECT_EQ(rndActGen.state, actBefore.state);
      // Marking the enemy and ticking takes out just this one. Clearing the whole list would take
      // the player as well.
      e->removeMark = true;
      tick();
    }
  }
}

// ---------------------------------------------------------------- ends and points

TEST_F(Enemies, AShotDestroysEachKindWithItsSoundAndPoints) {
  struct Case {
    int type;
    int shots;       // power-1 shots it takes
    int deathSound;  // besides the explosion's 6; -1 none
    bool explosion;
  };
  // The cloud has no row, since a hit does not destroy it; it has a test of its own further down.
  const Case cases[] = {
      {spawn::Sphere, 1, 16, true},  {spawn::Vampir, 1, -1, true},   {spawn::Vampir1, 1, -1, true},
      {spawn::Knight, 2, 20, true},  {spawn::Carlson, 1, -1, true},  {spawn::Daemon, 1, -1, true},
      {spawn::Hag, 1, -1, true},     {spawn::JBall, 1, 16, true},    {spawn::Skeleton, 3, 21, true},
      {spawn::Chaos, 1, -1, true},   {spawn::Mine, 1, -1, true},     {spawn::Monk, 1, -1, true},
      {spawn::Ghost, 1, -1, true},   {spawn::WalkingGuy, 1, -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    // The checks at the end compare whole totals of score and sounds, so every kind needs a fresh
    // start.
    loadMap({});
    TimeStop = 40;  // keeps every kind where it is, so each shot lands
    BaseMovable *e = make(c.type, 0);
    ASSERT_NE(e, nullptr);
    e->y = 60;
    // Kinds such as the vampire start at column 0 or 304, so the column is pulled in to 20 to 280
    // and the row down from -15 before shooting.
    e->x = std::clamp(e->x, 20, 280);
    // Read now, because the enemy may have left the list by the time the score is compared.
    const int points = e->points;
    for (int s = 0; s < c.shots; ++s) {
      ASSERT_TRUE(inWorld(e)) << "shot " << s;
      shoot(*e);
      tick();
      if (!inWorld(e)) break;
      // Phase 1 is the skeleton's whole state, the one in which a shot counts. After a hit it is
      // apart, and the next shot has to wait.
      if (auto *sk = dynamic_cast<EnemySkeleton *>(e); sk && sk->phase != 1) {
        // Apart it cannot be hit: let it come together again.
        TimeStop = 0;
        // The phases freeze with the time stop, so time must run for the skeleton to come
        // together. The limit of 200 ticks turns a skeleton that stays apart into a failed check
        // instead of an endless loop.
        for (int t = 0; t < 200 && sk->phase != 1; ++t) tick();
        TimeStop = 40;
        // It moved while time ran, so it goes back to the row the first shot used.
        sk->y = 60;
      }
    }
    // One more tick, because a destroyed enemy may still be in the list during the tick that hit
    // it.
    tick();
    EXPECT_FALSE(inWorld(e));
    EXPECT_EQ(score, points);
    if (c.deathSound >= 0) {
      EXPECT_EQ(soundCount(c.deathSound), 1);
    }
    EXPECT_EQ(soundCount(6) > 0, c.explosion);
    // A shot walking guy leaves two enemies behind and no explosion, yet its own points are still
    // paid once.
    if (c.type == spawn::WalkingGuy) {
      EXPECT_EQ(countKind(kind::Enemy), 2) << "two small guys";
    }
  }
}

// A knight starts with 2 hit points and a shot takes off its power, so type 65 ends it at once and
// type 64 leaves it with 1. Sound 23 belongs to a hit it survives.
TEST_F(Enemies, KnightTakesOneStrongShotOrTwoWeakOnes) {
  TimeStop = 40;
  auto *k = makeAs<EnemyKnight>(spawn::Knight);
  k->y = 60;
  shoot(*k, 65);  // power 2
  tick(2);
  EXPECT_FALSE(inWorld(k));
  EXPECT_EQ(soundCount(23), 0);

  // The restart also keeps the first knight's points out of the final 500.
  loadMap({});
  TimeStop = 40;
  k = makeAs<EnemyKnight>(spawn::Knight);
  k->y = 60;
  shoot(*k, 64);
  tick();
  EXPECT_TRUE(inWorld(k));
  EXPECT_EQ(k->hitPoints, 1);
  EXPECT_EQ(soundCount(23), 1);
  // The mark has to be cleared in the tick that handles the hit, otherwise one shot would go on
  // counting in later ticks.
  EXPECT_FALSE(k->hitMark);
  shoot(*k, 64);
  tick(2);
  EXPECT_FALSE(inWorld(k));
  EXPECT_EQ(score, 500);
}

// Each hit takes one of three hit points whatever the shot's power, so the power-2 shot leaves 2
// and not 1.
TEST_F(Enemies, SkeletonIsImmuneApartAndNeedsThreeHitsWhateverTheirPower) {
  auto *s = makeAs<EnemySkeleton>(spawn::Skeleton, 0);
  s->y = 40;
  shoot(*s, 65);  // power 2
  tick();
  EXPECT_EQ(s->hitPoints, 2);
  EXPECT_EQ(soundCount(32), 1);
  // The loop below runs while the skeleton is apart. Without this check a skeleton still in phase
  // 1 would skip the loop and the immunity would go untested.
  ASSERT_EQ(s->phase, 2);
  // Apart: shots pass over it.
  while (s->phase != 1) {
    ObjectBullet *b = shoot(*s, 64);
    ASSERT_NE(b, nullptr);
    tick();
    // The shot must still be listed before its mark is read; a shot used up by the skeleton fails
    // here.
    ASSERT_TRUE(inWorld(b) && !b->removeMark) << "the shot went on";
    ASSERT_EQ(s->hitPoints, 2);
    b->removeMark = true;  // out of the way of the next hits
  }
  // Two hits are left after the first. The wait comes before each shot, since the first of the two
  // sends the skeleton apart again.
  for (int i = 0; i < 2; ++i) {
    while (s->phase != 1) tick();
    shoot(*s, 65);
    tick();
  }
  tick();
  EXPECT_FALSE(inWorld(s));
  EXPECT_EQ(score, 500);
  EXPECT_EQ(soundCount(21), 1);
}

TEST_F(Enemies, CloudPaysOnlyWhenItLeavesAfterAHit) {
  auto *c = makeAs<EnemyCloud>(spawn::Cloud);
  // An untouched cloud drifts off by itself and pays nothing for it.
  EXPECT_GT(tickUntilGone(c, 5000), 0);
  EXPECT_EQ(score, 0);

  loadMap({});
  c = makeAs<EnemyCloud>(spawn::Cloud);
  tick(30);
  // The middle of the stage, so the cloud does not drift off a side before the shot and the fall
  // are seen.
  c->x = 150;
  shoot(*c);
  tick();
  EXPECT_EQ(soundCount(31), 1);
  // The row is read after the tick of the hit, because the fall of 12 a tick is measured from the
  // tick after it.
  const int y0 = c->y;
  tick();
  EXPECT_EQ(c->y, y0 + 12) << "a hit cloud falls";
  EXPECT_EQ(soundCount(31), 1) << "only the first hit cries";
  EXPECT_EQ(soundCount(6), 0) << "a cloud never explodes";
  // At 12 a tick even 190 rows take just 16 ticks, so 100 is ample. The points arrive when it
  // leaves, not when it is hit.
  EXPECT_GT(tickUntilGone(c, 100), 0);
  EXPECT_EQ(score, 125);
}

// An enemy below the bottom edge leaves without points even when it was hit there.
TEST_F(Enemies, BelowTheBottomAKindLeavesQuietly) {
  for (int type : {spawn::Sphere, spawn::Knight, spawn::Monk, spawn::Daemon}) {
    SCOPED_TRACE(type);
    loadMap({});
    BaseMovable *e = make(type);
    e->y = 190;
    // The mark is set by hand in place of a real shot. With both conditions true at once, leaving
    // has to win: no points and no explosion.
    e->hitMark = true;
    tick(2);
    EXPECT_FALSE(inWorld(e));
    EXPECT_EQ(score, 0);
    EXPECT_EQ(soundCount(6), 0);
  }
}

TEST_F(Enemies, KindsMakeTheirSounds) {
  struct Case {
    int type;
    std::vector<int> onCreation;
  };
  for (int type = 1; type <= 17; ++type) {
    if (type == spawn::Gun || type == spawn::Prot) continue;
    SCOPED_TRACE(type);
    loadMap({});
    make(type);
    // No tick has run yet, so the list holds just what the constructor played, and an extra sound
    // fails as surely as a missing one.
    const std::vector<int> expect = type == spawn::Carlson ? std::vector<int>{31}
                                    : type == spawn::Daemon ? std::vector<int>{15}
                                                            : std::vector<int>{};
    EXPECT_EQ(sounds(), expect);
  }
  // A vampire cries now and then (1 in 200 a tick).
  loadMap({});
  // The time stop holds the vampire on the stage for all 2000 ticks, while its cry goes on. One in
  // 200 makes about 10 cries, and the bounds of 4 to 24 leave room for chance.
  TimeStop = 40;
  make(spawn::Vampir);
  tick(2000);
  EXPECT_GT(soundCount(4), 3);
  EXPECT_LT(soundCount(4), 25);
}

// ---------------------------------------------------------------- power and firing

int bulletsAfter(int type, int power, int ticks) {
  clearEntities();
  startStage(1);
  // The enemy needs a player to aim at. This one stands well below the enemy's row of 40.
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->x = 150;
  p->y = 150;
  cheatInvul = true;
  BaseMovable *e = createEnemy(type, power, 0, 0);
  e->y = 40;
  // A bullet is new when it has not thought yet, or thought once and was not there before
  // (made during the pass into a later slot).
  int bullets = 0;
  std::set<const BaseMovable *> before;
  for (int t = 0; t < ticks; ++t) {
    updateWorld();
    std::set<const BaseMovable *> now;
    forEachEntity([&](BaseMovable &b) {
      if (b.kind != kind::EnemyBullet) return;
      now.insert(&b);
      // Age 0 is a bullet made after the pass had gone by its slot. It has age 1 on the next tick,
      // but is then in `before` and is not counted twice. A bullet made into a later slot thinks
      // in the same pass, so it is first seen at age 1 and is missing from `before`.
      if (b.age == 0 || (b.age == 1 && !before.contains(&b))) ++bullets;
    });
    // Just the last tick's addresses are kept, which is all the age 1 case needs.
    before = std::move(now);
  }
  return bullets;
}

TEST_F(Enemies, PowerIsTheChanceToFire) {
  // Power 0 and 1 never aim; the hag's fans come whatever the power.
  for (int type : {spawn::Sphere, spawn::Vampir1, spawn::Knight, spawn::Carlson, spawn::Daemon, spawn::JBall,
                   spawn::Skeleton, spawn::Chaos, spawn::Mine, spawn::WalkingGuy, spawn::Monk}) {
    SCOPED_TRACE(type);
    // Power 2 is the lowest that fires. The hag and the ghost are left out of this list because
    // their fans have tests of their own.
    EXPECT_EQ(bulletsAfter(type, 0, 60), 0);
    EXPECT_EQ(bulletsAfter(type, 1, 60), 0);
    EXPECT_GT(bulletsAfter(type, 2, 60), 0);
  }
  EXPECT_EQ(bulletsAfter(spawn::Cloud, 2, 60), 0) << "a cloud never fires";
}

TEST_F(Enemies, WeakHagStillFiresFans) {
  // A hag of power 0 never aims but fires its fan of five when it has hovered long enough.
  const int bullets = bulletsAfter(spawn::Hag, 0, 150);
  EXPECT_GE(bullets, 5);
  // A single aimed bullet among the fans would break the multiple of five, so this also shows that
  // power 0 does not aim.
  EXPECT_EQ(bullets % 5, 0);
}

TEST_F(Enemies, WeakGhostRestsForEver) {
  for (int power : {0, 1, 2}) {
    loadMap({});
    auto *g = makeAs<EnemyGhost>(spawn::Ghost, power);
    tick(2000);
    // A fatal check, because the phase is read through the pointer right after it. Power 2 rests
    // for ever too, though a later test shows that it fires while it rests.
    ASSERT_TRUE(inWorld(g)) << power;
    EXPECT_EQ(g->phase, 2);
  }
  loadMap({});
  auto *g = makeAs<EnemyGhost>(spawn::Ghost, 60);
  EXPECT_GT(tickUntilGone(g, 3000), 0);
}

TEST_F(Enemies, KnightAimsInEightDirections) {
  struct Case {
    int px, py;  // the player, relative to the knight at (100, 100)
    int type, vx, vy;
  };
  // Types 52 to 59 run clockwise on the screen from straight down: 52 down, 54 left, 56 up, 58
  // right, with the diagonals between them. Straight shots have speed 80 on one axis, diagonal
  // ones 60 on both. Offsets of 1 or 2 on the other axis still count as straight.
  const Case cases[] = {
      {1, 60, 52, 0, 80},     {1, -60, 56, 0, -80},   {20, 20, 59, 60, 60},     {20, -20, 57, 60, -60},
      {-60, 2, 54, -80, 0},   {60, 2, 58, 80, 0},     {-20, -20, 55, -60, -60}, {-20, 20, 53, -60, 60},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    bool fired = false;
    // Whether the knight fires on a given tick is a matter of its draw, so seeds are tried until
    // one makes it shoot. Each try rebuilds the stage, so nothing carries over from a try without
    // a shot.
    for (uint64_t seed = 1; seed < 200 && !fired; ++seed) {
      loadMap({});
      ObjectPlayer *p = ObjectPlayer::create(1);
      p->x = 100 + c.px;
      p->y = 100 + c.py;
      auto *k = makeAs<EnemyKnight>(spawn::Knight, 2);
      k->heading = 2;  // it steps 2 down before it aims
      k->x = 100;
      // With the step of 2 it stands at row 100 when it aims, the point the player's offsets are
      // measured from.
      k->y = 98;
      rndActGen.seed(seed, 666);
      k->age = 1;  // no turn on this tick
      // Calling think() directly moves just the knight, so the bullet is read as it was made and
      // the player is still where the case put it.
      k->think();
      forEachEntity([&](BaseMovable &b) {
        auto *bullet = dynamic_cast<ObjectBullet *>(&b);
        if (!bullet || bullet->kind != kind::EnemyBullet) return;
        fired = true;
        EXPECT_EQ(bullet->bulletType, c.type);
        EXPECT_EQ(bullet->velocityX, c.vx);
        EXPECT_EQ(bullet->velocityY, c.vy);
      });
    }
    EXPECT_TRUE(fired);
  }
}

// ---------------------------------------------------------------- the time stop

TEST_F(Enemies, TimeStopFreezesEveryKindButHitsStillCount) {
  for (int type = 1; type <= 17; ++type) {
    if (type == spawn::Gun || type == spawn::Prot) continue;
    SCOPED_TRACE(type);
    loadMap({});
    BaseMovable *e = make(type, 60);
    e->y = 60;
    tick(20);
    if (!inWorld(e)) continue;  // a cloud may have left already: nothing to freeze
    auto *sk = dynamic_cast<EnemySkeleton *>(e);
    if (sk) {
      // Into the apart phases, which freeze as well.
      sk->phase = 2;
      sk->velocityY = -5;
    }
    // The 50 ticks are more than this 40, so the checks rely on the value standing still until the
    // test clears it.
    TimeStop = 40;
    const int x0 = e->x, y0 = e->y;
    tick(50);
    EXPECT_EQ(e->x, x0);
    EXPECT_EQ(e->y, y0);
    if (sk) {
      EXPECT_EQ(sk->phase, 2);
    }
    if (!sk && type != spawn::Cloud) {
      // A power-2 shot, so that the knight with its two hit points goes at once like the others.
      // The skeleton, apart here, and the cloud, which falls instead, are left out above.
      shoot(*e, 65);
      tick(2);
      EXPECT_FALSE(inWorld(e)) << "a shot still destroys it";
    }
    // The next kind has to move freely during its first 20 ticks.
    TimeStop = 0;
  }
}

TEST_F(Enemies, JumpingBallFallsFromItsStartAndBouncesLower) {
  auto *b = makeAs<EnemyJBall>(spawn::JBall);
  std::vector<int> floors;
  for (int t = 0; t < 200 && inWorld(b); ++t) {
    const int before = b->squash;
    tick();
    // Squash is read before the tick, so the change from 2 to 0, the end of a bounce, is seen once
    // per bounce. The floor recorded is the one set for the bounce that follows.
    if (before == 2 && b->squash == 0) floors.push_back(b->floor);
  }
  ASSERT_GE(floors.size(), 3u);
  EXPECT_EQ(floors[0], 6);
  // Rows grow downwards, so a larger floor means a lower bounce.
  for (size_t i = 1; i < floors.size(); ++i) EXPECT_GT(floors[i], floors[i - 1]);
  EXPECT_GE(soundCount(17), 3);
}

TEST_F(Enemies, MineTableHoldsExactValues) {
  const auto &t = EnemyMine::table();
  struct Case {
    int deg, sine, cosine;
  };
  // The values are 1024 times the sine and cosine with the fraction dropped towards zero. For 1
  // degree 17.87 becomes 17, and for 359 degrees -17.87 becomes -17 and not -18. Exact results
  // such as 512 at 30 degrees must not slip to 511 through floating-point error.
  const Case cases[] = {{0, 0, 1024},   {1, 17, 1023},   {30, 512, 886},  {60, 886, 512},   {90, 1024, 0},
                        {120, 886, -512}, {150, 512, -886}, {180, 0, -1024}, {210, -512, -886}, {240, -886, -512},
                        {270, -1024, 0}, {300, -886, 512}, {330, -512, 886}, {359, -17, 1023}};
  for (const Case &c : cases) {
    EXPECT_EQ(t[static_cast<size_t>(c.deg)].sine, c.sine) << c.deg;
    EXPECT_EQ(t[static_cast<size_t>(c.deg)].cosine, c.cosine) << c.deg;
  }
}

TEST_F(Enemies, MineSpiralsOutFromTheCentre) {
  auto *m = makeAs<EnemyMine>(spawn::Mine, 0);
  while (m->phase == 1) tick();
  EXPECT_EQ(m->Angle, 270);
  tick();
  // The angle grows by 5 a tick and wraps at 360, so after 355 comes 0.
  EXPECT_EQ(m->Angle, 275);
  for (int t = 0; t < 300 && inWorld(m); ++t) {
    // The angle indexes a table whose highest degree is 359, so it has to be back in range after
    // every tick. 300 ticks of 5 degrees make just over four turns.
    ASSERT_GE(m->Angle, 0);
    ASSERT_LT(m->Angle, 360);
    tick();
  }
  EXPECT_FALSE(inWorld(m)) << "it spirals off the screen";
}

TEST_F(Enemies, DaemonTargetsTheOnlyPlayer) {
  // The player has to exist first, since the daemon picks its target in its constructor.
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->x = 250;
  auto *d = makeAs<EnemyDaemon>(spawn::Daemon, 0);
  EXPECT_EQ(d->target, 1);
  d->x = 40;
  tick(3);
  EXPECT_GT(d->velocityX, 0) << "pulled towards the player";
  EXPECT_EQ(soundCount(15), 1);
}

// ---------------------------------------------------------------- formations

TEST_F(Enemies, RunsOfThreeVampiresAfterDelayOneAreFormations) {
  auto V = [](int delay) { return MonsterSpawn{spawn::Vampir, static_cast<uint16_t>(delay), 10, 0, 0}; };
  // Three vampires of delay 1 behind one of delay 5 stay unmarked. The second list has four of
  // delay 1, and all four become group 1 with size 4.
  std::vector<MonsterSpawn> list{V(5), V(1), V(1), V(1)};
  markFormations(list);
  for (const MonsterSpawn &m : list) EXPECT_EQ(m.groupId, 0);
  list = {V(1), V(1), V(1), V(1)};
  markFormations(list);
  for (const MonsterSpawn &m : list) {
    EXPECT_EQ(m.groupId, 1);
    EXPECT_EQ(m.groupSize, 4);
  }
}

TEST_F(Enemies, FormationPaysItsBonusOnlyWhenEveryMemberIsShot) {
  for (bool allShot : {true, false}) {
    SCOPED_TRACE(allShot);
    loadMap({});
    std::vector<EnemyVampir *> group;
    for (int i = 0; i < 4; ++i) group.push_back(makeAs<EnemyVampir>(i % 2 ? spawn::Vampir1 : spawn::Vampir, 0, 3, 4));
    // The count is the size of the group, not a sum over its members: four vampires that each name
    // size 4 still leave 4 and not 16.
    EXPECT_EQ(formationRemaining.at(3), 4);
    tick(3);
    if (!allShot) group[0]->y += 60;  // out of the others' way, so no shot meant for them hits it
    for (size_t i = 0; i < group.size(); ++i) {
      if (!allShot && i == 0) continue;  // this one escapes
      // All shots are placed before the next tick, so the members are hit together and none has
      // moved away.
      shoot(*group[i]);
    }
    tick(2);
    EXPECT_EQ(countKind(kind::BonusLabel), allShot ? 1 : 0);
    // Four vampires at 200 make 800, and the bonus adds 1000. With one escaped, three make 600 and
    // no bonus follows.
    EXPECT_EQ(score, allShot ? 1800 : 600);
    if (allShot) {
      EXPECT_EQ(soundCount(12), 1);
      tick(40);
      EXPECT_EQ(countKind(kind::BonusLabel), 0) << "the label goes after 32 ticks";
    }
  }
  // The second round leaves a group with a member unaccounted for, so clearing the list has to
  // drop the group counts as well.
  clearEntities();
  EXPECT_TRUE(formationRemaining.empty());
}

// ---------------------------------------------------------------- nothing lingers

TEST_F(Enemies, EveryKindLeavesTheStageWithinABound) {
  for (int type = 1; type <= 17; ++type) {
    if (type == spawn::Gun || type == spawn::Prot) continue;
    for (int power : {0, 1, 2, 3, 60}) {
      if (type == spawn::Ghost && power <= 2) continue;  // rests for ever, by design
      SCOPED_TRACE(testing::Message() << "type " << type << " power " << power);
      loadMap({});
      cheatInvul = true;
      ObjectPlayer::create(1);
      make(type, power);
      int t = 0;
      // The loop counts all enemies and not the first one alone, so the small guys a walking guy
      // may leave behind have to go too.
      for (; t < 4000 && countKind(kind::Enemy) > 0; ++t) tick();
      EXPECT_EQ(countKind(kind::Enemy), 0) << "still there after " << t << " ticks";
    }
  }
}

// ---------------------------------------------------------------- a ghost that never fires

TEST_F(Enemies, GhostBelowPowerTwoNeverFires) {
  // Power 0 and 1 rest for ever without a shot; from power 2 a resting ghost fires its fans.
  // 600 ticks hold many rests of at most 50 ticks each.
  EXPECT_EQ(bulletsAfter(spawn::Ghost, 0, 600), 0);
  EXPECT_EQ(bulletsAfter(spawn::Ghost, 1, 600), 0);
  // With rests of at most 50 ticks, 600 ticks have room for at least 12 of them.
  EXPECT_GE(bulletsAfter(spawn::Ghost, 2, 600), 10);
}

}  // namespace
}  // namespace worldtest
