// The player: start, lives, moving and its bounds, map items and blocks, firing and shot
// limits, weapons and protection, hits and deaths, the scripted walks.

#include <array>
#include <climits>
#include <vector>

#include "game/monsters/tests/worldharness.h"

namespace worldtest {
namespace {

using Player = WorldTest;

TEST_F(Player, StartsAtItsPlaceWithItsLives) {
  struct Case {
    bool cheat;
    int score;
    int lives;
  };
  for (const Case &c : {Case{false, 0, 5}, Case{true, 0, 30}, Case{false, 60000, 8}, Case{false, 200000, 9},
                        Case{true, 400000, 30}}) {
    loadMap({});
    titleCheat = c.cheat;
    score = c.score;
    ObjectPlayer *p = ObjectPlayer::create(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lives, c.lives) << c.cheat << " " << c.score;
    EXPECT_EQ(p->x, 166);
    EXPECT_EQ(p->y, 150);
    EXPECT_EQ(p->speed, 3);
    EXPECT_EQ(p->shotLimit, 3);
    EXPECT_EQ(p->kind, kind::Player);
  }
}

TEST_F(Player, ExtraLivesAreCapped) {
  for (bool cheat : {false, true}) {
    loadMap({});
    titleCheat = cheat;
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->lives = cheat ? 30 : 9;
    p->oweLife();
    p->addLife();
    EXPECT_EQ(p->lives, cheat ? 30 : 9);
  }
}

// Lives owed in one tick are all given, up to the cap.
TEST_F(Player, EveryOwedLifeIsGiven) {
  struct Case {
    const char *what;
    int cells, kings;
    int lives;  // from 5
  };
  const Case cases[] = {
      {"the extra-life cell and \"powerup king\"", 1, 1, 7},
      {"\"powerup king\" twice", 0, 2, 7},
      {"two extra-life cells", 2, 0, 7},
      {"more than the cap", 0, 12, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    loadMap({});
    setTile(0x15, 130, 10);
    setTile(0x15, 130, 11);
    ObjectPlayer *p = ObjectPlayer::create(1);
    for (int i = 0; i < c.cells; ++i) p->pickupTile(130, 10 + i);
    for (int i = 0; i < c.kings; ++i) cheatPowerup("king");
    tick();
    EXPECT_EQ(p->lives, c.lives);
    EXPECT_EQ(p->IncLives, 0) << "nothing stays owed";
  }
}

// A life owed by the extra-life cell or "powerup king" is not swallowed by the lives of a
// 20000-point boundary crossed before it is paid.
TEST_F(Player, OwedLifeAndBoundaryLivesAreAllGiven) {
  enum Owed { Cell, King };
  struct Case {
    Owed owed;
    int points;  // added at 19950
    int lives;   // after the owed life is paid
  };
  for (const Case &c : {Case{Cell, 100, 7}, Case{King, 100, 7}, Case{Cell, 20100, 8}}) {
    SCOPED_TRACE(testing::Message() << (c.owed == Cell ? "cell" : "king") << ", " << c.points << " points");
    loadMap({});
    setTile(0x15, 130, 10);  // uncovered
    ObjectPlayer *p = ObjectPlayer::create(1);
    if (c.owed == Cell)
      p->pickupTile(130, 10);
    else
      cheatPowerup("king");
    ASSERT_TRUE(p->IncLives);
    score = lastScore = 19950;
    addScore(c.points);
    EXPECT_TRUE(p->IncLives) << "still owed";
    tick();
    EXPECT_FALSE(p->IncLives);
    EXPECT_EQ(p->lives, c.lives);
  }
}

// Holds one direction until the player stops; returns where it stopped.
std::pair<int, int> walk(ObjectPlayer *p, ActionKey a, int ticks = 200) {
  hold(a);
  for (int i = 0; i < ticks; ++i) tick();
  hold(a, false);
  return {p->x, p->y};
}

TEST_F(Player, MovesAtItsSpeedWithinTheScreen) {
  struct Case {
    ActionKey key;
    int speed;
    int x, y;  // where it stops on an open map
  };
  for (const Case &c : {Case{ActionKey::Up, 3, 166, 18}, Case{ActionKey::Down, 3, 166, 171},
                        Case{ActionKey::Left, 3, 1, 150}, Case{ActionKey::Right, 3, 304, 150},
                        Case{ActionKey::Up, 8, 166, 22}, Case{ActionKey::Right, 8, 302, 150}}) {
    SCOPED_TRACE(testing::Message() << int(c.key) << " at speed " << c.speed);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->speed = c.speed;
    hold(c.key);
    tick();
    EXPECT_EQ(std::abs(p->x - 166) + std::abs(p->y - 150), c.speed) << "one step a tick";
    EXPECT_EQ(walk(p, c.key), std::make_pair(c.x, c.y));
  }
  // Both keys of one axis held: no move at all.
  loadMap({});
  ObjectPlayer *p = ObjectPlayer::create(1);
  hold(ActionKey::Up);
  hold(ActionKey::Down);
  tick(5);
  EXPECT_EQ(p->y, 150);
}

TEST_F(Player, TransformedMovesAtSixAndKeepsItsSpeed) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  ASSERT_TRUE(p->takePowerup(3));
  hold(ActionKey::Left);
  tick();
  EXPECT_EQ(p->x, 160);
  EXPECT_EQ(p->speed, 3);
}

TEST_F(Player, BlocksStopItUnlessGhostOrGrace) {
  // A block row right above the player: map row R(y - 3 + 10) for y 150 is 133.
  for (int mode = 0; mode < 3; ++mode) {
    loadMap({{133, 10, 0x10}, {133, 11, 0x10}});
    ObjectPlayer *p = ObjectPlayer::create(1);
    cheatGhost = mode == 1;
    if (mode == 2) p->graceTimer = 10;
    hold(ActionKey::Up);
    tick(3);
    if (mode == 0)
      EXPECT_EQ(p->y, 150) << "blocked";
    else
      EXPECT_EQ(p->y, 141) << "mode " << mode;
  }
}

TEST_F(Player, ProbeRowsCountTheScrollRemainder) {
  // The map row under screen height v is scroll / 16 + (v + scroll % 16) / 16. A player at
  // (166, 150) probes columns 10 and 11 going up or down and column 11 going right.
  struct Case {
    ActionKey key;
    int scroll;
    int row;
    bool blocked;
  };
  const Case cases[] = {
      {ActionKey::Up, 1984, 133, true},      // R(157) at a whole row
      {ActionKey::Up, 1978, 133, true},      // 123 + 167 / 16
      {ActionKey::Up, 1978, 132, false},     // the row without the remainder
      {ActionKey::Down, 1978, 134, true},    // R(169) = 123 + 179 / 16
      {ActionKey::Down, 1978, 133, false},
      {ActionKey::Right, 1978, 134, true},   // the lower probe R(166) = 123 + 176 / 16
      {ActionKey::Right, 1978, 133, true},   // the upper probe R(160) = 123 + 170 / 16
      {ActionKey::Right, 1978, 135, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.key) << " at scroll " << c.scroll << ", block row " << c.row);
    loadMap({{c.row, 10, 0x10}, {c.row, 11, 0x10}});
    scrollPos = c.scroll;
    ObjectPlayer *p = ObjectPlayer::create(1);
    hold(c.key);
    tick();
    EXPECT_EQ(std::abs(p->x - 166) + std::abs(p->y - 150), c.blocked ? 0 : 3);
  }
}

TEST_F(Player, WalkingIntoUncoveredItemsTakesThem) {
  struct Case {
    uint8_t code;
    int score;
    bool moved;
    uint8_t tileAfter;
  };
  for (const Case &c : {Case{0x11, 100, true, 0x17}, Case{0x12, 0, false, 0x12}, Case{0x14, 0, true, 0x17},
                        Case{0x15, 0, true, 0x17}, Case{0x16, 0, true, 0x16}}) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code));
    loadMap({{133, 11, c.code}});
    setTileState(0, 133, 11);  // as the shots leave it
    setTile(c.code, 133, 11);
    ObjectPlayer *p = ObjectPlayer::create(1);
    const int lives = p->lives;
    hold(ActionKey::Up);
    tick();
    EXPECT_EQ(p->y, c.moved ? 147 : 150);
    EXPECT_EQ(getTile(133, 11), c.tileAfter);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(TimeStop, c.code == 0x14 ? 40 : 0);
    EXPECT_EQ(ExitToNextStage, c.code == 0x16);
    EXPECT_EQ(p->lives, lives);
    tick();
    EXPECT_EQ(p->lives, lives + (c.code == 0x15)) << "the owed life comes on the next think";
  }
}

