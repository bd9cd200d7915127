// Guardian rules at their edges: the stage-4 guardian's pained face turns shots away, and a
// guardian's aimed bullet leaves from its place with the velocity its aim gives for where the
// player stands.

#include <vector>

#include "game/monsters/guardians.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using GuardianRules = WorldTest;

// Standing, the stage-4 guardian can be hurt only while its face is plain; a pained face lets
// the shot pass on. A hit shows the pain.
TEST_F(GuardianRules, StageFourGuardianTakesNoDamageWhileItsFaceShowsPain) {
  struct Case {
    int face;
    bool hurt;
  };
  for (const Case &c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    SCOPED_TRACE(testing::Message() << "face " << c.face);
    loadMap({});
    endOfMap = true;
    createGuardian(4);
    auto *g = firstOf<EnemyDebil>();
    ASSERT_NE(g, nullptr);
    g->x = 100;
    g->y = 60;
    tick();  // its normal box
    g->pose = 2;
    g->face = static_cast<uint8_t>(c.face);
    g->age = 0;  // no face change in the next tick (only at multiples of 8)
    ObjectBullet *shot = ObjectBullet::create(g->x + 14, g->y + 12, 0, 0, 65, nullptr, true);  // power 2
    ASSERT_NE(shot, nullptr);
    tick();
    EXPECT_EQ(g->hitPoints, c.hurt ? 28 : 30);
    EXPECT_EQ(inWorld(shot), !c.hurt) << "a shot that did not hit flies on";
    EXPECT_EQ(g->face, c.hurt ? 1 : c.face);
  }
}

// dx = player x - guardian x + 8, dy = player y - guardian y - 4, s = |dx| + |dy|: the bullet
// flies at (dx * 120 / s, dy * 120 / s) in 1/16 pixel per tick, truncated towards zero, from
// (x + 12, y + 10), or from (x, y + 10) for the stage-1 guardian; none when s is 0.
TEST_F(GuardianRules, AimedBulletHasTheVelocityOfItsAim) {
  struct Case {
    int stage;
    int gx, gy, px, py;
    bool fires;
    int bx, by, vx, vy, type;  // in pixels and 1/16 pixel per tick
  };
  const Case cases[] = {
      // dx 108, dy 126, s 234.
      {3, 100, 20, 200, 150, true, 112, 30, 55, 64, 44},
      // dx -122, dy 56, s 178: -82.2 truncates to -82.
      {1, 150, 40, 20, 100, true, 150, 50, -82, 37, 10},
      // dx -92, dy -94, s 186: -59.4 and -60.6 truncate to -59 and -60.
      {7, 200, 120, 100, 30, true, 212, 130, -59, -60, 26},
      // dx 0, dy 100: straight down.
      {5, 100, 20, 92, 124, true, 112, 30, 0, 120, 60},
      // dx 161, dy -1, s 162: 119.3 and -0.7 truncate to 119 and 0.
      {2, 30, 100, 183, 103, true, 42, 110, 119, 0, 12},
      // The player 8 pixels left of and 4 below the guardian: no distance, no bullet.
      {6, 100, 40, 92, 44, false, 0, 0, 0, 0, 62},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage);
    loadMap({});
    endOfMap = true;
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = c.px;
    p->y = c.py;
    createGuardian(c.stage);
    auto *g = firstOf<EnemyBigHag>();
    ASSERT_NE(g, nullptr);
    g->x = c.gx;
    g->y = c.gy;
    ObjectBullet *b = nullptr;
    // One chance in the guardian's fire chance per call.
    for (int i = 0; i < 500 && !b; ++i) {
      g->fireAt();
      b = firstOf<ObjectBullet>();
    }
    if (!c.fires) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<int>({b->x, b->y, b->velocityX, b->velocityY, b->bulletType}),
              std::vector<int>({c.bx * 16, c.by * 16, c.vx, c.vy, c.type}));
    EXPECT_EQ(b->kind, kind::EnemyBullet);
    EXPECT_EQ(b->owner, nullptr);
  }
}

// The drift down the screen follows the map: a time stop holds the map still, so every
// guardian (and the princess beside the dark knight) keeps the height it would have at the
// map's end, though it still moves and fires as in any tick. The digger is left out: at the
// map's end it also starts to jump.
TEST_F(GuardianRules, TimeStopHoldsTheGuardiansOnTheirPlaceInTheMap) {
  for (int stage : {1, 2, 3, 4, 5, 7, 8}) {
    SCOPED_TRACE(testing::Message() << "stage " << stage);
    auto heights = [&](bool timeStopped) {
      loadMap({});
      endOfMap = !timeStopped;
      TimeStop = timeStopped ? 40 : 0;
      createGuardian(stage);
      tick(60);
      std::vector<int> ys;
      forEachEntity([&](BaseMovable &e) {
        if (e.kind == kind::Guardian || e.kind == kind::Princess) ys.push_back(e.y);
      });
      return ys;
    };
    const std::vector<int> atMapEnd = heights(false);
    ASSERT_EQ(atMapEnd.size(), stage == 8 ? 2u : 1u);
    EXPECT_EQ(heights(true), atMapEnd);
  }
  TimeStop = 0;
}

}  // namespace
}  // namespace worldtest
