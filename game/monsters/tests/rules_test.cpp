// Gameplay rules at their edges: what still stops the player once the map has ended, the row
// where the scrolling map kills, the power of each weapon's shot against a guardian, the
// formation bonus when the first members fall before the last arrives, and where a formation
// run breaks in a spawn list.

#include <functional>
#include <string>
#include <vector>

#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using Rules = WorldTest;

// Solid scenery (never broken by a shot) over a whole column or a whole row of the screen.
std::vector<Cell> wallColumn(int col) {
  std::vector<Cell> cells;
  for (int row = 0; row < 13; ++row) cells.push_back({row, col, 0x0E});
  return cells;
}
std::vector<Cell> wallRow(int row) {
  std::vector<Cell> cells;
  for (int col = 0; col < kMapCols; ++col) cells.push_back({row, col, 0x0E});
  return cells;
}

// At the map's end the screen shows map rows 0 to 12, so a wall at row r lies at screen y
// 16 r. Only the upward move ignores blocks there; the probes of the other moves still stop
// the player at the wall, within one step of 3 pixels.
TEST_F(Rules, AtTheMapsEndOnlyUpwardMovesIgnoreBlocks) {
  struct Case {
    const char *name;
    ActionKey key;
    std::vector<Cell> wall;
    bool mapEnded;
    int x, y;  // the player's start
    // The edge that must stop short of the wall, and the wall's face it must not pass.
    std::function<int(const ObjectPlayer &)> edge;
    int lo, hi;
  };
  const Case cases[] = {
      // Left probe x + 2 - speed: the box's left edge stays right of column 5 (x 96).
      {"left", ActionKey::Left, wallColumn(5), true, 166, 100, [](const ObjectPlayer &p) { return p.x + 2; }, 96, 99},
      // Right probe x + speed + 13: stops left of column 15 (x 240).
      {"right", ActionKey::Right, wallColumn(15), true, 166, 100, [](const ObjectPlayer &p) { return p.x + 13; }, 237,
       240},
      // Lower probe y + speed + 16: stops above row 10 (y 160).
      {"down", ActionKey::Down, wallRow(10), true, 166, 60, [](const ObjectPlayer &p) { return p.y + 16; }, 157, 160},
      // Upward through row 4 to the stage's ceiling (38 on stage 1).
      {"up", ActionKey::Up, wallRow(4), true, 166, 150, [](const ObjectPlayer &p) { return p.y; }, 36, 39},
      // Before the map's end the same wall stops the upper probe y - speed + 10 below y 80.
      {"up, map still running", ActionKey::Up, wallRow(4), false, 166, 150,
       [](const ObjectPlayer &p) { return p.y + 10; }, 80, 83},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    loadMap({});
    for (const Cell &w : c.wall) setTile(w.code, w.row, w.col);
    scrollPos = 0;
    endOfMap = c.mapEnded;
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = c.x;
    p->y = c.y;
    hold(c.key);
    tick(80);
    hold(c.key, false);
    EXPECT_GE(c.edge(*p), c.lo) << "at " << p->x << "," << p->y;
    EXPECT_LT(c.edge(*p), c.hi) << "at " << p->x << "," << p->y;
    EXPECT_EQ(p->kind, kind::Player);
  }
}

// Row 176 is the last the player lives on; the scrolling map pushes it one row at a time.
TEST_F(Rules, PlayerLivesAtY176AndDiesAt177) {
  struct Case {
    int y;
    bool pushed;  // a block under its probe row while the map scrolls one step
    bool dies;
  };
  for (const Case &c : {Case{176, false, false}, Case{177, false, true}, Case{190, false, true}, Case{175, true, false},
                        Case{176, true, true}}) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << (c.pushed ? ", pushed" : ""));
    // The player's probe row R(y + 10) at the stage's start is row 135 for y 175 and 176.
    loadMap({{135, 10, 0x0E}, {135, 11, 0x0E}});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->y = c.y;
    if (c.pushed) {
      p->onScroll();
      EXPECT_EQ(p->y, c.y + 1);
    }
    tick();
    EXPECT_EQ(p->kind, c.dies ? kind::PlayerDead : kind::Player);
    EXPECT_EQ(p->lives, c.dies ? 4 : 5);
  }
}

