#pragma once
// The ordinary enemies: the fifteen enemy classes the stage spawn lists create by number
// (kind 3), the small guy a walking guy splits into, and the bonus label a shot-down vampire
// formation leaves (kind 17). Each class is one think and one draw over the world list's
// base rules; what they share (where they start, the common way an enemy ends, the fan of
// five bullets) is declared in enemies_shared.h, which the guardians use too.
//
// Rules:
// - Main thread only. Entities are made through `addEntity` (entity.h): a constructor only
//   sets fields and draws its start values from the placement generator, always the start
//   position first and then the fields in the order listed here; everything decided while
//   thinking draws from the behaviour generator.
// - While the time stop runs, enemies neither move nor fire (an active hag still fires), but
//   shots still hit them and may destroy them.
// - The formation table belongs to the vampires: the first member of a formation enters it,
//   every member shot down counts it down, and the world list empties it with its entities.
// - Nothing here throws; the mine's angle check ends the program on a programming error.

#include <array>
#include <cstdint>
#include <map>

#include "game/monsters/entity.h"
#include "game/monsters/spawnkinds.h"

namespace brindle {

// Formation id to the number of its members not yet shot down.
extern std::map<int32_t, int32_t> formationRemaining;

class EnemySphere : public BaseMovable {
public:
  explicit EnemySphere(int power);
  void draw() override;
  void think() override;
};

class EnemyCloud : public BaseMovable {
public:
  int32_t velocityX = 0;
  explicit EnemyCloud(int power);
  void draw() override;
  void think() override;
};

class EnemyVampir : public BaseMovable {
public:
  int32_t velocityX = 0;
  int32_t accelX = 0;
  int32_t formation = 0;  // group id, 0 for none
  EnemyVampir(int power, int32_t formationId, int32_t formationSize);
  void draw() override;
  void think() override;
  void onRemove() override;

protected:
  // The two vampires share the cry, the sprite and the formation; only their start columns
  // (left or right, picked at random) and how they fly differ.
  EnemyVampir(int power, int32_t formationId, int32_t formationSize, int32_t leftX, int32_t rightX);
  void cry();
};

class EnemyVampir1 : public EnemyVampir {
public:
  EnemyVampir1(int power, int32_t formationId, int32_t formationSize);
  void think() override;
};

class EnemyKnight : public BaseMovable {
public:
  uint8_t heading = 2;  // 1 right, 2 down, 3 left
  uint8_t hitPoints = 2;
  explicit EnemyKnight(int power);
  void draw() override;
  void think() override;

private:
  void aimedShot();
};

class EnemyCarlson : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = 0;
  int32_t facing = 0;  // 1 while moving right
  explicit EnemyCarlson(int power);
  void draw() override;
  void think() override;
};

class EnemyDaemon : public BaseMovable {
public:
  int32_t velocityX = 0;
  int32_t target = 1;  // player number
  explicit EnemyDaemon(int power);
  void draw() override;
  void think() override;
};

class EnemyHag : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = 0;
  int32_t lifeTimer = 0, volleyTimer = 0;
  int32_t savedVelocityX = 0;
  bool active = true;
  explicit EnemyHag(int power);
  void draw() override;
  void think() override;
};

class EnemyJBall : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = 0;
  int32_t squash = 0;  // 0 in the air, 1 and 2 squashed
  int32_t floor = 6;   // y of its shadow
  explicit EnemyJBall(int power);
  void draw() override;
  void think() override;
};

class EnemySkeleton : public BaseMovable {
public:
  int32_t hitPoints = 3;
  int32_t velocityX = 0;
  int32_t phase = 1;  // 1 walking, 2 falling apart, 3 apart, 4 coming together
  int32_t split = 0;  // distance of the two halves
  int32_t velocityY = -5;
  explicit EnemySkeleton(int power);
  void draw() override;
  void think() override;
};

class EnemyChaos : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = 0;
  int32_t targetX = 0, targetY = 0;
  int32_t retargetTimer = 0;
  explicit EnemyChaos(int power);
  void draw() override;
  void think() override;
};

class EnemyMine : public BaseMovable {
public:
  int32_t radius = 0;
  int32_t phase = 1;  // 1 closing in, 2 spiralling out
  int32_t Angle = 0;  // degrees, 0 to 359
  explicit EnemyMine(int power);
  void draw() override;
  void think() override;

  struct SinCos {
    int32_t sine, cosine;
  };
  // Sine and cosine of every whole degree times 1024, truncated towards zero.
  static const std::array<SinCos, 360> &table();
};

class EnemyWalkingGuy : public BaseMovable {
public:
  int32_t phaseTimer = 0;
  int32_t phase = 1;  // 1 walking, 2 flickering
  explicit EnemyWalkingGuy(int power);
  void draw() override;
  void think() override;
};

class EnemySmallGuy : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = -6;
  int32_t phase = 1;  // 1 hopping, 2 walking
  // The father is the walking guy it splits from; a reference, so it can never be missing.
  EnemySmallGuy(const EnemyWalkingGuy &father, int direction);
  void draw() override;
  void think() override;
};

class EnemyMonk : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = 0;
  int32_t targetY = 5;
  explicit EnemyMonk(int power);
  void draw() override;
  void think() override;
};

class EnemyGhost : public BaseMovable {
public:
  int32_t phaseTimer = 0;
  int32_t phase = 1;  // 1 walking, 2 resting
  explicit EnemyGhost(int power);
  void draw() override;
  void think() override;
};

// The label a completed formation leaves; it rises a little and goes.
class EnemyBonus : public BaseMovable {
public:
  explicit EnemyBonus(const BaseMovable &source);
  void draw() override;
  void think() override;
};

// Creates the ordinary enemy of a spawn number (1..17 without the pick-ups 6 and 7); other
// numbers create nothing. Returns the placed entity or null.
BaseMovable *createEnemy(int type, int power, int32_t groupId, int32_t groupSize);

}  // namespace brindle