TEST_F(Player, ScreenClearItemPaysForEveryEnemy) {
  loadMap({{133, 11, 0x13}});
  setTileState(0, 133, 11);
  setTile(0x13, 133, 11);
  ObjectPlayer *p = ObjectPlayer::create(1);
  for (int i = 0; i < 3; ++i) addEntity<Dummy>(false, kind::Enemy, 20 + 30 * i, 20);
  hold(ActionKey::Up);
  tick();
  EXPECT_EQ(score, 150);
  EXPECT_EQ(soundCount(30), 1);
  EXPECT_EQ(p->y, 147);
}

TEST_F(Player, BrokenBlockDropsItsItemToBeTaken) {
  // A 100-point block two rows above; weapon 0 shots break it in 8, then the player walks on.
  loadMap({{132, 10, 0x11}});
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->x = 160;
  for (int i = 0; i < 40 && getTileState(132, 10) != 0; ++i) {
    hold(ActionKey::Fire, i % 2 == 0);
    tick();
  }
  ASSERT_EQ(getTileState(132, 10), 0);
  hold(ActionKey::Fire, false);
  walk(p, ActionKey::Up, 20);
  EXPECT_EQ(score, 100);
  EXPECT_EQ(getTile(132, 10), 0x17);
}

TEST_F(Player, FiresOncePerPressUpToItsShotLimit) {
  struct Case {
    int weapon;
    int shotsAlive;  // after six presses
    int sound;
    int type, velocityY;
  };
  for (const Case &c : {Case{0, 3, 1, 64, -128}, Case{1, 3, 1, 65, -128}, Case{2, 3, 3, 66, -192},
                        Case{3, 3, 3, 67, -192}, Case{4, 3, 0, 68, -96}, Case{5, 6, 0, 69, -96},
                        Case{6, 6, 2, 70, -300}, Case{7, 2, 7, 74, -160}}) {
    SCOPED_TRACE(testing::Message() << "weapon " << c.weapon);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->weapon = c.weapon;
    p->shotLimit = weaponInfo(c.weapon).baseShotLimit;
    hold(ActionKey::Fire);
    tick();
    // The shots as made, before their first think: (x, y, velocityX) in pixels and 1/16.
    std::vector<std::array<int, 3>> made, expected{{166, 150, c.weapon == 6 ? 128 : 0}};
    if (c.weapon == 5) {
      expected.push_back({163, 153, -48});
      expected.push_back({169, 153, 48});
    }
    forEachEntity([&](BaseMovable &e) {
      auto *b = dynamic_cast<ObjectBullet *>(&e);
      if (!b) return;
      made.push_back({b->x / 16, b->y / 16, b->velocityX});
      EXPECT_EQ(b->bulletType, c.type);
      EXPECT_EQ(b->velocityY, c.velocityY);
      EXPECT_EQ(b->owner, p);
    });
    EXPECT_EQ(made, expected);
    tick(3);
    EXPECT_EQ(p->shotsInFlight, c.weapon == 5 ? 3 : 1) << "holding fires once";
    for (int i = 0; i < 5; ++i) {
      hold(ActionKey::Fire, false);
      tick();
      hold(ActionKey::Fire);
      tick();
    }
    EXPECT_EQ(p->shotsInFlight, c.shotsAlive);
    EXPECT_EQ(soundCount(c.sound), c.weapon == 5 ? 2 : c.shotsAlive);
  }
}

