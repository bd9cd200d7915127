#pragma once
// Shots, enemy bullets and the falling pick-ups. One class, ObjectBullet, is both the player's
// shot (kind 2) and an enemy bullet (kind 1); its bullet type picks box, power, animation and
// the special cases (piercing shots, the shot that circles its owner, bullets that can be shot
// down). Player shots also count map blocks down. ObjectGun and ObjectPowerup fall from the top
// and give a weapon or a protection power-up to the player who touches them.
//
// Rules: main thread only. A shot's owner is a non-owning reference to a player, valid for the
// shot's life because players outlive every other entity. A shot gives its owner's place back
// under the shot limit exactly once, when it first ends, however many things it hits in that
// tick. Shots, bullets and pick-ups ignore the time stop.

#include <cstdint>

#include "game/monsters/entity.h"

namespace brindle {

class ObjectPlayer;

// The first player shot type; weapon w fires type kPlayerShotTypes[w].
constexpr int32_t kFirstPlayerShotType = 64;

class ObjectBullet : public BaseMovable {
public:
  int32_t velocityX = 0, velocityY = 0;  // 1/16 pixel per tick
  int32_t bulletType = 0;
  int32_t power = 0;  // damage dealt to what it hits
  int32_t frame = 0;
  ObjectPlayer *owner = nullptr;  // the player who fired it; null for enemy bullets

  // x and y in pixels. Use `create`, which also applies the common bullet's cap.
  ObjectBullet(int px, int py, int vx, int vy, int type, ObjectPlayer *shooter);

  // Builds and places a bullet; null when it was not made (a common bullet above the soft cap)
  // or refused by the list.
  static ObjectBullet *create(int px, int py, int vx, int vy, int type, ObjectPlayer *shooter, bool force);

  void draw() override;
  void think() override;
  void onRemove() override;
  // Called by a hit test that found this bullet overlapping `victim`.
  virtual void onHit(BaseMovable &victim);

  bool isPlayerShot() const { return bulletType >= kFirstPlayerShotType; }
  // Piercing shots pass through what they hit.
  bool pierces() const { return bulletType == 68 || bulletType == 69 || bulletType == 74; }
  bool circles() const { return bulletType >= 70 && bulletType <= 73; }

private:
  // Ends the shot: marks it and gives the owner its place back, once.
  void finish();
  void hitBlocks();
  void hitBlock(int row, int column);
  bool ended_ = false;
};

// A falling weapon pick-up: shooting it cycles the offer, touching it hands the offer over.
class ObjectGun : public BaseMovable {
public:
  int32_t driftX = 0;  // 1/16 pixel per tick
  int32_t offer = 0;
  int32_t offerCount = 9;

  ObjectGun();
  void draw() override;
  void think() override;

protected:
  // The icon shown over the capsule, or -1 for none.
  virtual int offerIcon() const;
};

// A falling protection pick-up: speed, shield, invisibility, transformation.
class ObjectPowerup : public ObjectGun {
public:
  ObjectPowerup();

protected:
  int offerIcon() const override;
};

// The shot tables by weapon 0..7 (types 64..70 and 74).
struct ShotShape {
  int32_t width, height, power;
};
// The shape of a player shot type; any type past 70 counts as the last weapon's.
ShotShape playerShotShape(int32_t type);

}  // namespace brindle
