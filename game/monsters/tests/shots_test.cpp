// Shots, bullets and pick-ups: the owner's shot count, block hits by tile code, piercing and
// circling shots, the falling pick-ups.

#include <vector>

#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using Shots = WorldTest;

// An enemy that tests player shots against itself every tick, as the real enemies do.
Dummy *addTarget(int x, int y) {
  Dummy *d = addEntity<Dummy>(false, kind::Enemy, x, y, 16, 16);
  d->onThink = [](Dummy &self) {
    self.hitMark = false;
    self.checkHit(kind::PlayerShot);
  };
  return d;
}

int liveShotsOf(const ObjectPlayer *p) {
  int n = 0;
  forEachEntity([&](BaseMovable &e) {
    auto *b = dynamic_cast<ObjectBullet *>(&e);
    if (b && b->owner == p && !b->removeMark) ++n;
  });
  return n;
}

// A shot of the player's, counted as readFire counts it.
ObjectBullet *fire(ObjectPlayer *p, int x, int y, int type = 64, int vy = -128, int vx = 0) {
  ++p->shotsInFlight;
  return ObjectBullet::create(x, y, vx, vy, type, p, true);
}

// Map cell of stage 1 at its start for a screen position.
constexpr int kBlockRow = screenRow(96);  // 130
constexpr int kBlockCol = 5;

TEST_F(Shots, OwnerCountEqualsLiveShotsThroughALongRun) {
  for (int weapon = 0; weapon < kWeaponCount; ++weapon) {
    SCOPED_TRACE(testing::Message() << "weapon " << weapon);
    // Blocks of every kind over the player's path, and enemies to hit on the way.
    loadMap({{kBlockRow, 3, 0x10}, {kBlockRow, 4, 0x11}, {kBlockRow, 5, 0x15}, {kBlockRow, 8, 0x10},
             {kBlockRow, 9, 0x10}, {kBlockRow - 2, 11, 0x13}, {kBlockRow, 14, 0x17}, {kBlockRow - 3, 10, 0x12}});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->weapon = weapon;
    p->shotLimit = 10;
    for (int i = 0; i < 6; ++i) addTarget(40 + 40 * i, 40 + (i % 3) * 8);
    addTarget(60, 40);  // two targets on one spot: one shot may hit both
    for (int t = 0; t < 1500; ++t) {
      hold(ActionKey::Fire, t % 2 == 0);
      hold(ActionKey::Left, (t / 60) % 2 == 0);
      hold(ActionKey::Right, (t / 60) % 2 == 1);
      tick();
      ASSERT_EQ(p->shotsInFlight, liveShotsOf(p)) << "tick " << t;
      ASSERT_LE(p->shotsInFlight, p->shotLimit + 2);
    }
    // Every weapon but the circling one reaches the blocks on the way.
    if (weapon != 6) {
      EXPECT_NE(getTileState(kBlockRow, 3), 10);
    }
  }
}

TEST_F(Shots, OneShotHittingTwoEntitiesEndsOnce) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  ObjectBullet *other = fire(p, 200, 150);  // a second shot keeps the count above 0
  ASSERT_NE(other, nullptr);
  ObjectBullet *shot = fire(p, 60, 48, 64, 0);
  Dummy *a = addTarget(60, 40);
  Dummy *b = addTarget(60, 40);
  tick();
  EXPECT_TRUE(a->hitMark);
  EXPECT_TRUE(b->hitMark) << "the second target still sees the shot this tick";
  EXPECT_EQ(worldAt(2), nullptr) << "the shot is gone";
  (void)shot;
  EXPECT_EQ(p->shotsInFlight, 1);
}

TEST_F(Shots, ShotHittingABlockAndAnEntityInOneTickEndsOnce) {
  loadMap({{kBlockRow, kBlockCol, 0x10}});
  ObjectPlayer *p = ObjectPlayer::create(1);
  fire(p, 200, 150);
  // Moves to y 92 (map row 130) in its think and hits the block; the target after it in the
  // list then finds it where it stands.
  fire(p, 76, 100);
  Dummy *t = addTarget(76, 90);
  tick();
  EXPECT_TRUE(t->hitMark);
  EXPECT_EQ(getTileState(kBlockRow, kBlockCol), 9);
  EXPECT_EQ(p->shotsInFlight, 1);
  EXPECT_EQ(liveShotsOf(p), 1);
}