TEST_F(Player, WeaponsAndTheirShotLimits) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  EXPECT_FALSE(p->takeWeapon(4)) << "weapon 3 only over weapon 2";
  EXPECT_TRUE(p->takeWeapon(3));
  EXPECT_EQ(p->weapon, 2);
  EXPECT_EQ(p->shotSpeed, -192);
  EXPECT_TRUE(p->takeWeapon(4));
  EXPECT_EQ(p->weapon, 3);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(p->takeWeapon(4));
  EXPECT_EQ(p->shotLimit, 10);
  EXPECT_TRUE(p->takeWeapon(8));
  EXPECT_EQ(p->shotLimit, 2);
  EXPECT_FALSE(p->takeWeapon(6));
  EXPECT_TRUE(p->takeWeapon(0));
  EXPECT_EQ(p->weapon, 7);
}

TEST_F(Player, ProtectionTimersRunOutInEightTickUnits) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  ASSERT_TRUE(p->takePowerup(2));
  tick(8 * 30 - 1);
  EXPECT_EQ(p->kind, kind::Player);
  tick();
  EXPECT_EQ(p->invisibleTimer, 10);
  EXPECT_EQ(p->kind, kind::PlayerBlinking);
  EXPECT_EQ(p->stateTimer, 79) << "80, and the blink's first tick";
  tick(79);
  EXPECT_EQ(p->kind, kind::Player);
  EXPECT_TRUE(p->invisible);
  tick();
  EXPECT_FALSE(p->invisible);
  EXPECT_EQ(soundCount(27), 1);
  EXPECT_EQ(soundCount(28), 40) << "the count plays 28 and 29 (sample 28) in turn";

  loadMap({});
  p = ObjectPlayer::create(1);
  ASSERT_TRUE(p->takePowerup(3));
  EXPECT_EQ(p->graceTimer, 320);
  tick(8 * 40 - 1);
  EXPECT_TRUE(p->transformed);
  tick();
  EXPECT_FALSE(p->transformed);
  EXPECT_EQ(p->graceTimer, 0);

  EXPECT_FALSE(p->takePowerup(4));
  for (int i = 0; i < 8; ++i) p->takePowerup(0);
  EXPECT_EQ(p->speed, 8);
}

