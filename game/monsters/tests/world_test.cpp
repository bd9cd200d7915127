// The world list: slots and the soft cap, the two passes of an update, box tests, the draw
// order, score with extra lives, aimed fire and the screen clears.

#include <algorithm>
#include <string>
#include <vector>

#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using World = WorldTest;

// Fills the list with `n` enemies; slot `bulletAt` holds a common enemy bullet and slot
// `fireAt` an explosion (-1 for none).
void fill(int n, int bulletAt, int fireAt) {
  for (int i = 0; i < n; ++i) {
    if (i == bulletAt)
      ASSERT_NE(ObjectBullet::create(50, 50, 0, 0, kCommonBulletType, nullptr, true), nullptr);
    else if (i == fireAt)
      ASSERT_NE(makeExplosion(Dummy(kind::Enemy, 40, 40)), nullptr);
    else
      ASSERT_NE(addEntity<Dummy>(true), nullptr);
  }
  ASSERT_EQ(worldSize(), static_cast<size_t>(n));
}

size_t slotOf(const BaseMovable *e) {
  for (size_t i = 0; i < worldSize(); ++i)
    if (worldAt(i) == e) return i;
  return SIZE_MAX;
}

TEST_F(World, CapacityRecyclesBulletsThenExplosionsAboveFiftyEntries) {
  struct Case {
    int entries, bulletAt, fireAt;
    bool force;
    long expectSlot;  // -1: refused
  };
  const Case cases[] = {
      {51, 7, 9, false, 7},    // the first common bullet goes
      {51, 40, 9, false, 40},  // a bullet wins over an earlier explosion
      {51, -1, 9, false, 9},   // no bullet: the first explosion
      {51, -1, -1, false, -1},  // neither: refused
      {51, -1, -1, true, 51},   // forced: appended
      {50, -1, -1, false, 50},  // at the cap itself there is still room
      {52, 3, 9, true, 52},     // forced never recycles
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, bullet " << c.bulletAt << ", fire " << c.fireAt);
    clearEntities();
    fill(c.entries, c.bulletAt, c.fireAt);
    const BaseMovable *before = c.expectSlot >= 0 && c.expectSlot < c.entries ? worldAt(static_cast<size_t>(c.expectSlot)) : nullptr;
    Dummy *d = addEntity<Dummy>(c.force);
    if (c.expectSlot < 0) {
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(worldSize(), static_cast<size_t>(c.entries));
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(slotOf(d), static_cast<size_t>(c.expectSlot));
    if (before) {
      EXPECT_NE(before, d);
    }
  }
}

TEST_F(World, FreeSlotsAreReusedBeforeAnything) {
  fill(60, 5, -1);
  worldAt(3)->removeMark = true;
  tick();
  Dummy *d = add();
  EXPECT_EQ(slotOf(d), 3u);
  // The bullet at 5 survived: a free slot was there.
  auto *b = dynamic_cast<ObjectBullet *>(worldAt(5));
  ASSERT_NE(b, nullptr);
}

TEST_F(World, CommonBulletsAreNotMadeAboveFiftyEntities) {
  struct Case {
    int entries, type;
    bool made;
  };
  for (const Case &c : {Case{50, kCommonBulletType, true}, Case{51, kCommonBulletType, false},
                        Case{51, 10, false} /* refused by the list: nothing to recycle */, Case{50, 10, true}}) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, type " << c.type);
    clearEntities();
    fill(c.entries, -1, -1);
    EXPECT_EQ(ObjectBullet::create(10, 10, 0, 0, c.type, nullptr, false) != nullptr, c.made);
  }
}