TEST_F(Shots, WideShotStraddlingTwoBlocksHitsBothAndEndsOnce) {
  loadMap({{kBlockRow, 4, 0x10}, {kBlockRow, 5, 0x10}});
  ObjectPlayer *p = ObjectPlayer::create(1);
  fire(p, 200, 150);
  // Weapon 1's shot: 12 wide at offset 2; probes (x + 2) / 16 = 4 and (x + 14) / 16 = 5.
  fire(p, 70, 100, 65);
  tick();
  EXPECT_EQ(getTileState(kBlockRow, 4), 9);
  EXPECT_EQ(getTileState(kBlockRow, 5), 9);
  EXPECT_EQ(p->shotsInFlight, 1);
}

TEST_F(Shots, ProbeRowCountsTheScrollRemainderAndTruncatesAboveTheScreen) {
  // A shot standing still at screen height y over column 5; the row it probes is
  // scroll / 16 + (y + scroll % 16 + 10) / 16 with division towards zero, and a shot above the
  // screen probes nothing while the map's top row is on screen.
  struct Case {
    int scroll, y;
    int hitRow;   // -1: no block is hit
    int missRow;  // a block here must stay untouched
  };
  const Case cases[] = {
      {1978, 44, 127, 126},  // 123 + 64 / 16; without the remainder it would be row 126
      {1978, -30, 123, 122},  // -10 / 16 is 0, where rounding down would give row 122
      {1978, -40, 122, 121},  // -20 / 16 is -1
      {10, 0, 1, 0},
      {10, -5, -1, 0},  // scroll / 16 is 0 and the shot is above the top: no probe
      {16, -5, 1, 0},   // one row further down the map the same shot probes again
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << ", y " << c.y);
    if (c.hitRow >= 0)
      loadMap({{c.hitRow, kBlockCol, 0x10}, {c.missRow, kBlockCol, 0x10}});
    else
      loadMap({{c.missRow, kBlockCol, 0x10}});
    scrollPos = c.scroll;
    ASSERT_NE(ObjectBullet::create(76, c.y, 0, 0, kFirstPlayerShotType, nullptr, true), nullptr);
    tick();
    if (c.hitRow >= 0) {
      EXPECT_EQ(int(getTileState(c.hitRow, kBlockCol)), 9);
    }
    EXPECT_EQ(int(getTileState(c.missRow, kBlockCol)), 10);
  }
}

TEST_F(Shots, BlocksTakeTheirNumberOfShotsPerCode) {
  struct Case {
    uint8_t code;
    int shots;
    uint8_t tileAfter;  // the cell's code once its count is spent
  };
  const Case cases[] = {{0x10, 10, 0x19}, {0x11, 8, 0x11}, {0x12, 13, 0x12}, {0x13, 18, 0x13},
                        {0x14, 23, 0x14}, {0x15, 28, 0x15}, {0x16, 33, 0x16}, {0x17, 10, 0x19}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code));
    loadMap({{kBlockRow, kBlockCol, c.code}});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->shotLimit = 10;
    // Weapon 0's shot: both probes fall in column 5.
    for (int n = 1; n <= c.shots; ++n) {
      fire(p, 76, 100);
      tick(2);
      ASSERT_EQ(p->shotsInFlight, 0) << "shot " << n << " ended on the block";
      if (n < c.shots) {
        ASSERT_NE(getTileState(kBlockRow, kBlockCol), 0) << "shot " << n;
      }
    }
    EXPECT_EQ(getTileState(kBlockRow, kBlockCol), 0);
    EXPECT_EQ(getTile(kBlockRow, kBlockCol), c.tileAfter);
    // A spent cell lets the next shot through.
    ObjectBullet *through = fire(p, 76, 100);
    tick(2);
    EXPECT_FALSE(through->removeMark);
  }
}

TEST_F(Shots, BrokenBlockLeavesRubbleAroundIt) {
  loadMap({{kBlockRow, 0, 0x10}});
  ObjectPlayer *p = ObjectPlayer::create(1);
  for (int n = 0; n < 10; ++n) {
    fire(p, -2, 100);
    tick(2);
  }
  EXPECT_EQ(getTile(kBlockRow - 1, 0), 0x19);
  EXPECT_EQ(getTile(kBlockRow, 1), 0x1A);
  EXPECT_GE(soundCount(12), 1);
  EXPECT_EQ(soundCount(11), 9);
}

TEST_F(Shots, PiercingShotPassesThroughAndHitsEveryTick) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  ObjectBullet *shot = fire(p, 100, 50, 68, -16);  // one pixel a tick
  Dummy *t = addTarget(100, 40);
  int hits = 0;
  for (int i = 0; i < 10; ++i) {
    tick();
    hits += t->hitMark;
    EXPECT_EQ(t->damage, 1);
  }
  EXPECT_EQ(hits, 10);
  EXPECT_FALSE(shot->removeMark);
  EXPECT_EQ(p->shotsInFlight, 1);
}