TEST_F(Player, TransformedPlayerDestroysEnemiesItTouches) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->takePowerup(3);
  Dummy *enemy = addEntity<Dummy>(false, kind::Enemy, p->x, p->y);
  enemy->points = 500;
  tick();
  EXPECT_EQ(p->kind, kind::Player);
  EXPECT_EQ(worldAt(1), nullptr);
  EXPECT_EQ(score, 0);
  int fires = 0;
  forEachEntity([&](BaseMovable &e) { fires += e.kind == kind::Explosion; });
  EXPECT_EQ(fires, 1);
}

// A common enemy bullet at the player's place, its box top `dy` below the player's y.
void bulletAt(const ObjectPlayer *p, int dy) {
  ObjectBullet::create(p->x, p->y + dy - 1, 0, 0, kCommonBulletType, nullptr, false);
}

TEST_F(Player, ContactByKindAndWhoIsOffered) {
  enum Guard { None, Invisible, Blinking, Invul, Ghost, Dead };
  struct Case {
    int kind;
    Guard guard;
    int kindAfter;  // the player's
    bool touched;   // the toucher's touchedMark
    bool overlap;   // the toucher's hitMark
  };
  const Case cases[] = {
      {kind::EnemyBullet, None, kind::PlayerHit, true, true},
      {kind::GroundHole, None, kind::PlayerHit, true, true},
      {kind::GroundHole, Blinking, kind::PlayerHit, true, true},  // holes kill whatever protects
      {kind::GroundHole, Invul, kind::PlayerHit, true, true},
      {kind::Guardian, None, kind::PlayerHit, true, true},
      {kind::Guardian, Invisible, kind::Player, true, true},
      {kind::Guardian, Blinking, kind::PlayerBlinking, true, true},
      {kind::Guardian, Invul, kind::Player, true, true},
      {kind::Guardian, Ghost, kind::Player, true, true},
      {kind::Enemy, None, kind::Player, true, true},
      {kind::GroundHole, Dead, kind::PlayerDead, false, false},  // only players in play are offered
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", guard " << int(c.guard));
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    if (c.guard == Invisible) p->takePowerup(2);
    if (c.guard == Blinking) p->kind = kind::PlayerBlinking;
    if (c.guard == Dead) p->kind = kind::PlayerDead;
    cheatInvul = c.guard == Invul;
    cheatGhost = c.guard == Ghost;
    Dummy toucher(c.kind, p->x + 10, p->y + 10);
    toucher.touchPlayers();
    EXPECT_EQ(p->kind, c.kindAfter);
    EXPECT_EQ(toucher.touchedMark, c.touched);
    EXPECT_EQ(toucher.hitMark, c.overlap);
  }
  loadMap({});
  ObjectPlayer *p = ObjectPlayer::create(1);
  EXPECT_FALSE(p->touchedBy(nullptr));
  // A box just out of reach touches nothing; the borrowed box is given back.
  Dummy far(kind::GroundHole, p->x + 15, p->y);
  far.boxWidth = 4;
  far.touchPlayers();
  EXPECT_FALSE(far.hitMark);
  far.touchPlayersBox(16, 16, -4, 0);
  EXPECT_TRUE(far.hitMark);
  EXPECT_EQ(far.boxWidth, 4);
  EXPECT_EQ(far.boxOffsetX, 0);
}

