// The guardians' random choices, one tick at a time: the behaviour generator is seeded (the
// way a stage start seeds it, on its own stream) so that its next draws are the ones a case
// names, and the test checks the pose, state, timer or attack the guardian takes on them.
// Each seed is also chosen so that a draw over a range one larger or one smaller would give
// another number, so a guardian that asked the wrong range takes another branch.

#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <vector>

#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

// The draw rnd(n) is to give `value`.
struct Want {
  // `n` is the range the guardian asks for and `value` the result wanted, from 0 to n - 1. A range
  // of 1 matches no seed, since `gives` refuses ranges below 2.
  int n, value;
};

// The stream a stage start gives the behaviour generator.
constexpr uint64_t kActStream = 666;

// The first seed whose next draws are `wants`, in order; 0 when none is found.
uint64_t seedFor(const std::vector<Want> &wants) {
  // The lower limit matters for a wanted draw over 2. Its smaller neighbour is a range of 1, where
  // the remainder is 0 for any number, and without the limit a wanted 0 could not be found.
  auto gives = [](uint32_t r, int n, int v) { return n >= 2 && static_cast<int>(r % static_cast<uint32_t>(n)) == v; };
  // The search starts at 1, which leaves 0 free to mean that nothing was found.
  for (uint64_t s = 1; s < 50'000'000; ++s) {
    qz::Pcg32 gen;
    gen.seed(s, kActStream);
    bool ok = true;
    for (const Want &w : wants) {
      // The top bit is dropped as in drawsOf, so the remainder matches the one the game gets from
      // the same number.
      const uint32_t r = gen.front() & 0x7FFFFFFFu;
      // For a wanted 1 of 40, the number 41 passes: it leaves 1 by 40, 0 by 41 and 2 by 39. The
      // number 1 fails, because it leaves 1 by all three and could not tell the ranges apart.
      if (!gives(r, w.n, w.value) || gives(r, w.n + 1, w.value) || gives(r, w.n - 1, w.value)) {
        ok = false;
        break;
      }
      // front() only looks at the number. The generator moves on here, so the next wanted draw is
      // tested against the next number.
      gen.popFront();
    }
    if (ok) return s;
  }
  return 0;
}

int enemyBullets() { return countKind(kind::EnemyBullet); }

// The cast to a reference throws std::bad_cast on a wrong class, so a case that names the wrong
// guardian stops there and does not read a null pointer.
template <class T> T &as(BaseMovable &e) { return dynamic_cast<T &>(e); }

// One guardian, one tick. The test puts the guardian in a common starting state, `set` changes
// what the case needs, `draws` fixes the numbers the tick will meet, and `check` looks at the
// guardian and the number of enemy bullets afterwards.
struct Case {
  const char *name;
  int stage;
  bool player;  // one living player: aimed fire draws its chance (choosing among one draws nothing)
  std::function<void(BaseMovable &)> set;
  // In the order the guardian asks for them. With a player present the draw for fire comes first,
  // so {8, 1} stands before {30, 0}. Draws after the last one listed are left to the seed.
  std::vector<Want> draws;
  std::function<void(BaseMovable &, int bullets)> check;
};

using GuardianBranches = WorldTest;

