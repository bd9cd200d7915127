#pragma once
// The player: the entity steered by the game's key actions. It walks through the stage map,
// fires the current weapon's shots, takes pick-ups and map items, loses lives to bullets,
// enemies and the scrolling map's bottom edge, and walks scripted paths when a stage is cleared
// and at the end of the game. Its `kind` is its state (the player kinds of entity.h).
//
// Rules: main thread only. Only player 1 is created by the game; player 2 exists in the model
// (numbers, draw offsets) but nothing starts it. A constructor number other than 1 or 2 is a
// programming error and ends the program.

#include <array>
#include <cstdint>
#include <functional>

#include "game/monsters/entity.h"

namespace brindle {

struct WeaponInfo {
  int32_t shotType;
  int32_t shotVelocity;  // vertical, 1/16 pixel per tick
  int32_t baseShotLimit;
  int32_t fireSound;
};
constexpr int kWeaponCount = 8;

struct MapCell {
  int row, column;
};
const WeaponInfo &weaponInfo(int weapon);

constexpr int32_t kPlayerStartY = 150;
constexpr int32_t kMaxLives = 9;
constexpr int32_t kMaxLivesCheat = 30;

class ObjectPlayer : public BaseMovable {
public:
  int32_t speed = 3;
  int32_t number = 1;
  int32_t weapon = 0;
  int32_t shotSpeed = -5;
  int32_t shieldHits = 0;
  int32_t invisibleTimer = 1;  // 8-tick units
  int32_t stateTimer = 0;      // ticks left in states 9 and 16
  int32_t shotLimit = 3;
  int32_t transformTimer = 0;  // 8-tick units
  int32_t graceTimer = 0;      // ticks during which blocks do not stop the player
  bool shield = false;
  bool invisible = false;
  bool transformed = false;
  bool IAmKilled = false;  // out of lives for the rest of the game
  uint16_t lives = 0;
  bool fireLatch = false;
  uint16_t IncLives = 0;  // lives owed, every one paid at the next think or scroll step

  // Sets the fields; use `create` to place the player as well.
  explicit ObjectPlayer(int playerNumber);
  static ObjectPlayer *create(int playerNumber);

  ObjectPlayer *asPlayer() override { return this; }
  void draw() override;
  void think() override;

  // Puts the player back at its start for a new stage; a player out of lives stays out.
  virtual void respawn();
  // Pays every owed life (`IncLives`).
  virtual void addLife();
  // One life more is owed (the extra-life cell, "powerup king").
  void oweLife();
  // Out of the game, or out at its next think: dead with no life left and none owed. A stage
  // end or a warp in the tick of the last death must not carry such a player into a stage.
  bool outOfLives() const;
  // One life more, up to the cap, unless out of the game. What is owed stays owed: a score
  // boundary crossed in the tick a life is owed gives both lives.
  void gainLife();
  virtual void pickupTile(int row, int column);
  virtual void moveUp();
  virtual void moveDown();
  virtual void moveLeft();
  virtual void moveRight();
  virtual bool takeWeapon(int n);
  virtual bool takePowerup(int n);
  virtual bool touchedBy(BaseMovable *e);
  virtual void onScroll();

  int32_t startX() const { return 214 - 48 * number; }

private:
  void readMove();
  void readFire();
  void fireShot(int px, int py, int vx);
  void thinkProtection();
  void thinkHits();
  void thinkState();
  void walkOut();
  void waitDead();
  void stepAsideFromHoles();
  void endingWalk();
  void besidePrincess();
  // One move step: moves when in bounds and free, else may still walk onto an item in one of
  // the probe cells (checked in order).
  void step(bool inBounds, const std::array<MapCell, 2> &cells, int32_t &axis, int32_t delta, bool upward);
};

// Called with the player's number when a player is hit; the play phase installs it.
extern std::function<void(int)> missJingleHook;

}  // namespace brindle