TEST_F(Player, HitsShieldAndCheats) {
  struct Case {
    const char *what;
    bool shield, invul, ghost, god, invisible, blinking;
    int bulletDy;  // the bullet box's top below the player's y
    bool dies;
    bool bulletLeft;  // the bullet was never told it hit
  };
  const Case cases[] = {
      {"plain", false, false, false, false, false, false, 4, true, false},
      {"shield, from above", true, false, false, false, false, false, 2, false, false},
      {"shield, from below", true, false, false, false, false, false, 3, true, false},
      {"invul", false, true, false, false, false, false, 4, false, true},
      {"ghost", false, false, true, false, false, false, 4, false, true},
      {"god", false, false, false, true, false, false, 4, true, false},
      {"invisible: the bullet passes through", false, false, false, false, true, false, 4, false, true},
      {"respawned and blinking: not tested at all", false, false, false, false, false, true, 4, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->shield = c.shield;
    p->shieldHits = c.shield ? 1 : 0;
    if (c.invisible) p->takePowerup(2);
    if (c.blinking) {
      p->kind = kind::PlayerBlinking;
      p->stateTimer = 64;
    }
    cheatInvul = c.invul;
    cheatGhost = c.ghost;
    cheatGod = c.god;
    int misses = 0;
    missJingleHook = [&](int n) {
      EXPECT_EQ(n, 1);
      ++misses;
    };
    bulletAt(p, c.bulletDy);
    tick();  // a hit found in its own think is dealt with in the same think
    EXPECT_EQ(p->kind, c.dies ? kind::PlayerDead : c.blinking ? kind::PlayerBlinking : kind::Player);
    EXPECT_EQ(worldAt(1) != nullptr, c.bulletLeft);
    if (c.shield && !c.dies) {
      EXPECT_FALSE(p->shield) << "its last hit";
    }
    EXPECT_EQ(misses, c.dies ? 1 : 0);
    EXPECT_EQ(p->lives, c.dies && !c.god ? 4 : 5);
  }
}

TEST_F(Player, BottomEdgeKillsEvenWithCheatsAndAHitWithoutMissHookIsFine) {
  for (bool invul : {false, true}) {
    loadMap({});
    cheatInvul = invul;
    cheatGhost = invul;
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->y = 177;
    tick();  // no miss hook installed: the hit goes on without it
    EXPECT_EQ(p->kind, kind::PlayerDead);
    EXPECT_EQ(p->lives, 4);
  }
}

TEST_F(Player, ScrollingMapPushesItDown) {
  loadMap({{134, 10, 0x10}, {134, 11, 0x10}});
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->onScroll();
  EXPECT_EQ(p->y, 151);
  cheatGhost = true;
  p->onScroll();
  EXPECT_EQ(p->y, 151) << "ghosts are not pushed";
  cheatGhost = false;
  p->graceTimer = 3;
  p->onScroll();
  EXPECT_EQ(p->y, 151);
  // Dead players are not pushed; an owed life comes with the scroll step.
  p->graceTimer = 0;
  p->kind = kind::PlayerDead;
  p->IncLives = true;
  p->onScroll();
  EXPECT_EQ(p->y, 151);
  EXPECT_TRUE(p->IncLives);
  p->kind = kind::Player;
  p->onScroll();
  EXPECT_EQ(p->y, 152);
  EXPECT_EQ(p->lives, 6);
}

TEST_F(Player, DeathWaitRespawnAndBlink) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->speed = 5;
  p->shotLimit = 6;
  p->shield = true;
  p->kind = kind::PlayerHit;
  p->y = 180;
  tick();
  EXPECT_EQ(p->kind, kind::PlayerDead);
  EXPECT_EQ(p->stateTimer, 32);
  tick(32);
  EXPECT_EQ(p->kind, kind::PlayerBlinking);
  EXPECT_EQ(p->y, 150);
  EXPECT_EQ(p->speed, 4);
  EXPECT_EQ(p->shotLimit, 5);
  EXPECT_FALSE(p->shield);
  EXPECT_EQ(p->graceTimer, 64);
  // Blinking: bullets do nothing.
  bulletAt(p, 4);
  tick(63);
  EXPECT_EQ(p->kind, kind::PlayerBlinking);
  tick();
  EXPECT_EQ(p->kind, kind::Player);

  // The last life: state 9 for good.
  p->lives = 1;
  p->kind = kind::PlayerHit;
  tick(2);
  EXPECT_TRUE(p->IAmKilled);
  EXPECT_EQ(soundCount(25), 1);
  EXPECT_TRUE(allPlayersKilled());
  p->IncLives = true;
  p->addLife();
  EXPECT_EQ(p->lives, 0);
}

