#pragma once
// The stage guardians (kind 7), one per stage, created when the scrolling nears the top of
// the map. Stages 1 to 7 share one family, EnemyBigHag and six classes derived from it, with
// a common contact test, drift with the map, damage and death; stage 8 has the dark knight,
// who summons, teleports and, when beaten, sends a last wave of minions. The stage-6 digger
// leaves ground holes (kind 11) that rewrite a column of the live map, and the princess
// (kind 12) waits in her cage at the top of stage 8 for the ending.
//
// Rules:
// - Main thread only. Guardians, holes and the princess ignore the time stop.
// - Guardians and the princess are always placed (forced), so a full list can never leave a
//   stage without its end.
// - A constructor draws its start values from the placement generator (position first, then
//   the fields in order); everything decided while thinking draws from the behaviour one.
// - `die` is what "kill_devil" calls; it may be called in any state. The dark knight's death
//   takes twelve ticks of minions before it sets `devilDead`.
// - The knight's animation steps once per tick in its think; drawing only shows the chosen
//   picture, so repaints never change the game.

#include <cstdint>

#include "game/monsters/entity.h"

namespace brindle {

class EnemyBigHag : public BaseMovable {
public:
  int32_t velocityX = 0;
  int32_t shadowY = -60;  // y of the shadow sprite
  int32_t hitPoints = 25;
  int32_t guardianBulletType = 10;
  uint8_t pose = 10;  // 10 waiting, 20 attacking
  int32_t bodySprite = 0;
  int32_t shadowSprite = 0;
  int32_t poseSprite = 16;
  bool initialisedBySubclass = false;

  EnemyBigHag();
  void draw() override;
  void think() override;
  // Marks the guardian for removal, sets `devilDead`, leaves eight explosions and clears the
  // screen.
  virtual void die();
  // One in fireChance: a fast bullet at a random living player.
  virtual void fireAt();

protected:
  struct Subclass {};
  // The family's common start; the subclass sets its own position and fields.
  EnemyBigHag(Subclass, int32_t hp, int32_t pts, int32_t chance, int32_t bulletType);

  // The family's steps, in the order each class calls them.
  void clearStaleHit() { hitMark = false; }
  void contact();
  void drift();
  void bob();
  void takeDamage();
  // +speed or -speed, drawn from the placement generator.
  static int32_t randomDirection(int32_t speed);
  int32_t randomDirectionAct(int32_t speed);
  void bounceBetween(int32_t speed);  // x < 16 sets +speed, x > 256 sets -speed
  void drawShadowAt(int32_t sx, int32_t sy, int32_t sprite);
  void drawBody(int32_t sprite);
  // Sound of the death; the stage-4 guardian has its own.
  virtual int deathSound() const { return 26; }
};

class EnemyEvilOne : public EnemyBigHag {
public:
  int32_t velocityY = 0;
  int32_t targetX = 0, targetY = -50;
  int32_t targetStep = 3;
  EnemyEvilOne();
  void draw() override;
  void think() override;
};

class EnemyCyclop : public EnemyBigHag {
public:
  int32_t mode = 1;  // 1 walking, 2 jumping
  int32_t velocityY = 0;
  int32_t jumpTimer = 0;
  EnemyCyclop();
  void draw() override;
  void think() override;
};

class EnemyBigVampir : public EnemyBigHag {
public:
  int32_t mode = 1;  // 1 resting, 2 flying
  int32_t modeTimer = 0;
  int32_t flySprite1 = 3, flySprite2 = 4;
  EnemyBigVampir();
  void draw() override;
  void think() override;
};

class EnemyKraken : public EnemyBigHag {
public:
  int32_t rightSprite1 = 10, rightSprite2 = 11, leftSprite1 = 18, leftSprite2 = 19;
  uint8_t modeTimer = 0;  // pose 1 surfaced, 2 submerged
  EnemyKraken();
  void draw() override;
  void think() override;
};

class EnemyDebil : public EnemyBigHag {
public:
  int32_t walkSprite1 = 13, walkSprite2 = 14, painSprite1 = 20, painSprite2 = 21;
  uint8_t face = 0;  // 0 plain, 1 and 2 pained; pose 1 walking, 2 standing
  EnemyDebil();
  void draw() override;
  void think() override;

protected:
  int deathSound() const override { return 5; }
};

class EnemyDigger : public EnemyBigHag {
public:
  int32_t walkSprite1 = 8, walkSprite2 = 9, jumpSprite = 22;
  int32_t velocityY = 0;  // pose 1 walking, 2 jumping
  EnemyDigger();
  void draw() override;
  void think() override;
  // Where a hole dug from here would be: the column under the digger's middle, one along.
  int32_t holeX() const { return ((x + 8) / 16) * 16 + 16; }
};

class EnemyDarkKnight : public BaseMovable {
public:
  uint8_t state = 1;  // 1 walking, 2 summoning, 3 vanishing, 4 coming back, 5 standing
  uint8_t hitPoints = 40;
  uint8_t counter = 0;
  uint8_t blink = 0;  // ticks of teleporting left
  int32_t velocityX = 0;
  int32_t picture = -1;  // "devil_" sprite chosen by the last think, -1 for none

  EnemyDarkKnight();
  virtual void die();
  void draw() override;
  void think() override;
  bool dying() const { return hitPoints == 0; }

private:
  void dyingTick();
  void walk();
  void animate();
};

class EnemyGroundHole : public BaseMovable {
public:
  uint8_t state = 1;  // 1 growing, 2 closing, 3 open; boxHeight is the hole's length
  static constexpr int32_t kDeepest = 112;  // the length a growing hole opens up to
  explicit EnemyGroundHole(const EnemyDigger &who);
  void draw() override {}
  void think() override;
};

class EnemyPrincess : public BaseMovable {
public:
  uint8_t state = 1;  // 1 caged, 5 cage opening, 2 coming down, 3 waiting, 4 taken by the hand
  uint8_t step = 0;
  EnemyPrincess();
  void draw() override;
  void think() override;
};

// Creates the guardian of a stage (1..8; the princess follows the knight); nothing otherwise.
void createGuardian(int stage);

}  // namespace brindle