// Each weapon's shot, fired by the player and taken over a guardian that is always
// vulnerable, costs it that shot's power in hit points, once per tick.
TEST_F(Rules, EachWeaponsShotTakesItsPowerFromAGuardian) {
  struct Case {
    int weapon, shotType, power;
  };
  const Case cases[] = {{0, 64, 1}, {1, 65, 2}, {2, 66, 1}, {3, 67, 2}, {4, 68, 1}, {5, 69, 2}, {6, 70, 6}, {7, 74, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "weapon " << c.weapon);
    loadMap({});
    endOfMap = true;
    createGuardian(3);
    auto *g = firstOf<EnemyEvilOne>();
    ASSERT_NE(g, nullptr);
    g->x = 100;
    g->y = 20;
    ObjectPlayer *p = ObjectPlayer::create(1);
    // The stronger forms are taken only over their plain forms.
    if (c.weapon % 2 == 1 && c.weapon < 6) {
      ASSERT_TRUE(p->takeWeapon(c.weapon));
    }
    ASSERT_TRUE(p->takeWeapon(c.weapon + 1));
    ASSERT_EQ(p->weapon, c.weapon);
    hold(ActionKey::Fire);
    tick();
    ObjectBullet *shot = nullptr;
    forEachEntity([&](BaseMovable &e) {
      auto *b = dynamic_cast<ObjectBullet *>(&e);
      if (!shot && b && b->kind == kind::PlayerShot && b->x == p->x * 16) shot = b;
    });
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->bulletType, c.shotType);
    // Over the middle of the guardian's box, which it tests before it moves.
    shot->x = (g->x + 14) * 16;
    shot->y = (g->y + 12) * 16;
    const int hp = g->hitPoints;
    ASSERT_EQ(hp, 25);
    tick();
    EXPECT_EQ(g->hitPoints, hp - c.power);
  }
}

// The first member creates the formation's count; a later member must leave a count that
// shots have already lowered, so the last member shot still pays the bonus.
TEST_F(Rules, FormationShotBeforeItsLastMemberArrivesStillPays) {
  auto V = [](int type) { return MonsterSpawn{type, 1, 0, 0, 0}; };
  for (int lastType : {spawn::Vampir, spawn::Vampir1}) {
    SCOPED_TRACE(lastType);
    loadMap({}, {V(spawn::Vampir), V(spawn::Vampir1), V(lastType)});
    ASSERT_EQ(spawnList.size(), 3u);
    ASSERT_NE(spawnList[0].groupId, 0);
    auto arrive = [](const MonsterSpawn &m) { return createEnemy(m.type, m.power, m.groupId, m.groupSize); };
    auto shoot = [](const BaseMovable *e) { ObjectBullet::create(e->x, e->y, 0, 0, 64, nullptr, true); };
    BaseMovable *first = arrive(spawnList[0]);
    tick();
    BaseMovable *second = arrive(spawnList[1]);
    shoot(first);
    tick();
    shoot(second);
    tick(2);
    ASSERT_FALSE(inWorld(first));
    ASSERT_FALSE(inWorld(second));
    EXPECT_EQ(score, 400);
    EXPECT_EQ(countKind(kind::BonusLabel), 0);
    BaseMovable *last = arrive(spawnList[2]);
    tick();
    shoot(last);
    tick(2);
    EXPECT_FALSE(inWorld(last));
    EXPECT_EQ(countKind(kind::BonusLabel), 1);
    EXPECT_EQ(score, 3 * 200 + 1000);
  }
}

// A run of vampires breaks after a member that waits more than one unit: that member still
// ends its run, the next one starts a new run.
TEST_F(Rules, FormationRunBreaksAfterADelayAboveOne) {
  struct Rec {
    int type, delay;
  };
  struct Case {
    const char *name;
    std::vector<Rec> list;
    std::vector<int> groups, sizes;
  };
  const int V = spawn::Vampir, W = spawn::Vampir1, S = spawn::Sphere;
  const Case cases[] = {
      // The member after the long wait starts nothing; the three after it do.
      {"delay 2 ends a run", {{V, 1}, {V, 1}, {V, 2}, {W, 1}, {V, 1}, {W, 1}, {V, 1}}, {1, 1, 1, 0, 2, 2, 2},
       {3, 3, 3, 0, 3, 3, 3}},
      {"delay 1 keeps it", {{V, 1}, {W, 1}, {V, 1}, {W, 1}, {V, 1}, {W, 1}}, {1, 1, 1, 1, 1, 1}, {6, 6, 6, 6, 6, 6}},
      {"a long wait first", {{V, 2}, {V, 1}, {V, 1}, {V, 1}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a long wait last", {{V, 1}, {V, 1}, {V, 1}, {V, 9}}, {1, 1, 1, 1}, {4, 4, 4, 4}},
      {"two then a long wait", {{V, 1}, {V, 3}, {V, 1}, {V, 1}, {V, 1}, {V, 1}}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 3, 3, 3}},
      {"another kind between", {{V, 1}, {V, 1}, {S, 1}, {V, 1}, {V, 1}, {V, 1}}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 3, 3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MonsterSpawn> list;
    for (const Rec &r : c.list) list.push_back({r.type, static_cast<uint16_t>(r.delay), 0, 0, 0});
    loadMap({}, list);
    std::vector<int> groups, sizes;
    for (const MonsterSpawn &m : spawnList) {
      groups.push_back(m.groupId);
      sizes.push_back(m.groupSize);
    }
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(sizes, c.sizes);
  }
}

}  // namespace
}  // namespace worldtest