// Invisibility running into its last stretch blinks only in play: a player walking out of the
// stage, waiting at the gate, in the ending, or just hit, keeps its state, and the stage end
// and the death go on. The count itself runs on to its end.
TEST_F(Player, InvisibilityEndingOutsidePlayNeverPutsThePlayerBack) {
  struct Case {
    int kind, stateTimer;
    int afterOne;  // the state once the count reaches 10
    int settled;   // long after
  };
  const Case cases[] = {
      {kind::PlayerWalkOut, 0, kind::PlayerWalkOut, kind::PlayerDead},
      {kind::PlayerDead, INT_MAX, kind::PlayerDead, kind::PlayerDead},  // at the gate
      {kind::PlayerToPrincess, 0, kind::PlayerToPrincess, kind::PlayerEndDone},
      {kind::PlayerBesidePrincess, 0, kind::PlayerEndDone, kind::PlayerEndDone},  // no princess
      {kind::PlayerEndDone, 0, kind::PlayerEndDone, kind::PlayerEndDone},
      {kind::PlayerHit, 0, kind::PlayerDead, kind::Player},  // dies, respawns, plays on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.kind);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->invisible = true;
    p->invisibleTimer = 11;
    p->age = 7;  // the next tick counts down
    p->kind = c.kind;
    p->stateTimer = c.stateTimer;
    tick();
    ASSERT_EQ(p->invisibleTimer, 10);
    EXPECT_EQ(p->kind, c.afterOne);
    tick(400);
    EXPECT_EQ(p->kind, c.settled);
    EXPECT_FALSE(p->invisible);
    EXPECT_EQ(p->lives, c.kind == kind::PlayerHit ? 4 : 5);
  }
}