TEST_F(World, PassOneSlotRules) {
  // Slots: 0 maker, 1 free, 2 victim-maker, 3 free, 4 late.
  std::vector<Dummy *> d;
  for (int i = 0; i < 5; ++i) d.push_back(add());
  d[1]->removeMark = true;
  d[3]->removeMark = true;
  tick();
  ASSERT_EQ(worldAt(1), nullptr);
  ASSERT_EQ(worldAt(3), nullptr);

  Dummy *early = nullptr, *later = nullptr, *appended = nullptr;
  std::vector<std::string> order;
  // Slot 2 fills both free slots, then appends.
  d[2]->onThink = [&](Dummy &) {
    order.push_back("maker");
    if (later) return;
    early = add();     // the first free slot: 1, already passed
    later = add();     // the next: 3, still ahead
    appended = add();  // no free slot left
    d[4]->removeMark = true;  // marked during the pass: not stepped when its turn comes
  };
  d[4]->onThink = [&](Dummy &) { order.push_back("late"); };
  // Removal runs after everyone has thought.
  d[0]->onThink = [&](Dummy &self) {
    order.push_back("self");
    self.removeMark = true;
  };
  bool selfRemovedAfterThinks = false;
  d[0]->onRemoved = [&](Dummy &) { selfRemovedAfterThinks = order.size() == 2; };
  tick();
  EXPECT_EQ(slotOf(later), 3u);
  EXPECT_EQ(slotOf(early), 1u);
  EXPECT_EQ(slotOf(appended), 5u);
  EXPECT_EQ(later->thinks, 1) << "a later free slot thinks in the same pass";
  EXPECT_EQ(early->thinks, 0) << "an earlier free slot waits for the next tick";
  EXPECT_EQ(appended->thinks, 0) << "an appended entity waits for the next tick";
  EXPECT_EQ(later->age, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"self", "maker"}));
  EXPECT_TRUE(selfRemovedAfterThinks);
  EXPECT_EQ(worldAt(0), nullptr);
  EXPECT_EQ(worldAt(4), nullptr);
}

TEST_F(World, AgeWrapsAtSixteenBits) {
  Dummy *d = add();
  d->age = 65535;
  tick();
  EXPECT_EQ(d->age, 0);
}

TEST_F(World, BoxEdgesTouchingCountsAndTruncatingDivisors) {
  struct Case {
    int otherX, otherY;
    bool overlap;
  };
  // A 10 x 10 box at (0, 0): right and bottom edges at 10.
  for (const Case &c : {Case{10, 0, true}, Case{11, 0, false}, Case{0, 10, true}, Case{0, 11, false},
                        Case{-10, -10, true}, Case{-11, 0, false}, Case{10, 10, true}}) {
    SCOPED_TRACE(testing::Message() << c.otherX << "," << c.otherY);
    clearEntities();
    Dummy *me = add(kind::Enemy, 0, 0, 10, 10);
    add(kind::EnemyBullet, c.otherX, c.otherY, 10, 10);
    me->checkHit(kind::EnemyBullet);
    EXPECT_EQ(me->hitMark, c.overlap);
  }
  // Negative positions with the divisor 16 truncate towards zero.
  struct Div {
    int raw, left;
  };
  for (const Div &c : {Div{-17, -1}, Div{-16, -1}, Div{-15, 0}, Div{-1, 0}, Div{15, 0}, Div{16, 1}, Div{33, 2}}) {
    Dummy e;
    e.x = c.raw;
    e.y = c.raw;
    e.xDivisor = e.yDivisor = 16;
    e.boxOffsetX = 3;
    e.boxOffsetY = 1;
    EXPECT_EQ(e.box().left, c.left + 3) << c.raw;
    EXPECT_EQ(e.box().top, c.left + 1) << c.raw;
  }
}

TEST_F(World, CheckHitTakesTheFirstOverlapOfTheKindOnly) {
  Dummy *me = add(kind::Explosion, 100, 100, 16, 16);
  add(kind::WeaponPickup, 100, 100);  // another kind: skipped
  Dummy *first = add(kind::Enemy, 90, 90);
  add(kind::Enemy, 100, 100);
  me->checkHit(kind::Enemy);
  EXPECT_TRUE(me->hitMark);
  EXPECT_EQ(me->hitIndex, static_cast<int>(slotOf(first)));
  EXPECT_EQ(me->hitTop, 90);
}

TEST_F(World, DrawOrderOthersByYThenPlayersByNumberThenBullets) {
  std::vector<std::string> drawn;
  struct Named : Dummy {
    std::string name;
    std::vector<std::string> *out;
    Named(std::string n, int k, int py, std::vector<std::string> *o) : Dummy(k, 0, py), name(std::move(n)), out(o) {}
    void draw() override { out->push_back(name); }
  };
  add<Named>("bullet-low", kind::EnemyBullet, 90, &drawn);
  add<Named>("enemy-low", kind::Enemy, 80, &drawn);
  ObjectPlayer *p = ObjectPlayer::create(1);
  ASSERT_NE(p, nullptr);
  add<Named>("bullet-high", kind::EnemyBullet, 10, &drawn);
  add<Named>("pickup-high", kind::WeaponPickup, 5, &drawn);
  add<Named>("explosion-mid", kind::Explosion, 50, &drawn);
  drawEntities();  // the player draws through the sink; the names tell the rest
  EXPECT_EQ(drawn, (std::vector<std::string>{"pickup-high", "explosion-mid", "enemy-low", "bullet-high", "bullet-low"}));

  ObjectPlayer two(2);
  Dummy bullet(kind::EnemyBullet, 0, 500), enemy(kind::Enemy, 0, 900);
  EXPECT_TRUE(drawLess(*p, two));
  EXPECT_FALSE(drawLess(two, *p));
  EXPECT_TRUE(drawLess(*p, bullet));
  EXPECT_TRUE(drawLess(enemy, *p)) << "a player draws over any other entity, whatever its y";
  EXPECT_FALSE(drawLess(bullet, enemy));
}

