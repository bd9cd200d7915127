// The hit box of every player shot type and every enemy bullet type, found edge by edge: a
// point just inside each edge hits, a point just outside misses.

#include <vector>

#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using Boxes = WorldTest;

struct Box {
  int type;
  int w, h, ox, oy;  // size and offset from the sprite's corner, in pixels
};

// Weapon shots by i = type - 64, every i above 6 counting as 7: widths 4, 12, 6, 14, 14, 4,
// 10, 12 and heights 12, 12, 16, 16, 12, 10, 10, 14, centred in 17 pixels (offset
// (17 - size) / 2, truncated).
const std::vector<Box> kPlayerShots{
    {64, 4, 12, 6, 2},   {65, 12, 12, 2, 2},  {66, 6, 16, 5, 0},   {67, 14, 16, 1, 0},
    {68, 14, 12, 1, 2},  {69, 4, 10, 6, 3},   {70, 10, 10, 3, 3},  {71, 12, 14, 2, 1},
    {72, 12, 14, 2, 1},  {73, 12, 14, 2, 1},  {74, 12, 14, 2, 1},
};

// The common bullet is 4 x 4 at (2, 1); the knight's are long along their flight; every
// other enemy bullet is 10 x 10 at (3, 3).
std::vector<Box> enemyBullets() {
  std::vector<Box> out;
  for (int type : {10, 11, 12, 13, 26, 27, 28, 29, 30, 60, 62}) out.push_back({type, 10, 10, 3, 3});
  for (int type = 40; type <= 51; ++type) out.push_back({type, 10, 10, 3, 3});
  out.push_back({61, 4, 4, 2, 1});
  for (int type : {52, 56}) out.push_back({type, 5, 16, 5, 0});
  for (int type : {53, 55, 57, 59}) out.push_back({type, 10, 10, 3, 3});
  for (int type : {54, 58}) out.push_back({type, 16, 5, 0, 5});
  return out;
}

// A point probe: an entity of no size, so its box is the one pixel it stands on.
struct Probe : Dummy {
  Probe(int px, int py) : Dummy(kind::Enemy, px, py, 0, 0) {}
};

// Checks one bullet of `b.type` at pixel (x, y) + 15/16 (the fraction truncates away): the
// box spans [x + ox, x + ox + w] by [y + oy, y + oy + h], edges included.
void checkEdges(const Box &b, int testedKind) {
  SCOPED_TRACE(testing::Message() << "type " << b.type);
  constexpr int kX = 100, kY = 80;
  clearEntities();
  ObjectBullet *bullet = ObjectBullet::create(kX, kY, 0, 0, b.type, nullptr, true);
  ASSERT_NE(bullet, nullptr);
  ASSERT_EQ(bullet->kind, testedKind);
  bullet->x += 15;
  bullet->y += 15;
  const int left = kX + b.ox, top = kY + b.oy, right = left + b.w, bottom = top + b.h;
  const int midX = left + b.w / 2, midY = top + b.h / 2;
  struct Point {
    const char *edge;
    int x, y;
    bool hit;
  };
  for (const Point &p : {Point{"left", left, midY, true}, Point{"left", left - 1, midY, false},
                         Point{"right", right, midY, true}, Point{"right", right + 1, midY, false},
                         Point{"top", midX, top, true}, Point{"top", midX, top - 1, false},
                         Point{"bottom", midX, bottom, true}, Point{"bottom", midX, bottom + 1, false}}) {
    Probe probe(p.x, p.y);
    probe.checkHit(testedKind);
    EXPECT_EQ(probe.hitMark, p.hit) << p.edge << " edge at " << p.x << "," << p.y;
  }
}

TEST_F(Boxes, EveryPlayerShotType) {
  for (const Box &b : kPlayerShots) checkEdges(b, kind::PlayerShot);
}

TEST_F(Boxes, EveryEnemyBulletType) {
  for (const Box &b : enemyBullets()) checkEdges(b, kind::EnemyBullet);
}

}  // namespace
}  // namespace worldtest