TEST_F(Shots, CirclingShotFollowsItsOwnerAcrossARespawn) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->weapon = 6;
  p->x = 40;
  p->y = 60;
  hold(ActionKey::Fire);
  tick();
  hold(ActionKey::Fire, false);
  ObjectBullet *shot = nullptr;
  forEachEntity([&](BaseMovable &e) {
    if (auto *b = dynamic_cast<ObjectBullet *>(&e)) shot = b;
  });
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->velocityX, 128) << "whatever the weapon's table says";
  tick();
  EXPECT_EQ(shot->velocityX, 80) << "right of its owner: turns back by 48";
  p->respawn();  // back at (166, 150), far from the shot
  tick(100);
  long sumX = 0, sumY = 0;
  for (int i = 0; i < 400; ++i) {
    tick();
    sumX += shot->x / 16;
    sumY += shot->y / 16;
  }
  EXPECT_FALSE(shot->removeMark) << "a circling shot never leaves by position";
  EXPECT_NEAR(sumX / 400, p->x, 24);
  EXPECT_NEAR(sumY / 400, p->y, 24);
  EXPECT_EQ(p->shotsInFlight, 0) << "a respawn starts the count afresh";
}

TEST_F(Shots, BulletsAnimateAndLeaveByTheirType) {
  struct Anim {
    int type;
    std::vector<int> frames;  // after each of eight ticks
  };
  const Anim anims[] = {
      {10, {0, 1, 1, 0, 0, 1, 1, 0}}, {13, {0, 1, 1, 0, 0, 1, 1, 0}}, {62, {0, 1, 1, 0, 0, 1, 1, 0}},
      {63, {0, 1, 1, 0, 0, 1, 1, 0}}, {26, {0, 1, 1, 2, 2, 3, 3, 0}}, {30, {0, 1, 1, 2, 2, 3, 3, 0}},
      {40, {0, 1, 1, 2, 2, 3, 3, 0}}, {51, {0, 1, 1, 2, 2, 3, 3, 0}}, {60, {0, 0, 0, 0, 0, 0, 0, 0}},
      {61, {0, 0, 0, 0, 0, 0, 0, 0}}, {52, {0, 0, 0, 0, 0, 0, 0, 0}}, {64, {0, 0, 0, 0, 0, 0, 0, 0}},
      {70, {0, 0, 0, 1, 1, 1, 1, 2}},
  };
  for (const Anim &a : anims) {
    loadMap({});
    ObjectBullet *b = ObjectBullet::create(100, 100, 0, 0, a.type, nullptr, false);
    ASSERT_NE(b, nullptr);
    b->velocityX = 0;  // the circling shot starts sideways whatever it is given
    std::vector<int> frames;
    for (int i = 0; i < 8; ++i) {
      tick();
      frames.push_back(b->frame);
    }
    EXPECT_EQ(frames, a.frames) << "type " << a.type;
  }

  // Where they leave, in 1/16 pixel after the tick's move: enemy bullets keep a wide margin,
  // player shots the screen's, and the circling shot never leaves by position.
  struct Edge {
    int type, x, y;
    bool removed;
  };
  for (const Edge &e : {Edge{61, 0, -1440, false}, Edge{61, 0, -1441, true}, Edge{61, 0, 4640, false},
                        Edge{61, 0, 4641, true}, Edge{61, -1440, 0, false}, Edge{61, -1441, 0, true},
                        Edge{61, 6304, 0, false}, Edge{61, 6305, 0, true}, Edge{64, 0, -256, false},
                        Edge{64, 0, -257, true}, Edge{64, 4864, 3200, false}, Edge{64, 0, 3201, true},
                        Edge{64, -1, 0, true}, Edge{64, 4865, 0, true}, Edge{70, -5000, 9000, false}}) {
    loadMap({});
    ObjectBullet *b = ObjectBullet::create(0, 0, 0, 0, e.type, nullptr, false);
    ASSERT_NE(b, nullptr);
    b->velocityX = 0;
    b->x = e.x;
    b->y = e.y;
    tick();
    EXPECT_EQ(worldAt(0) == nullptr, e.removed) << "type " << e.type << " at " << e.x << "," << e.y;
  }
}

TEST_F(Shots, EnemyBulletsLeaveAnExplosionWhenShotDown) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  ObjectBullet *bone = ObjectBullet::create(100, 40, 0, 0, 48, nullptr, false);
  fire(p, 100, 44, 64, 0);
  ASSERT_NE(bone, nullptr);
  tick();
  EXPECT_EQ(worldAt(1), nullptr);
  EXPECT_EQ(p->shotsInFlight, 0);
  int fires = 0;
  forEachEntity([&](BaseMovable &e) { fires += e.kind == kind::Explosion; });
  EXPECT_EQ(fires, 1);
  EXPECT_EQ(soundCount(6), 1);
}