TEST_F(World, ScoreGivesALifePerBoundaryCrossed) {
  struct Case {
    int start, add, lives, sounds;
  };
  for (const Case &c : {Case{1, 19999, 1, 1}, Case{0, 40000, 2, 1}, Case{0, 19999, 0, 0}, Case{19900, 100, 1, 1},
                        Case{25000, -5, 0, 0}, Case{39999, 1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.add);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->lives = 3;
    score = lastScore = c.start;
    addScore(c.add);
    EXPECT_EQ(p->lives, 3 + c.lives);
    EXPECT_EQ(soundCount(13), c.sounds);
    EXPECT_EQ(score, c.start + std::max(c.add, 0));
    EXPECT_EQ(lastScore, score);
  }
  // addScore(0) catches up on a score changed behind its back; dead players get nothing.
  loadMap({});
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->lives = 3;
  score = 20000;
  addScore(0);
  EXPECT_EQ(p->lives, 4);
  p->IAmKilled = true;
  addScore(20000);
  EXPECT_EQ(p->lives, 4);
}

TEST_F(World, AimedFireNeedsAChanceOfTwoAndADistance) {
  ObjectPlayer *p = ObjectPlayer::create(1);  // at (166, 150)
  Dummy *enemy = add(kind::Enemy, 100, 50);
  for (int chance : {0, 1}) {
    enemy->fireChance = chance;
    for (int i = 0; i < 50; ++i) enemy->fireAtPlayer(kCommonBulletType);
    EXPECT_EQ(countEntities(), 2) << chance;
  }
  // Standing 8 left of and 4 below the enemy: no direction, no bullet.
  Dummy *onTop = add(kind::Enemy, p->x + 8, p->y - 4);
  onTop->fireChance = 2;
  for (int i = 0; i < 50; ++i) onTop->fireAtPlayer(kCommonBulletType);
  EXPECT_EQ(countEntities(), 3);

  enemy->fireChance = 2;
  for (int i = 0; i < 50; ++i) enemy->fireAtPlayer(kCommonBulletType);
  int bullets = 0;
  forEachEntity([&](BaseMovable &e) {
    auto *b = dynamic_cast<ObjectBullet *>(&e);
    if (!b) return;
    ++bullets;
    // dx = 166 - 100 + 8 = 74, dy = 150 - 50 - 4 = 96, s = 170
    EXPECT_EQ(b->velocityX, 74 * 40 / 170);
    EXPECT_EQ(b->velocityY, 96 * 40 / 170);
    EXPECT_EQ(b->x, 100 * 16);
    EXPECT_EQ(b->owner, nullptr);
  });
  EXPECT_GT(bullets, 5);
  EXPECT_LT(bullets, 45);
}

TEST_F(World, ExplosionsArePlacedOnlyOnScreenButScreenClearsAlwaysReplace) {
  struct Case {
    int x, y;
    bool placed;
  };
  for (const Case &c : {Case{0, 0, true}, Case{-1, 50, false}, Case{50, -1, false}, Case{50, 180, true},
                        Case{50, 181, false}}) {
    clearEntities();
    EXPECT_EQ(makeExplosion(Dummy(kind::Enemy, c.x, c.y)) != nullptr, c.placed) << c.x << "," << c.y;
  }
  clearEntities();
  Dummy *low = add(kind::Enemy, 50, 190);
  powerupKnight();
  auto *fire = dynamic_cast<ObjectFire *>(worldAt(0));
  ASSERT_NE(fire, nullptr);
  EXPECT_NE(static_cast<BaseMovable *>(fire), static_cast<BaseMovable *>(low));
  EXPECT_EQ(fire->y, 190);
  // It animates two frames on even ages, drifting a pixel on odd ones, and ends at frame 3.
  tick(5);
  EXPECT_EQ(fire->frame, 2);
  EXPECT_EQ(fire->y, 193);
  tick();
  EXPECT_EQ(worldAt(0), nullptr);
  // It drifts with the map only while the map scrolls.
  for (int freeze = 0; freeze < 2; ++freeze) {
    loadMap({});
    TimeStop = freeze == 0 ? 5 : 0;
    endOfMap = freeze == 1;
    ObjectFire *still = makeExplosion(Dummy(kind::Enemy, 50, 100));
    ASSERT_NE(still, nullptr);
    tick(4);
    EXPECT_EQ(still->frame, 2) << "freeze " << freeze;
    EXPECT_EQ(still->y, 100) << "freeze " << freeze;
  }
}

TEST_F(World, ScreenClearsReplaceTheRightKinds) {
  struct Case {
    int kind;
    bool cleared;
  };
  const Case cases[] = {{kind::EnemyBullet, true}, {kind::PlayerShot, false}, {kind::Enemy, true},
                        {kind::WeaponPickup, false}, {kind::ProtectPickup, false}, {kind::Guardian, false},
                        {kind::Explosion, false}, {kind::GroundHole, true}, {kind::Princess, false},
                        {kind::BonusLabel, true}};
  for (bool paying : {false, true}) {
    loadMap({});
    ObjectPlayer::create(1);
    std::vector<Dummy *> ds;
    for (const Case &c : cases) {
      ds.push_back(add(c.kind, 30, 30));
      ds.back()->points = 1000;
      ds.back()->hitMark = true;
    }
    paying ? destroyEnemies() : powerupKnight();
    int replaced = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const BaseMovable *now = worldAt(i + 1);
      const bool isFire = dynamic_cast<const ObjectFire *>(now) != nullptr && now != ds[i];
      EXPECT_EQ(isFire, cases[i].cleared) << "kind " << cases[i].kind;
      replaced += cases[i].cleared;
    }
    EXPECT_TRUE(worldAt(0)->isPlayer());
    // The knight's clear pays nothing; the map item pays what was hit and 50 per entity.
    EXPECT_EQ(score, paying ? replaced * 1000 + replaced * 50 : 0);
    EXPECT_EQ(soundCount(30), paying ? 1 : 0);
  }
}

