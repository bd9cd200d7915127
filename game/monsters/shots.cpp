/*
 * Moves shots and bullets, tests shots against breakable blocks, and runs the falling capsules. A
 * bullet's type fixes its box and power when it is built; after that think() moves it first and
 * tests it at the new place. Bullets end through finish(), which may run several times but gives
 * the owner's place back once. ObjectPowerup reuses the capsule's fall and offer cycling with its
 * own kind, offer count and icons.
 */
#include "game/monsters/shots.h"

#include <array>

#include "game/levelmap/levelmap.h"
#include "game/monsters/player.h"

namespace brindle {

namespace {

// Indexed by type minus 64, except that type 74 uses the last entry.
constexpr std::array<ShotShape, 8> kShotShapes{{
    {4, 12, 1}, {12, 12, 2}, {6, 16, 1}, {14, 16, 2}, {14, 12, 1}, {4, 10, 2}, {10, 10, 6}, {12, 14, 2},
}};

struct BoxShape {
  int32_t w, h, ox, oy;
};
// The knight's directional bullets, types 52 to 59.
constexpr std::array<BoxShape, 8> kDirectionalBoxes{{
    {5, 16, 5, 0}, {10, 10, 3, 3}, {16, 5, 0, 5}, {10, 10, 3, 3},
    {5, 16, 5, 0}, {10, 10, 3, 3}, {16, 5, 0, 5}, {10, 10, 3, 3},
}};

// The screen with a margin, in 1/16 pixel.
bool shotOffScreen(int32_t x, int32_t y) { return y < -256 || y > 3200 || x < 0 || x > 4864; }
bool bulletOffScreen(int32_t x, int32_t y) { return y < -1440 || y > 4640 || x < -1440 || x > 6304; }

}  // namespace

// Types below 64 take the first shape. Type 70 gives 6 and keeps its own entry, while 74 gives 10,
// which becomes 7.
ShotShape playerShotShape(int32_t type) {
  int i = type - kFirstPlayerShotType;
  if (i < 0) i = 0;
  if (i > 6) i = 7;
  return kShotShapes[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------- bullets

ObjectBullet::ObjectBullet(int px, int py, int vx, int vy, int type, ObjectPlayer *shooter)
    : velocityX(vx), velocityY(vy), bulletType(type), owner(shooter) {
  kind = kind::EnemyBullet;
  x = px * 16;
  y = py * 16;
  xDivisor = 16;
  yDivisor = 16;
  if (type == kCommonBulletType) {
    boxWidth = 4;
    boxHeight = 4;
    boxOffsetX = 2;
    boxOffsetY = 1;
  } else if (isPlayerShot()) {
    kind = kind::PlayerShot;
    // The circling shot starts sideways at 8 pixels a tick whatever vx says; think() then bends
    // its path.
    if (type == 70) velocityX = 128;
    const ShotShape s = playerShotShape(type);
    boxWidth = s.width;
    boxHeight = s.height;
    boxOffsetX = (17 - s.width) / 2;
    boxOffsetY = (17 - s.height) / 2;
    power = s.power;
  } else if (type >= 52 && type <= 59) {
    const BoxShape &b = kDirectionalBoxes[static_cast<size_t>(type - 52)];
    boxWidth = b.w;
    boxHeight = b.h;
    boxOffsetX = b.ox;
    boxOffsetY = b.oy;
  } else {
    boxWidth = 10;
    boxHeight = 10;
    boxOffsetX = 3;
    boxOffsetY = 3;
  }
}

ObjectBullet *ObjectBullet::create(int px, int py, int vx, int vy, int type, ObjectPlayer *shooter, bool force) {
  // The cap holds even with force set, which only reaches the list's own decision.
  if (type == kCommonBulletType && static_cast<size_t>(countEntities()) > kWorldSoftCap) return nullptr;
  return addEntity<ObjectBullet>(force, px, py, vx, vy, type, shooter);
}

void ObjectBullet::finish() {
  removeMark = true;
  if (ended_) return;
  ended_ = true;
  if (owner != nullptr && owner->shotsInFlight > 0) --owner->shotsInFlight;
}

void ObjectBullet::onRemove() {
  // A shot marked by something other than itself has not given its place back yet.
  finish();
  BaseMovable::onRemove();
}

void ObjectBullet::onHit(BaseMovable &) {
  if (pierces()) return;
  finish();
}

// The low seven bits of the state are the hits left, and bit 7 marks a hidden cell. State 0x83
// becomes 3, then 2 is stored. State 0x80 is raised to 1 first, since counting down from 0 would
// wrap to 255. The call to finish() does not ask pierces(), so blocks stop piercing shots too.
void ObjectBullet::hitBlock(int row, int column) {
  uint8_t st = getTileState(row, column);
  if (st & 0x80) {
    // The first hit on a hidden cell shows it as a block and already counts.
    st &= 0x7F;
    if (st == 0) st = 1;
    setTile(static_cast<uint8_t>(getTile(row, column) & 0x7F), row, column);
  } else if (st == 0) {
    return;  // over rubble or an uncovered item
  }
  --st;
  setTileState(st, row, column);
  finish();
  const uint8_t tile = getTile(row, column);
  if (st == 0 && (tile == 0x10 || tile == 0x17))
    putRubble(row, column);
  else
    Sound(11, column * kTileSize);
}

// Probes one row at the box's left and right edges: a 4-wide shot has offset 6 and tests px + 6
// and px + 10. A shot across two breakable cells counts both down.
void ObjectBullet::hitBlocks() {
  const int px = x / 16;
  const int py = y / 16;
  const int left = (px + boxOffsetX) / kTileSize;
  const int right = (px + 16 - boxOffsetX) / kTileSize;
  const int row = mapRowAt(py + 10);
  if (y < 0 && scrollPos / kTileSize <= 0) return;
  if (isBreakableTile(getTile(row, left))) hitBlock(row, left);
  // A narrow shot has both probes in one cell: that cell takes one hit, not two.
  if (right != left && isBreakableTile(getTile(row, right))) hitBlock(row, right);
}

void ObjectBullet::think() {
  x += velocityX;
  y += velocityY;
  if ((bulletType >= 10 && bulletType <= 13) || bulletType == 62 || bulletType == 63) {
    if (age % 2 == 0) frame = frame == 0 ? 1 : 0;
  } else if (bulletType >= 26 && bulletType <= 30) {
    if (age % 2 == 0) frame = (frame + 1) % 4;
  } else if (bulletType >= 40 && bulletType <= 51) {
    checkHit(kind::PlayerShot);
    if (age % 2 == 0) frame = (frame + 1) % 4;
  } else if (circles()) {
    if (age % 4 == 0) frame = (frame + 1) % 4;
    if (owner != nullptr) {
      // The owner's position is in whole pixels, hence the division. The pull of 3 pixels a tick
      // per tick comes after the move, so it acts from the next tick.
      velocityX += x / 16 > owner->x ? -48 : 48;
      velocityY += y / 16 > owner->y ? -48 : 48;
    }
  }

  if (isPlayerShot()) {
    hitBlocks();
    // Circling shots are exempt, so they can swing out of view and come back.
    if (!circles() && shotOffScreen(x, y)) finish();
  } else if (bulletOffScreen(x, y) || hitMark) {
    if (hitMark) makeExplosion(*this);
    finish();
  }
  // Whatever else marked this shot still gives its owner the place back, once.
  if (removeMark) finish();
}

void ObjectBullet::draw() {
  if (!(y < 3200 && y > -256 && x < 4880 && x > -16)) return;
  if (bulletType == kCommonBulletType)
    drawSprite("bullet_", frame, x / 16, y / 16);
  else
    drawSprite("spr16x16_", bulletType + frame, x / 16, y / 16);
}

// ---------------------------------------------------------------- pick-ups

ObjectGun::ObjectGun() {
  // x is in 1/16 pixel but y in whole pixels, which is why the two divisors differ.
  x = (rndPlace(200) + 60) * 16;
  y = -15;
  boxWidth = 16;
  boxHeight = 16;
  driftX = rndPlace(32) - 16;
  offerCount = 9;
  kind = kind::WeaponPickup;
  xDivisor = 16;
  yDivisor = 1;
}

ObjectPowerup::ObjectPowerup() {
  kind = kind::ProtectPickup;
  offerCount = 4;
}

// hitMark stays set between ticks, so wasHit tells whether the last tick had a hit too. A shot
// overlapping the capsule for three ticks in a row therefore advances the offer once, not three
// times.
void ObjectGun::think() {
  const bool wasHit = hitMark;
  hitMark = false;
  checkHit(kind::PlayerShot);
  if (hitMark && !wasHit) {
    offer = (offer + 1) % offerCount;
    Sound(11, x / 16);
  }
  touchPlayers();
  y += 1;
  x += driftX;
  // The reversed drift undoes the step that crossed the limit, so the capsule cannot stick at a
  // side.
  if (x < 256 || x > 4608) driftX = -driftX;
  // Falling from -15 at a pixel a tick, an untouched capsule reaches 185 and goes on its 200th
  // tick.
  if (y > 184 || touchedMark) removeMark = true;
}

// Offer 0 is empty; offer n stands for weapon n - 1, so eight weapons need an offerCount of 9.
int ObjectGun::offerIcon() const { return offer > 0 ? weaponInfo(offer - 1).shotType : -1; }

int ObjectPowerup::offerIcon() const { return 32 + offer; }

void ObjectGun::draw() {
  drawSprite("spr16x16_", 6, x / 16, y);
  if (age % 8 >= 4) return;
  const int icon = offerIcon();
  if (icon >= 0) drawSprite("spr16x16_", icon, x / 16, y);
}

}  // namespace brindle