// The table is built on the first call and kept, so the loop can hold references into it. H is the
// class through which pose and velocityX are reached; every guardian here except the dark knight
// derives from it.
const std::vector<Case> &cases() {
  using H = EnemyBigHag;
  static const std::vector<Case> c = {
      // ---- stage 1: waits, attacks on a rnd(40) of 1, stops on a rnd(30) of 5
      {"1 waiting attacks on rnd(40) 1", 1, false, [](BaseMovable &g) { as<H>(g).pose = 10; }, {{40, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 20); }},
      {"1 waiting waits on rnd(40) 0", 1, false, [](BaseMovable &g) { as<H>(g).pose = 10; }, {{40, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 10); }},
      // 9 of 40 is 1 of 8: a waiting guardian that drew for its fire would shoot.
      {"1 waiting never fires", 1, true, [](BaseMovable &g) { as<H>(g).pose = 10; }, {{40, 9}},
       [](BaseMovable &g, int bullets) {
         EXPECT_EQ(as<H>(g).pose, 10);
         EXPECT_EQ(bullets, 0);
       }},
      {"1 attacking stops on rnd(30) 5", 1, false, [](BaseMovable &g) { as<H>(g).pose = 20; }, {{30, 5}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 10); }},
      {"1 attacking goes on on rnd(30) 1", 1, false, [](BaseMovable &g) { as<H>(g).pose = 20; }, {{30, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 20); }},
      {"1 attacking fires on rnd(8) 1", 1, true, [](BaseMovable &g) { as<H>(g).pose = 20; }, {{8, 1}, {30, 0}},
       [](BaseMovable &g, int bullets) {
         // Fire and stopping are separate draws in the same tick: it shoots on the first and stays
         // in its attack on the second.
         EXPECT_EQ(bullets, 1);
         EXPECT_EQ(as<H>(g).pose, 20);
       }},
      {"1 attacking holds fire on rnd(8) 0", 1, true, [](BaseMovable &g) { as<H>(g).pose = 20; }, {{8, 0}, {30, 0}},
       [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 0); }},
      {"1 turns on rnd(60) 1", 1, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 10;
         as<H>(g).velocityX = 3;
       },
       {{40, 0}, {60, 1}}, [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).velocityX, -3); }},

      // ---- stage 2: the mode changes at age 7 of each 16 once its timer has run out
      {"2 resting takes off to column rnd(240) + 16, heading left", 2, false,
       [](BaseMovable &g) {
         // A timer of 1 runs out in this tick, and age 6 becomes the 7 at which the mode may
         // change. Either one alone would leave the guardian resting.
         as<EnemyBigVampir>(g).modeTimer = 1;
         g.age = 6;
       },
       {{240, 100}, {20, 5}, {512, 300}},
       [](BaseMovable &g, int bullets) {
         auto &v = as<EnemyBigVampir>(g);
         EXPECT_EQ(v.mode, 2);
         // The column is 100 + 16, the flight timer 5 + 15, and 300 lies in the upper half of 512,
         // which means left.
         EXPECT_EQ(v.x, 116);
         EXPECT_EQ(v.modeTimer, 20);
         EXPECT_EQ(v.velocityX, -2);
         EXPECT_EQ(bullets, 5) << "its fan";
       }},
      {"2 resting takes off heading right", 2, false,
       [](BaseMovable &g) {
         as<EnemyBigVampir>(g).modeTimer = 1;
         g.age = 6;
       },
       {{240, 30}, {20, 0}, {512, 100}},
       [](BaseMovable &g, int) {
         auto &v = as<EnemyBigVampir>(g);
         // The other half of the same choice: 30 + 16 gives the column, 0 + 15 the shortest
         // flight, and 100 is below 256, so it goes right.
         EXPECT_EQ(v.x, 46);
         EXPECT_EQ(v.modeTimer, 15);
         EXPECT_EQ(v.velocityX, 2);
       }},
      {"2 flying lands and cries on rnd(5) 2", 2, false,
       [](BaseMovable &g) {
         auto &v = as<EnemyBigVampir>(g);
         v.mode = 2;
         v.modeTimer = 1;
         g.age = 6;
       },
       {{5, 2}, {30, 10}},
       [](BaseMovable &g, int) {
         auto &v = as<EnemyBigVampir>(g);
         // The cry itself is not looked at here; BranchesMakeTheirSounds counts it. This case
         // fixes the rest time of 10 + 20 that is drawn after it.
         EXPECT_EQ(v.mode, 1);
         EXPECT_EQ(v.modeTimer, 30);
       }},
      {"2 flying lands quietly on rnd(5) 1", 2, false,
       [](BaseMovable &g) {
         auto &v = as<EnemyBigVampir>(g);
         v.mode = 2;
         v.modeTimer = 1;
         g.age = 6;
       },
       {{5, 1}, {30, 0}},
       [](BaseMovable &g, int) {
         // Apart from the cry, landing quietly ends in the same mode, and the timer draw still
         // follows: 0 + 20.
         auto &v = as<EnemyBigVampir>(g);
         EXPECT_EQ(v.mode, 1);
         EXPECT_EQ(v.modeTimer, 20);
       }},
      {"2 flying fires on rnd(8) 1", 2, true,
       [](BaseMovable &g) {
         as<EnemyBigVampir>(g).mode = 2;
         // A timer far from its end rules out a mode change, so the first number drawn is the one
         // for fire.
         as<EnemyBigVampir>(g).modeTimer = 50;
       },
       {{8, 1}}, [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 1); }},
      {"2 resting never fires", 2, true, [](BaseMovable &g) { as<EnemyBigVampir>(g).modeTimer = 50; }, {{8, 1}},
       [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 0); }},

      // ---- stage 3: always attacks; its target turns on a rnd(50) of 1
      {"3 target turns on rnd(50) 1", 3, false, [](BaseMovable &) {}, {{50, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyEvilOne>(g).targetStep, -3); }},
      {"3 target goes on on rnd(50) 0", 3, false, [](BaseMovable &) {}, {{50, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyEvilOne>(g).targetStep, 3); }},
      {"3 fires on rnd(8) 1", 3, true, [](BaseMovable &) {}, {{8, 1}, {50, 0}},
       [](BaseMovable &g, int bullets) {
         EXPECT_EQ(bullets, 1);
         EXPECT_EQ(as<EnemyEvilOne>(g).targetStep, 3);
       }},

      // ---- stage 4: stands on a rnd(40) of 1; standing, its face changes every 8 ticks
      {"4 walking stands on rnd(40) 1", 4, false, [](BaseMovable &g) { as<H>(g).pose = 1; }, {{40, 1}, {50, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 2); }},
      {"4 walking walks on on rnd(40) 0", 4, false, [](BaseMovable &g) { as<H>(g).pose = 1; }, {{40, 0}, {50, 0}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<H>(g).pose, 1);
         // From 120 it moves one step of 2, so it walked in this same tick.
         EXPECT_EQ(g.x, 122);
       }},
      {"4 turns on rnd(50) 1", 4, false, [](BaseMovable &g) { as<H>(g).pose = 1; }, {{40, 0}, {50, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).velocityX, -2); }},
      {"4 plain face pains on the first rnd(3) 1", 4, false,
       [](BaseMovable &g) {
         // Age 7 becomes 8, one of the marks at which a standing guardian draws for its face.
         as<H>(g).pose = 2;
         g.age = 7;
       },
       {{3, 1}, {20, 0}, {50, 0}},
       [](BaseMovable &g, int) {
         // A 1 on the first draw settles the face, and the second draw over 3 is skipped. That is
         // why this case lists 3, 20, 50 while the next ones list 3 twice.
         EXPECT_EQ(as<EnemyDebil>(g).face, 1);
         EXPECT_EQ(as<H>(g).pose, 2);
       }},
      {"4 plain face pains the other way on the second rnd(3) 1", 4, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         g.age = 7;
       },
       {{3, 0}, {3, 1}, {20, 0}, {50, 0}}, [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDebil>(g).face, 2); }},
      {"4 plain face stays plain", 4, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         g.age = 7;
       },
       {{3, 0}, {3, 2}, {20, 0}, {50, 0}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<EnemyDebil>(g).face, 0);
         EXPECT_EQ(as<H>(g).pose, 2);
       }},
      {"4 pained face clears on rnd(3) 1", 4, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         // A pained face needs one draw to clear, whichever way it was pained, so the range of 20
         // follows directly.
         as<EnemyDebil>(g).face = 2;
         g.age = 7;
       },
       {{3, 1}, {20, 0}, {50, 0}}, [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDebil>(g).face, 0); }},
      {"4 standing walks again on rnd(20) 1", 4, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         g.age = 7;
       },
       {{3, 0}, {3, 0}, {20, 1}, {50, 0}}, [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 1); }},
      // Between the 8-tick marks only the turn draws: 100 of 150 is 0 of 50 (no turn) and 1
      // of 3, which would pain a face drawn for.
      {"4 standing keeps its face between the 8-tick marks", 4, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         // Age 8 becomes 9, just past the mark. 50 and 3 both divide 150, so a number that leaves
         // 100 by 150 leaves 0 by 50 and 1 by 3, and one wanted draw settles both ranges.
         g.age = 8;
       },
       {{150, 100}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<EnemyDebil>(g).face, 0);
         EXPECT_EQ(as<H>(g).pose, 2);
         EXPECT_EQ(as<H>(g).velocityX, 2);
       }},
      {"4 fires on rnd(8) 1", 4, true, [](BaseMovable &g) { as<H>(g).pose = 1; }, {{8, 1}, {40, 0}, {50, 0}},
       [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 1); }},

      // ---- stage 5: dives and surfaces for rnd(30) + 30 ticks, fires only surfaced
      {"5 surfaced dives for rnd(30) + 30", 5, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 1;
         as<EnemyKraken>(g).modeTimer = 1;
       },
       {{30, 7}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<H>(g).pose, 2);
         // 7 + 30. The new timer is not run down in the tick that sets it, unlike the cyclop's
         // after a landing.
         EXPECT_EQ(as<EnemyKraken>(g).modeTimer, 37);
       }},
      {"5 submerged surfaces for rnd(30) + 30", 5, false,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         as<EnemyKraken>(g).modeTimer = 1;
       },
       {{30, 0}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<H>(g).pose, 1);
         EXPECT_EQ(as<EnemyKraken>(g).modeTimer, 30);
       }},
      {"5 surfaced fires on rnd(4) 1", 5, true,
       [](BaseMovable &g) {
         as<H>(g).pose = 1;
         as<EnemyKraken>(g).modeTimer = 50;
       },
       {{4, 1}}, [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 1); }},
      {"5 submerged never fires", 5, true,
       [](BaseMovable &g) {
         as<H>(g).pose = 2;
         as<EnemyKraken>(g).modeTimer = 50;
       },
       {{4, 1}}, [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 0); }},

      // ---- stage 6: at the map's end jumps on a rnd(40) of 1 unless its column holds a hole
      {"6 jumps on rnd(40) 1", 6, false, [](BaseMovable &) {}, {{40, 1}, {50, 0}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<H>(g).pose, 2);
         // Rows grow downwards, so the negative speed is upwards.
         EXPECT_EQ(as<EnemyDigger>(g).velocityY, -6);
       }},
      {"6 walks on on rnd(40) 0", 6, false, [](BaseMovable &) {}, {{40, 0}, {50, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 1); }},
      {"6 never jumps into an open hole", 6, false,
       [](BaseMovable &g) { addEntity<EnemyGroundHole>(false, as<EnemyDigger>(g)); }, {{40, 1}, {50, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).pose, 1); }},
      {"6 turns on rnd(50) 1", 6, false, [](BaseMovable &) {}, {{40, 0}, {50, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<H>(g).velocityX, -2); }},
      {"6 fires on rnd(12) 1", 6, true, [](BaseMovable &) {}, {{12, 1}, {40, 0}, {50, 0}},
       [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 1); }},

      // ---- stage 7: jumps at step 11 of its walk once its timer has run out
      {"7 jumps to the left on rnd(512) of 256 or more", 7, false,
       [](BaseMovable &g) {
         // A timer of 1 runs out in this tick, and the walk already stands at the step from which
         // it may jump.
         as<EnemyCyclop>(g).jumpTimer = 1;
         g.age = 11;
       },
       {{512, 300}},
       [](BaseMovable &g, int) {
         auto &c = as<EnemyCyclop>(g);
         EXPECT_EQ(c.mode, 2);
         EXPECT_EQ(c.velocityY, -7);
         // The jump goes left for the upper half of the 512 and right for the lower half, always 3
         // a tick sideways.
         EXPECT_EQ(c.velocityX, -3);
       }},
      {"7 jumps to the right on rnd(512) below 256", 7, false,
       [](BaseMovable &g) {
         as<EnemyCyclop>(g).jumpTimer = 1;
         g.age = 11;
       },
       {{512, 100}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<EnemyCyclop>(g).mode, 2);
         EXPECT_EQ(as<EnemyCyclop>(g).velocityX, 3);
       }},
      // Landing sets the timer to rnd(30) + 20 and the walk to step 11; the timer already
      // runs in the landing tick.
      {"7 lands and waits rnd(30) + 20", 7, false,
       [](BaseMovable &g) {
         auto &c = as<EnemyCyclop>(g);
         c.mode = 2;
         // The take-off speed is -7, so 7 marks the end of the fall. Age 5 is any step other than
         // 11, which shows that the landing resets the walk.
         c.velocityY = 7;
         g.age = 5;
       },
       {{30, 4}},
       [](BaseMovable &g, int) {
         auto &c = as<EnemyCyclop>(g);
         EXPECT_EQ(c.mode, 1);
         // 4 + 20 gives 24, less the one this tick already takes.
         EXPECT_EQ(c.jumpTimer, 23);
         EXPECT_EQ(g.age, 12);
       }},
      {"7 fires on rnd(15) 1", 7, true, [](BaseMovable &g) { as<EnemyCyclop>(g).jumpTimer = 50; }, {{15, 1}},
       [](BaseMovable &, int bullets) { EXPECT_EQ(bullets, 1); }},

      // ---- stage 8: walking it turns on rnd(80), then teleports, summons or stands
      {"8 walking turns on rnd(80) 1", 8, false, [](BaseMovable &) {}, {{80, 1}, {40, 0}, {30, 0}, {60, 0}},
       [](BaseMovable &g, int) {
         // A turn does not end the walk. The draws over 40, 30 and 60 still follow, and all three
         // must miss for it to stay in state 1.
         EXPECT_EQ(as<EnemyDarkKnight>(g).velocityX, -2);
         EXPECT_EQ(as<EnemyDarkKnight>(g).state, 1);
       }},
      {"8 walking teleports on rnd(40) 1 for rnd(30) + 20 ticks", 8, false, [](BaseMovable &) {},
       {{80, 0}, {40, 1}, {30, 7}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<EnemyDarkKnight>(g).state, 3);
         // 7 + 20. The teleport ends the choice, so the draws over 30 and 60 for summoning and
         // standing do not follow; the 30 listed here is the one for the length.
         EXPECT_EQ(as<EnemyDarkKnight>(g).blink, 27);
       }},
      {"8 walking summons on rnd(30) 1", 8, false, [](BaseMovable &) {}, {{80, 0}, {40, 0}, {30, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDarkKnight>(g).state, 2); }},
      {"8 walking stands on rnd(60) 1", 8, false, [](BaseMovable &) {}, {{80, 0}, {40, 0}, {30, 0}, {60, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDarkKnight>(g).state, 5); }},
      {"8 walking walks on", 8, false, [](BaseMovable &) {}, {{80, 0}, {40, 0}, {30, 0}, {60, 0}},
       [](BaseMovable &g, int) {
         EXPECT_EQ(as<EnemyDarkKnight>(g).state, 1);
         EXPECT_EQ(g.x, 122);
       }},
      {"8 summoning ends on rnd(6) 1", 8, false, [](BaseMovable &g) { as<EnemyDarkKnight>(g).state = 2; }, {{6, 1}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDarkKnight>(g).state, 1); }},
      {"8 summoning goes on on rnd(6) 0", 8, false, [](BaseMovable &g) { as<EnemyDarkKnight>(g).state = 2; }, {{6, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDarkKnight>(g).state, 2); }},
      {"8 standing walks again on rnd(7) 1", 8, false, [](BaseMovable &g) { as<EnemyDarkKnight>(g).state = 5; },
       {{7, 1}}, [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDarkKnight>(g).state, 1); }},
      {"8 standing stays on rnd(7) 0", 8, false, [](BaseMovable &g) { as<EnemyDarkKnight>(g).state = 5; }, {{7, 0}},
       [](BaseMovable &g, int) { EXPECT_EQ(as<EnemyDarkKnight>(g).state, 5); }},
      {"8 gone, it reappears at rnd(256) + 16", 8, false,
       [](BaseMovable &g) {
         // At this count it takes its new column, 200 + 16 = 216. The draw over 80 that follows is
         // the turn, which it declines.
         as<EnemyDarkKnight>(g).blink = 5;
         as<EnemyDarkKnight>(g).counter = 1;  // holds its walk still
       },
       {{256, 200}, {80, 0}}, [](BaseMovable &g, int) { EXPECT_EQ(g.x, 216); }},
  };
  return c;
}