TEST_F(World, ScreenClearKeepsEntitiesAddedByOnRemoveOutOfReplacedSlots) {
  // Two enemies around a free slot; the first one's onRemove adds a bonus label (forced), which
  // must take the free slot or the end, never the second enemy's slot, and stays uncleared.
  Dummy *a = add(kind::Enemy, 30, 30);
  Dummy *gap = add(kind::Enemy, 30, 30);
  Dummy *b = add(kind::Enemy, 30, 30);
  gap->removeMark = true;
  tick();
  Dummy *label = nullptr;
  a->onRemoved = [&](Dummy &) { label = addEntity<Dummy>(true, kind::BonusLabel, 30, 30); };
  (void)b;
  destroyEnemies();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(slotOf(label), 1u);
  EXPECT_NE(dynamic_cast<ObjectFire *>(worldAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<ObjectFire *>(worldAt(2)), nullptr);
  EXPECT_EQ(score, 100);  // two replaced, no points of their own
}

TEST_F(World, KeepOnlyPlayersAndClearEntities) {
  add();
  ObjectPlayer *p1 = ObjectPlayer::create(1);
  add();
  ObjectPlayer *p2 = ObjectPlayer::create(2);
  spawnCursor = 5;
  keepOnlyPlayers();
  EXPECT_EQ(worldSize(), 2u);
  EXPECT_EQ(worldAt(0), p1);
  EXPECT_EQ(worldAt(1), p2);
  EXPECT_EQ(spawnCursor, 0u);
  EXPECT_EQ(nthPlayer(2), p2);
  EXPECT_EQ(nthPlayer(3), nullptr);

  clearEntities();
  EXPECT_EQ(worldSize(), 0u);
  EXPECT_TRUE(allPlayersKilled());
  keepOnlyPlayers();
  ASSERT_EQ(countPlayers(), 1);
  EXPECT_EQ(nthPlayer(1)->number, 1);
  EXPECT_FALSE(allPlayersKilled());
}

}  // namespace
}  // namespace worldtest