TEST_F(Shots, PickupsFallDriftAndVanishAtTheBottom) {
  for (int i = 0; i < 40; ++i) {
    auto *g = addEntity<ObjectGun>(false);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->x / 16, 60);
    EXPECT_LE(g->x / 16, 259);
    EXPECT_GE(g->driftX, -16);
    EXPECT_LE(g->driftX, 15);
    EXPECT_EQ(g->y, -15);
    EXPECT_EQ(g->offerCount, 9);
  }
  // The place is drawn first, then the drift, both from the placement generator.
  qz::Pcg32 place = rndPlaceGen;
  const std::vector<int> draws = drawsOf(place, {200, 32});
  const qz::Pcg32 act = rndActGen;
  auto *pup = addEntity<ObjectPowerup>(false);
  EXPECT_EQ(pup->kind, kind::ProtectPickup);
  EXPECT_EQ(pup->offerCount, 4);
  EXPECT_EQ(pup->x, (draws[0] + 60) * 16);
  EXPECT_EQ(pup->driftX, draws[1] - 16);
  EXPECT_EQ(rndPlaceGen.front(), place.front());
  EXPECT_EQ(rndActGen.front(), act.front()) << "creation decides nothing by the behaviour generator";
  tick(199);
  EXPECT_EQ(countEntities(), 41);
  tick(1);  // y 185
  EXPECT_EQ(countEntities(), 0);

  // The drift turns back once the capsule is past 16 or 288 pixels (256 and 4608 in 1/16).
  struct Edge {
    int x, drift, driftAfter;
  };
  for (const Edge &e : {Edge{260, -5, 5}, Edge{264, -8, -8}, Edge{4600, 9, -9}, Edge{4600, 8, 8}}) {
    loadMap({});
    auto *g = addEntity<ObjectGun>(false);
    g->x = e.x;
    g->driftX = e.drift;
    tick();
    EXPECT_EQ(g->x, e.x + e.drift);
    EXPECT_EQ(g->driftX, e.driftAfter) << "from " << e.x << " by " << e.drift;
  }
}

TEST_F(Shots, PickupOfferAdvancesOncePerShotEvenAPiercingOne) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  auto *g = addEntity<ObjectGun>(false);
  g->driftX = 0;
  const int gx = g->x / 16;
  // A piercing shot that stands over the capsule for several ticks.
  ObjectBullet *lingering = fire(p, gx, 0, 68, 0);
  tick(6);
  EXPECT_EQ(g->offer, 1);
  EXPECT_EQ(soundCount(11), 1);
  // Once it is gone, a plain shot counts again and ends on the capsule.
  lingering->removeMark = true;
  tick(2);
  fire(p, gx, g->y, 64, 0);
  tick();
  EXPECT_EQ(g->offer, 2);
  EXPECT_EQ(soundCount(11), 2);
  EXPECT_EQ(p->shotsInFlight, 0) << "an entity marked from outside still gives its owner the place back";
  EXPECT_EQ(liveShotsOf(p), 0);
}

TEST_F(Shots, TouchingAPickupHandsTheOfferOver) {
  struct Case {
    int holding;  // weapon the player holds
    int offer;
    bool taken;
    int weaponAfter;
  };
  for (const Case &c : {Case{0, 0, true, 0}, Case{0, 2, true, 1}, Case{2, 2, false, 2}, Case{2, 3, true, 2},
                        Case{5, 8, true, 7}, Case{4, 6, true, 5}}) {
    SCOPED_TRACE(testing::Message() << "holding " << c.holding << ", offer " << c.offer);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->weapon = c.holding;
    auto *g = addEntity<ObjectGun>(false);
    g->offer = c.offer;
    g->driftX = 0;
    g->x = p->x * 16;
    g->y = p->y - 1;
    tick();
    EXPECT_EQ(p->weapon, c.weaponAfter);
    EXPECT_EQ(worldAt(1) == nullptr, c.taken);
  }
  // Protection offers: speed, shield, invisibility, transformation.
  loadMap({});
  ObjectPlayer *p = ObjectPlayer::create(1);
  for (int offer = 0; offer < 4; ++offer) {
    auto *pup = addEntity<ObjectPowerup>(false);
    pup->offer = offer;
    pup->driftX = 0;
    pup->x = p->x * 16;
    pup->y = p->y - 1;
    tick();
  }
  EXPECT_EQ(p->speed, 4);
  EXPECT_TRUE(p->shield);
  EXPECT_EQ(p->shieldHits, 5);
  EXPECT_TRUE(p->invisible);
  EXPECT_TRUE(p->transformed);
}

}  // namespace
}  // namespace worldtest