TEST_F(GuardianBranches, EachGuardianTakesTheBranchItsDrawPicks) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    loadMap({});
    scrollPos = 0;
    endOfMap = true;  // the map stands still: no drift, and the digger may jump
    cheatInvul = true;
    if (c.player) ObjectPlayer::create(1);
    if (c.stage == 8)
      addEntity<EnemyDarkKnight>(true);
    else
      createGuardian(c.stage);
    // The dark knight is not an EnemyBigHag, so the first search comes back empty for stage 8 and
    // the second one finds it.
    BaseMovable *g = firstOf<EnemyBigHag>();
    if (!g) g = firstOf<EnemyDarkKnight>();
    ASSERT_NE(g, nullptr);
    // Fixed numbers let the checks name exact results such as 122. They come before the case's own
    // `set`, which may overwrite the age.
    g->x = 120;
    g->y = 40;
    g->age = 0;
    if (auto *h = dynamic_cast<EnemyBigHag *>(g)) {
      // Whichever way the guardian set out, it now goes right, so a turn shows as a negative
      // speed.
      h->velocityX = std::abs(h->velocityX);
      if (auto *e = dynamic_cast<EnemyEvilOne *>(h)) {
        // The target is pinned as well, so a turn of its step from 3 to -3 is the draw's doing and
        // not that of where it began.
        e->targetX = 130;
        e->targetY = 40;
        e->targetStep = 3;
      }
    } else {
      as<EnemyDarkKnight>(*g).velocityX = 2;
    }
    // The state is set before the generator is seeded, so anything drawn while the guardian or the
    // hole is made cannot use up the numbers meant for the tick.
    c.set(*g);
    const uint64_t seed = seedFor(c.draws);
    // Seed 0 is the search's sign of failure. Running on with it would test some other branch.
    ASSERT_NE(seed, 0u);
    rndActGen.seed(seed, kActStream);
    soundRec.reset();
    // Just one tick, because the wanted numbers cover no more. The bullets counted next are
    // therefore those of this tick.
    tick();
    c.check(*g, enemyBullets());
  }
}

