// What the player keeps of its pick-ups: a second shield taken while one is up, a map item
// that the scrolling map brings under one side of the player only, and every step of speed
// and of the shot limit up to its cap.

#include <algorithm>
#include <tuple>
#include <vector>

#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using PickupRules = WorldTest;

// A falling capsule with `offer` that reaches the player in this tick.
void capsuleOnto(const ObjectPlayer *p, bool protection, int offer) {
  ObjectGun *g = protection ? addEntity<ObjectPowerup>(false) : addEntity<ObjectGun>(false);
  ASSERT_NE(g, nullptr);
  g->offer = offer;
  g->driftX = 0;
  g->x = p->x * 16;
  g->y = p->y - 1;
  tick();
  ASSERT_FALSE(inWorld(g)) << "taken";
}

// One common bullet onto the player from above (its box top at the player's y), one tick.
void bulletFromAbove(const ObjectPlayer *p) {
  ASSERT_NE(ObjectBullet::create(p->x, p->y - 1, 0, 0, kCommonBulletType, nullptr, false), nullptr);
  tick();
}

// Each shield adds five hits to what is left of the one still up.
TEST_F(PickupRules, SecondShieldAddsItsHitsToTheOneUp) {
  struct Case {
    int usedBefore;  // bullets the first shield stopped before the second was taken
    int stopsAfter;  // bullets stopped from then on before the shield goes
  };
  for (const Case &c : {Case{0, 10}, Case{1, 9}, Case{4, 6}, Case{5, 5}}) {
    SCOPED_TRACE(testing::Message() << c.usedBefore << " used before the second shield");
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    capsuleOnto(p, true, 1);
    ASSERT_TRUE(p->shield);
    for (int i = 0; i < c.usedBefore; ++i) bulletFromAbove(p);
    ASSERT_EQ(p->kind, kind::Player);
    EXPECT_EQ(p->shield, c.usedBefore < 5);
    capsuleOnto(p, true, 1);
    ASSERT_TRUE(p->shield);
    int stopped = 0;
    while (p->shield && p->kind == kind::Player && stopped < 30) {
      bulletFromAbove(p);
      stopped += p->kind == kind::Player;
    }
    EXPECT_EQ(stopped, c.stopsAfter);
    EXPECT_FALSE(p->shield);
    bulletFromAbove(p);
    EXPECT_EQ(p->kind, kind::PlayerDead) << "the bullet after the last shield hit kills";
    EXPECT_EQ(p->lives, 4);
  }
}

// One scroll step brings map row 133 under the player's probe row (y 150 + 10, columns 10 and
// 11 for x 166). An uncovered item under either probe is taken, the left one first, and then
// the map does not push the player; the empty item 0x12 and a still covered item are solid.
TEST_F(PickupRules, ItemUnderOneSideAsTheMapScrolls) {
  struct Case {
    const char *name;
    uint8_t left, right;
    bool leftUncovered, rightUncovered;
    int y;  // after the scroll step
    int score, timeStop;
    bool exit;
    uint8_t leftAfter, rightAfter;
  };
  const Case cases[] = {
      {"under the left side only", 0x11, 0, true, false, 150, 100, 0, false, 0x17, 0},
      {"under the right side only", 0, 0x11, false, true, 150, 100, 0, false, 0, 0x17},
      {"left, a block on the right", 0x14, 0x10, true, false, 150, 0, 40, false, 0x17, 0x10},
      {"right, a block on the left", 0x10, 0x14, false, true, 150, 0, 40, false, 0x10, 0x17},
      {"one on each side: the left one", 0x11, 0x14, true, true, 150, 100, 0, false, 0x17, 0x14},
      {"the exit on the right stays", 0, 0x16, false, true, 150, 0, 0, true, 0, 0x16},
      {"the empty item pushes", 0x12, 0, true, false, 151, 0, 0, false, 0x12, 0},
      {"the empty item left, an item right", 0x12, 0x11, true, true, 150, 100, 0, false, 0x12, 0x17},
      {"a covered item pushes", 0, 0x11, false, false, 151, 0, 0, false, 0, 0x11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    loadMap({});
    for (auto [col, code, uncovered] : {std::tuple{10, c.left, c.leftUncovered}, std::tuple{11, c.right, c.rightUncovered}}) {
      if (code == 0) continue;
      setTile(code, 133, col);
      setTileState(uncovered ? 0 : 8, 133, col);
    }
    ObjectPlayer *p = ObjectPlayer::create(1);
    ASSERT_EQ(mapRowAt(p->y + 10), 134);
    scrollPos -= 1;  // the play phase's scroll step, then each player's share of it
    ASSERT_EQ(mapRowAt(p->y + 10), 133);
    p->onScroll();
    EXPECT_EQ(p->y, c.y);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(TimeStop, c.timeStop);
    EXPECT_EQ(ExitToNextStage, c.exit);
    EXPECT_EQ(getTile(133, 10), c.leftAfter);
    EXPECT_EQ(getTile(133, 11), c.rightAfter);
    EXPECT_EQ(soundCount(12), c.score + c.timeStop > 0 || c.exit ? 1 : 0);
  }
}

// Speed rises by one per speed offer up to 8; taking the held weapon again raises the shot
// limit by one from the weapon's base up to 10. Each step is taken from a falling capsule.
TEST_F(PickupRules, SpeedAndShotLimitStepUpToTheirCaps) {
  loadMap({});
  ObjectPlayer *p = ObjectPlayer::create(1);
  std::vector<int> speeds;
  for (int i = 0; i < 7; ++i) {
    capsuleOnto(p, true, 0);
    speeds.push_back(p->speed);
  }
  EXPECT_EQ(speeds, (std::vector<int>{4, 5, 6, 7, 8, 8, 8}));

  struct Case {
    int weapon, base;
  };
  const Case cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 4}, {6, 6}, {7, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "weapon " << c.weapon);
    loadMap({});
    p = ObjectPlayer::create(1);
    if (c.weapon % 2 == 1 && c.weapon < 6) capsuleOnto(p, false, c.weapon);  // its plain form first
    if (c.weapon != 0) capsuleOnto(p, false, c.weapon + 1);  // weapon 0 is held from the start
    ASSERT_EQ(p->weapon, c.weapon);
    std::vector<int> limits{p->shotLimit}, expected{c.base};
    for (int i = 0; i < 10; ++i) {
      capsuleOnto(p, false, c.weapon + 1);
      limits.push_back(p->shotLimit);
      expected.push_back(std::min(c.base + i + 1, 10));
    }
    EXPECT_EQ(limits, expected);
  }
}

}  // namespace
}  // namespace worldtest