// A player who died in a ground hole comes back beside it, at the nearest place left or right
// that no hole reaches and that is open ground on the screen; with Left or Right still held,
// the nearest such place on that side where there is one, so that the key walks it away from
// the hole, through the whole blink and on. The hole, which tests contact after the player in
// the same tick, does not kill it again. Walking back in still kills.
TEST_F(Player, RespawnsBesideAGroundHole) {
  enum Held { None, Left, Right };
  struct Case {
    const char *what;
    int px;          // where it died
    int hx, hy, hh;  // the hole's box
    bool blockRight;  // solid scenery right of the hole, at the player's height
    Held held;       // held through the death and on
    int x;           // where it comes back
  };
  const Case cases[] = {
      // A tile clear of the hole: its box (x + 2 to x + 14) 16 pixels or more from the hole's.
      {"nearer on the right", 166, 160, 120, 112, false, None, 191},
      {"nearer on the left", 166, 176, 120, 112, false, None, 145},
      {"right side blocked", 166, 160, 120, 112, true, None, 129},
      {"at the left edge", 0, 0, 120, 112, false, None, 31},
      {"at the right edge", 300, 304, 120, 112, false, None, 273},
      {"a hole above that is still growing down", 166, 160, 100, 16, false, None, 191},
      {"on the rim of a hole below", 166, 160, 163, 112, false, None, 191},
      {"a tile clear beside a hole", 166, 197, 120, 112, false, None, 166},
      {"no hole here", 166, 96, 120, 112, false, None, 166},
      {"walked in holding Right", 166, 176, 120, 112, false, Right, 207},
      {"walked in holding Left", 166, 160, 120, 112, false, Left, 129},
      // With a key held, a second's walk that way (20 ticks at speed 3) must be clear too.
      {"Right held, no room on the right", 300, 296, 120, 112, false, Right, 205},
      // Killed outside the hole with a key held towards it: it comes back far enough off for a
      // second's walk before the hole's clearance, and so walks in only after 26 ticks.
      {"killed beside a hole, Right held towards it", 120, 160, 120, 112, false, Right, 69},
      {"killed beside a hole, Left held towards it", 220, 160, 120, 112, false, Left, 251},
      {"killed beside a hole, Right held away from it", 200, 160, 120, 112, false, Right, 200},
      {"Right held, blocked next to the hole", 166, 160, 120, 112, true, Right, 206},
      {"Left held, a hole a few steps to the left", 166, 96, 120, 112, false, Left, 187},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.blockRight)
      loadMap({{screenRow(160), 11, 0x0D}, {screenRow(160), 12, 0x0D}});
    else
      loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = c.px;
    p->kind = kind::PlayerDead;
    p->stateTimer = 1;
    Dummy *hole = add(kind::GroundHole, c.hx, c.hy, 16, c.hh);
    hole->onThink = [](Dummy &d) { d.touchPlayers(); };
    const ActionKey key = c.held == Left ? ActionKey::Left : ActionKey::Right;
    if (c.held != None) hold(key);
    tick();
    EXPECT_EQ(p->kind, kind::PlayerBlinking);
    EXPECT_EQ(p->x, c.x);
    EXPECT_EQ(p->y, 150);
    EXPECT_EQ(p->lives, 5);
    if (c.held != None) {
      // Through the blink and on. Held towards a hole, it walks in, but never within the
      // first second.
      const bool away = (c.held == Right) == (c.x > c.hx);
      tick(20);
      EXPECT_EQ(p->lives, 5);
      tick(away ? 80 : 10);
      EXPECT_EQ(p->lives, away ? 5 : 4);
      hold(key, false);
      continue;
    }
    if (c.hh < 112 || c.hy > 150 || c.x == c.px) continue;
    // Stepping back into the hole kills even while blinking.
    hold(c.x > c.hx ? ActionKey::Left : ActionKey::Right);
    tick(12);
    EXPECT_EQ(p->kind, kind::PlayerDead);
    EXPECT_EQ(p->lives, 4);
  }
}

TEST_F(Player, WalkOutTargets) {
  struct Case {
    int x, y;
  };
  for (const Case &c : {Case{166, 150}, Case{300, 150}, Case{1, 40}, Case{151, 20}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    loadMap({});
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = c.x;
    p->y = c.y;
    p->kind = kind::PlayerWalkOut;
    int ticks = 0;
    while (p->kind == kind::PlayerWalkOut && ticks < 500) {
      tick();
      ++ticks;
      ASSERT_LE(p->y, std::max(c.y, 100));
    }
    EXPECT_EQ(p->kind, kind::PlayerDead);
    EXPECT_EQ(p->x, 152);
    EXPECT_LE(p->y, 34);
    if (c.y > 34) {
      EXPECT_GE(p->y, 33);
    }
    EXPECT_EQ(p->stateTimer, INT_MAX) << "waits for the phase";
  }
}

TEST_F(Player, EndingWalkMeetsAtItsPoint) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->x = 201;
  p->y = 61;
  p->invisible = true;
  p->kind = kind::PlayerToPrincess;
  tick(100);
  EXPECT_EQ(p->x, 132);
  EXPECT_EQ(p->y, 112);
  EXPECT_FALSE(p->invisible);
  // No princess in the world: done.
  EXPECT_EQ(p->kind, kind::PlayerEndDone);
}

TEST_F(Player, EndOfMapCeilingPerStage) {
  struct Case {
    int stage, ceiling;
  };
  for (const Case &c : {Case{1, 38}, Case{5, 102}, Case{8, 118}}) {
    loadMap({});
    stagenum = c.stage;
    endOfMap = true;
    ObjectPlayer *p = ObjectPlayer::create(1);
    walk(p, ActionKey::Up, 60);
    EXPECT_LE(p->y, c.ceiling) << c.stage;
    EXPECT_GT(p->y, c.ceiling - 3) << c.stage;
  }
}

}  // namespace
}  // namespace worldtest