// Sounds that go with a branch.
TEST_F(GuardianBranches, BranchesMakeTheirSounds) {
  // `times` is an exact count. The rows with 0 show that the sound belongs to the branch and is
  // not made by every landing or every choice.
  struct Case {
    const char *name;
    int stage;
    std::function<void(BaseMovable &)> set;
    std::vector<Want> draws;
    int sound, times;
  };
  // The same state as in the landing cases above: flying, with the timer about to run out at age
  // 7.
  auto flying = [](BaseMovable &g) {
    auto &v = as<EnemyBigVampir>(g);
    v.mode = 2;
    v.modeTimer = 1;
    g.age = 6;
  };
  const Case sounds[] = {
      {"the big vampire cries as it lands on rnd(5) 2", 2, flying, {{5, 2}, {30, 0}}, 14, 1},
      {"and lands quietly on rnd(5) 1", 2, flying, {{5, 1}, {30, 0}}, 14, 0},
      {"the big vampire's take-off", 2,
       [](BaseMovable &g) {
         as<EnemyBigVampir>(g).modeTimer = 1;
         g.age = 6;
       },
       {{240, 100}, {20, 5}, {512, 300}}, 9, 1},
      {"the knight's teleport", 8, [](BaseMovable &) {}, {{80, 0}, {40, 1}, {30, 7}}, 9, 1},
      {"the knight summoning instead", 8, [](BaseMovable &) {}, {{80, 0}, {40, 0}, {30, 1}}, 9, 0},
  };
  for (const Case &c : sounds) {
    SCOPED_TRACE(c.name);
    loadMap({});
    endOfMap = true;
    if (c.stage == 8)
      addEntity<EnemyDarkKnight>(true);
    else
      createGuardian(c.stage);
    BaseMovable *g = firstOf<EnemyBigHag>();
    if (!g) g = firstOf<EnemyDarkKnight>();
    ASSERT_NE(g, nullptr);
    g->x = 120;
    g->y = 40;
    c.set(*g);
    rndActGen.seed(seedFor(c.draws), kActStream);
    // Sounds made while the guardian was created are dropped, so the count holds this one tick.
    soundRec.reset();
    tick();
    EXPECT_EQ(soundCount(c.sound), c.times);
  }
}

// The dying knight's minion each tick: rnd(4) picks the kind, rnd(10) + 80 its power,
// x + rnd(56) - 16 (kept within 4 to 300) and y + rnd(40) its place.
TEST_F(GuardianBranches, DyingKnightsDrawsPickEachMinion) {
  // `which` is the draw over 4 and `x` the column after the limits are applied. The draws for
  // power and row stay the same in every case.
  struct Case {
    int which, knightX;
    int dx;  // the rnd(56) draw
    const std::type_info *minionClass;
    int x;  // where the minion lands
  };
  // 120 + 30 - 16 is 134. At the right, 290 + 40 - 16 is 314 and is held at 300; at the left, 10 +
  // 2 - 16 is -4 and is held at 4.
  const Case cases[] = {
      {0, 120, 30, &typeid(EnemyKnight), 134},     {1, 120, 30, &typeid(EnemySkeleton), 134},
      {2, 120, 30, &typeid(EnemyWalkingGuy), 134}, {3, 120, 30, &typeid(EnemyGhost), 134},
      {0, 290, 40, &typeid(EnemyKnight), 300},     {0, 10, 2, &typeid(EnemyKnight), 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "rnd(4) " << c.which << " at x " << c.knightX);
    loadMap({});
    endOfMap = true;
    auto *k = addEntity<EnemyDarkKnight>(true);
    k->x = c.knightX;
    k->y = 40;
    k->die();
    // Seeded after die(), so the four draws are the first the tick makes: kind, power, column,
    // row.
    rndActGen.seed(seedFor({{4, c.which}, {10, 3}, {56, c.dx}, {40, 10}}), kActStream);
    tick();
    BaseMovable *minion = nullptr;
    int minions = 0;
    forEachEntity([&](BaseMovable &e) {
      // The dying knight is still in the list itself and must not be counted as its own minion.
      if (&e == k || e.kind != kind::Enemy) return;
      ++minions;
      minion = &e;
    });
    // A fatal check, since the pointer stays null when no minion was made and is read right after.
    ASSERT_EQ(minions, 1);
    // typeid compares the exact class, where a cast would also accept a derived one.
    EXPECT_TRUE(typeid(*minion) == *c.minionClass) << typeid(*minion).name();
    // 3 + 80 for the power, and below 40 + 10 for the row. The minion has not moved in the tick
    // that made it, or these places would be off.
    EXPECT_EQ(minion->fireChance, 83);
    EXPECT_EQ(minion->x, c.x);
    EXPECT_EQ(minion->y, 50);
  }
}

}  // namespace
}  // namespace worldtest
