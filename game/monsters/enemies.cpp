/*
 * Creates, moves and ends the enemies, and shows the bonus label. createEnemy turns a spawn number
 * into an object whose constructor calls startEnemy; from then on think looks for player shots,
 * moves and fires while time runs, and decides whether the enemy ends. A shot enemy keeps hitMark
 * when it is removed, while one that left the playfield has it cleared. Constructors draw from
 * rndPlace and think methods from rndAct, so placement and behaviour use separate random
 * sequences. Vampires of one formation also share a counter in formationRemaining.
 */
#include "game/monsters/enemies.h"

#include <cmath>
#include <cstdlib>

#include "game/levelmap/levelmap.h"
#include "game/monsters/enemies_shared.h"
#include "game/monsters/player.h"
#include "game/monsters/shots.h"
#include "game/monsters/spawnkinds.h"
#include "qz/common/fatal.h"

namespace brindle {

using namespace enemies;

// For each formation id, how many of its vampires must still be shot before the bonus is given.
std::map<int32_t, int32_t> formationRemaining;

// Group ids start at 1 again in every marked list, and a vampire adds its counter only if the id
// is missing, so old entries have to go before ids are reused.
void clearFormations() { formationRemaining.clear(); }

// ---------------------------------------------------------------- shared pieces

namespace enemies {

void startEnemy(BaseMovable &e, int power, int32_t x, int32_t points, int32_t w, int32_t h, int32_t ox,
                int32_t oy) {
  e.kind = kind::Enemy;
  e.x = x;
  // Just above the screen. A constructor that wants another height must set y after this call.
  e.y = -15;
  e.xDivisor = e.yDivisor = 1;
  // Power becomes the range of a random draw, so a larger power means fewer shots: the knight, for
  // one, fires when rndAct(fireChance) gives 1. Below 2 the draw is 0 and that shot never comes.
  e.fireChance = power;
  e.points = points;
  e.boxWidth = w;
  e.boxHeight = h;
  e.boxOffsetX = ox;
  e.boxOffsetY = oy;
}

int32_t edgeBandX() {
  // The first draw gives 16..99. Values above 50 are mirrored to 205..253, so enemies start in a
  // band on either side and not in the middle: 76 becomes 228.
  int32_t x = rndPlace(84) + 16;
  return x > 50 ? 304 - x : x;
}

// The draw is 0..511 and the division leaves 0 or 1, an even choice between the two sides.
int32_t leftOrRight(int32_t leftX, int32_t rightX) { return rndPlace(512) / 256 ? rightX : leftX; }

void removeQuietly(BaseMovable &e) {
  // With hitMark cleared, removal no longer looks like a kill. EnemyVampir::onRemove depends on
  // this to leave escaped vampires out of the count.
  e.hitMark = false;
  e.removeMark = true;
}

ObjectFire *explode(BaseMovable &e) {
  // hitMark is left set, so the removal still counts as a kill. The returned fire can be null and
  // callers that change it must check.
  e.removeMark = true;
  return makeExplosion(e);
}

ObjectFire *standardEnd(BaseMovable &e) {
  // Below the bottom edge leaving wins over a hit made in the same tick, so there is no explosion
  // there. While time stands still the position is ignored and a hit still ends the enemy.
  if (e.y < kBottomY || !timeRuns()) return e.hitMark ? explode(e) : nullptr;
  removeQuietly(e);
  return nullptr;
}

void enemyBullet(int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t type) {
  ObjectBullet::create(x, y, vx, vy, type, nullptr, false);
}

void fireFan(const BaseMovable &from, const std::array<Velocity, 5> &fan, int32_t type) {
  // The shots start at the middle of a 16-pixel-wide picture, not at its corner.
  for (const Velocity &v : fan) enemyBullet(from.x + 8, from.y + 8, v.vx, v.vy, type);
}

}  // namespace enemies

namespace {

// The style of the explosions spheres and jumping balls leave.
constexpr uint8_t kBurstStyle = 82;

void burst(BaseMovable &e) {
  if (ObjectFire *fire = explode(e)) fire->style = kBurstStyle;
  Sound(16, e.x);
}

// Whether a horizontal step would take x outside 0..304.
bool leavesSides(int32_t x, int32_t vx) { return x + vx < 0 || x + vx > 304; }

void sprite24(const BaseMovable &e, int index) { drawSprite(kSprites16x24, index, e.x, e.y); }

}  // namespace

// ---------------------------------------------------------------- 1 sphere

EnemySphere::EnemySphere(int power) { startEnemy(*this, power, rndPlace(272) + 16, 75, 12, 12, 2, 2); }

void EnemySphere::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    // Two halves of a 64-tick cycle: it sinks one pixel per tick for 32 ticks, then hangs still
    // and may fire for 32.
    if ((age / 32) % 2 == 0)
      y += 1;
    else
      fireAtPlayer(kCommonBulletType);
  }
  if (y < kBottomY || !timeRuns()) {
    // The same decision as standardEnd, written out because a sphere ends in a burst with its own
    // style and sound.
    if (hitMark) burst(*this);
  } else {
    removeQuietly(*this);
  }
}

void EnemySphere::draw() { sprite24(*this, 5 + anim(*this)); }

// ---------------------------------------------------------------- 2 cloud

EnemyCloud::EnemyCloud(int) {
  // A cloud never fires, whatever its power.
  startEnemy(*this, 0, leftOrRight(16, 288), 125, 12, 12, 2, 2);
  // Whichever side it starts on, it flies inwards.
  velocityX = x == 288 ? -2 : 2;
}

void EnemyCloud::think() {
  // hitMark stays set while the cloud falls, so the old value is needed to play the sound once and
  // not on every tick.
  bool wasHit = hitMark;
  checkHit(kind::PlayerShot);
  if (hitMark && !wasHit) Sound(31, x);
  if (timeRuns()) {
    if (!hitMark) {
      // Ten ticks down and six up in every 16 make a bobbing flight that sinks 4 pixels per cycle.
      y += age % 16 < 10 ? 1 : -1;
      x += velocityX;
    } else {
      y += 12;
    }
  }
  // It leaves only by position; the points come with it when it was hit.
  if ((17 < x && x < 287) || !timeRuns()) {
    if (y > 288) removeMark = true;
  } else {
    // At a side edge it turns back, unless it is already below 80, where the edge takes it out. A
    // new cloud does not turn at once: from 16 the first step reaches 18, which is just inside.
    velocityX = -velocityX;
    if (y > 80) removeMark = true;
  }
}

void EnemyCloud::draw() { sprite24(*this, 0 + anim(*this)); }

// ---------------------------------------------------------------- 3 and 4 vampires

EnemyVampir::EnemyVampir(int power, int32_t formationId, int32_t formationSize, int32_t leftX, int32_t rightX)
    : formation(formationId) {
  startEnemy(*this, power, leftOrRight(leftX, rightX), 200, 16, 8, 0, 4);
  // The first vampire of a formation to appear sets the counter to the full size; the later ones
  // find it and leave it alone, so kills made in between are not lost.
  if (formation != 0 && !formationRemaining.contains(formation)) formationRemaining[formation] = formationSize;
}

EnemyVampir::EnemyVampir(int power, int32_t formationId, int32_t formationSize)
    : EnemyVampir(power, formationId, formationSize, 0, 304) {
  bool fromLeft = x == 0;
  velocityX = fromLeft ? 15 : -15;
  // The speed drops by one per tick and the vampire swings back. From the left it covers 15 + 14 +
  // ... + 1 = 120 pixels, is at 0 again after 31 steps, and leaves with the next one. It has come
  // down about 130 pixels by then, so think needs no test for the bottom.
  accelX = fromLeft ? 1 : -1;
}

void EnemyVampir::cry() {
  // One chance in 200 per tick. The draw is made even while time stands still.
  if (rndAct(200) == 5) Sound(4, x);
}

void EnemyVampir::think() {
  checkHit(kind::PlayerShot);
  cry();
  if (timeRuns()) {
    x += velocityX;
    velocityX -= accelX;
    y += 4;
    fireAtPlayer(kCommonBulletType);
  }
  if ((0 <= x && x <= 304) || !timeRuns()) {
    if (hitMark) explode(*this);
  } else {
    // The sides are the way out for this kind, and an escaped vampire makes its formation's bonus
    // unreachable.
    removeQuietly(*this);
  }
}

void EnemyVampir::onRemove() {
  if (hitMark && formation != 0) {
    auto it = formationRemaining.find(formation);
    // The test for a positive count keeps it from going below zero and the bonus from being paid
    // twice. In a formation of three, the kills take it to 2, 1 and 0, and the last one earns 1000
    // points and the label.
    if (it != formationRemaining.end() && it->second > 0 && --it->second == 0) {
      addScore(1000);
      addEntity<EnemyBonus>(true, *this);
    }
  }
  BaseMovable::onRemove();
}

void EnemyVampir::draw() { sprite24(*this, 13 + anim(*this)); }

EnemyVampir1::EnemyVampir1(int power, int32_t formationId, int32_t formationSize)
    : EnemyVampir(power, formationId, formationSize, 22, 282) {
  // The start is 22 or 282, so this sends it inwards.
  velocityX = x > 99 ? -8 : 8;
}

void EnemyVampir1::think() {
  checkHit(kind::PlayerShot);
  cry();
  if (timeRuns()) {
    x += velocityX;
    y += 2;
    fireAtPlayer(kCommonBulletType);
    // Beyond 22..282 the speed is pulled back by 2 per tick, which gives a soft turn: reaching 286
    // at speed 8 it slows to 6, 4, 2 and 0, stops at 298 and comes back.
    if (x < 22) velocityX += 2;
    if (x > 282) velocityX -= 2;
  }
  standardEnd(*this);
}

// ---------------------------------------------------------------- 5 knight

EnemyKnight::EnemyKnight(int power) { startEnemy(*this, power, rndPlace(272) + 16, 500, 16, 14, 0, 1); }

void EnemyKnight::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    if (heading == 1) x += 2;
    if (heading == 2) y += 2;
    if (heading == 3) x -= 2;
    // Headings are 1 right, 2 down and 3 left. The tests run in rising priority: low on the screen
    // it heads down, a side edge overrides that, and every 32 ticks a random heading overrides
    // both.
    if (y > 154 && heading != 2) heading = 2;
    if (x < 16) heading = 1;
    if (x > 288) heading = 3;
    if (age % 32 == 0) heading = static_cast<uint8_t>(rndAct(3) + 1);
    aimedShot();
  }
  if (y < kBottomY || !timeRuns()) {
    if (!hitMark) return;
    // Testing damage against hitPoints first keeps the 8-bit subtraction below from wrapping round
    // to a large number.
    if (hitPoints == 0 || damage >= hitPoints) {
      explode(*this);
      Sound(20, x);
    } else {
      hitPoints = static_cast<uint8_t>(hitPoints - damage);
      Sound(23, x);
      // The hit has been paid for. Left set, the mark would take hit points again on the next
      // tick.
      hitMark = false;
    }
  } else {
    removeQuietly(*this);
  }
}

// One of eight directions, the one nearest the line to the player.
void EnemyKnight::aimedShot() {
  if (rndAct(fireChance) != 1) return;
  int px = 0, py = 0;
  // A player in exactly the same column is not shot at, because the slope below divides by the
  // difference in x.
  if (!randomPlayerPos(px, py) || x == px) return;
  // Four times the slope, in whole numbers. With the knight at (100, 50) and the player at (140,
  // 90) it is -160 / -40 = 4, a diagonal; since the knight is not below the player, the shot goes
  // down and right with type 59.
  int s = ((y - py) * 4) / (x - px);
  bool below = y > py;
  int type, vx, vy;
  // Steep lines, from a slope of 1.25, become straight up or down, and flat ones under 0.5 become
  // left or right. The sign of s picks the diagonal, and below tells which way along it.
  if (s <= -5 || s >= 5) {
    type = below ? 56 : 52, vx = 0, vy = below ? -80 : 80;
  } else if (s <= -2) {
    type = below ? 57 : 53, vx = below ? 60 : -60, vy = below ? -60 : 60;
  } else if (s <= 1) {
    bool left = px < x;
    type = left ? 54 : 58, vx = left ? -80 : 80, vy = 0;
  } else {
    type = below ? 55 : 59, vx = below ? -60 : 60, vy = below ? -60 : 60;
  }
  enemyBullet(x, y, vx, vy, type);
}

void EnemyKnight::draw() { sprite24(*this, 22 + anim(*this)); }

// ---------------------------------------------------------------- 8 carlson

EnemyCarlson::EnemyCarlson(int power) {
  startEnemy(*this, power, leftOrRight(0, 304), 300, 16, 14, 0, 1);
  Sound(31, x);
  // It dives and then climbs, as the speed drops by one every second tick. A crossing at 8 pixels
  // per tick takes 38 ticks, which brings 10 down to about -9; the turn at the side starts the
  // next dive.
  velocityY = 10;
  velocityX = x == 0 ? 8 : -8;
  // Doubles as the picture offset in draw: 0 flying left, 1 flying right.
  facing = velocityX > 0;
}

void EnemyCarlson::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    x += velocityX;
    y += velocityY;
    if (age % 2 == 0) velocityY -= 1;
    if (leavesSides(x, velocityX)) {
      Sound(31, x);
      velocityX = -velocityX;
      facing = velocityX > 0;
      velocityY = 10;
    }
    fireAtPlayer(kCommonBulletType);
  }
  standardEnd(*this);
}

void EnemyCarlson::draw() { sprite24(*this, 9 + facing); }

// ---------------------------------------------------------------- 9 daemon

EnemyDaemon::EnemyDaemon(int power) {
  startEnemy(*this, power, rndPlace(304), 300, 16, 15, 0, 0);
  Sound(15, x);
  // Player numbers start at 1. The target is chosen once and kept for life.
  target = rndPlace(countPlayers()) + 1;
}

void EnemyDaemon::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    x += velocityX;
    y += 4;
    // It speeds up towards the target by 2 per tick and does not slow down near it, so it
    // overshoots and swings around the player. If that player is not found, it keeps its sideways
    // speed.
    if (ObjectPlayer *p = nthPlayer(target)) velocityX += x < p->x ? 2 : -2;
    if (leavesSides(x, velocityX)) velocityX = -velocityX;
    fireAtPlayer(kCommonBulletType);
  }
  standardEnd(*this);
}

void EnemyDaemon::draw() { sprite24(*this, 11 + anim(*this)); }

// ---------------------------------------------------------------- 10 hag

EnemyHag::EnemyHag(int power) {
  startEnemy(*this, power, edgeBandX(), 400, 15, 15, 0, 0);
  // The start is outwards, towards the nearer side; the pull to the middle in think then brings it
  // back.
  velocityX = x < 156 ? -8 : 8;
  velocityY = 1;
  lifeTimer = rndPlace(100) + 100;
  volleyTimer = rndPlace(20) + 20;
}

void EnemyHag::think() {
  checkHit(kind::PlayerShot);
  if (active) fireAtPlayer(kCommonBulletType);  // even while time stands still
  if (timeRuns()) {
    const int power = fireChance;
    x += velocityX;
    y += velocityY;
    if (--lifeTimer == 0) {
      // Switching active off ends both firing and steering, so from here it keeps the speed it
      // has.
      active = false;
      if (velocityY == 0) velocityY = -3;  // it leaves upwards
    }
    if (active) {
      // A constant pull towards column 157 and towards the hover height makes it swing around
      // both. A weak hag hovers near 31, others near 75.
      velocityX += x < 157 ? 1 : -1;
      const int32_t hover = power < 15 ? 31 : 75;
      velocityY += y < hover ? 1 : -1;
    }
    // A weak hag stops where it hovers, waits, and fires a fan before moving on.
    if (velocityY == 0 && power < 15) {
      // With steering off, velocityY stays 0 and this branch runs again on the next tick, until
      // volleyTimer is used up or lifeTimer sends the hag away.
      active = false;
      savedVelocityX = velocityX;
      velocityX = 0;
      if (volleyTimer < 1) {
        active = true;
        volleyTimer = rndAct(20) + 20;
        // After the fan it is steered again, but has just 20 ticks of life left before the next
        // decision to leave.
        lifeTimer = 20;
        velocityX = savedVelocityX;
        fireFan(*this, kSlowFan, kCommonBulletType);
      } else {
        volleyTimer -= 1;
      }
    }
    // It stops at the side instead of turning; while active, the pull to the middle gets it moving
    // again.
    if (leavesSides(x, velocityX)) velocityX = 0;
  }
  if ((-21 < y && y < kBottomY) || !timeRuns()) {
    if (hitMark) explode(*this);
  } else {
    removeQuietly(*this);
  }
}

void EnemyHag::draw() { sprite24(*this, 7); }

// ---------------------------------------------------------------- 11 jumping ball

EnemyJBall::EnemyJBall(int power) {
  int32_t startX = rndPlace(84) + 16;
  // Like edgeBandX but mirrored at 320, so the right band is 221..269.
  if (startX > 50) startX = 320 - startX;
  startEnemy(*this, power, startX, 250, 14, 14, 1, 1);
  velocityX = x < 157 ? 2 : -2;
}

void EnemyJBall::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    if (squash == 0) {
      y += velocityY;
      x += velocityX;
      // The floor drops on the three rising ticks of a jump, at speeds -6, -4 and -2, so each
      // bounce lands 18 pixels lower.
      if (velocityY < 0) floor += 6;  // each bounce lands a little lower
      velocityY += 2;
      if (y >= floor) squash = 1;
    } else {
      fireAtPlayer(kCommonBulletType);
      // Squash goes from 1 to 2 and then 3 on even ages, so the ball stays flat for a few ticks,
      // fires during them, and jumps again.
      if (age % 2 == 0 && ++squash == 3) {
        squash = 0;
        velocityY = -6;
        // Landing may have carried it past the floor. Starting just above keeps the next landing
        // test correct.
        y = floor - 1;
        Sound(17, x);
      }
    }
  }
  if (hitMark)
    burst(*this);
  else if (y > 184)
    removeQuietly(*this);
}

void EnemyJBall::draw() {
  // This picture stays at floor height and comes first, so the ball is drawn over it.
  drawSprite(kSprites16x16, 39, x, floor);
  drawSprite(kSprites16x16, 36 + squash, x, y);
}

// ---------------------------------------------------------------- 12 skeleton

EnemySkeleton::EnemySkeleton(int power) {
  startEnemy(*this, power, rndPlace(288) + 16, 500, 14, 12, 1, 0);
  // The draw is 0 or 1: some walk straight down, the others drift one pixel per tick towards the
  // middle.
  velocityX = rndPlace(2);
  if (x >= 157) velocityX = -velocityX;
}

void EnemySkeleton::think() {
  // The phase at the start of the tick decides whether it can be hit, so a skeleton that becomes
  // whole in this tick is not hit before the next.
  const int32_t startPhase = phase;
  if (timeRuns()) {
    switch (phase) {
    case 1:
      if (x < 4 || x > 300) velocityX = -velocityX;
      x += velocityX;
      y += 1;
      fireAtPlayer(48);  // a bone the player can shoot down
      break;
    case 2:  // falling apart
      split += 1;
      y += velocityY;
      velocityY += 1;
      // From -5, the value phase 4 leaves behind, this takes 13 ticks: the halves first hop up,
      // then fall, and end 13 pixels lower.
      if (velocityY > 7) {
        phase = 3;
        velocityY = 15;  // the pause while apart
      }
      break;
    case 3:
      // In this phase velocityY is a countdown and nothing moves.
      if (--velocityY == 0) {
        phase = 4;
        velocityY = -5;
      }
      break;
    case 4:  // coming together
      split -= 1;
      y += velocityY;
      velocityY += 1;
      if (velocityY > 5) {
        phase = 1;
        velocityY = -5;
      }
      break;
    }
  }
  // Only the whole skeleton can be hit, and every hit costs one bone whatever the shot.
  if (startPhase == 1) {
    checkHit(kind::PlayerShot);
    if (hitMark) {
      hitPoints -= 1;
      Sound(32, x);
      if (hitPoints == 0) {
        explode(*this);
        Sound(21, x);
      } else {
        // It survives, so the mark is cleared, and falling apart protects it until it is whole
        // again.
        hitMark = false;
        phase = 2;
      }
    }
  }
  // A skeleton that exploded in this tick is left alone, as removeQuietly would clear its hitMark
  // and undo the kill.
  if (y > 184 && !removeMark) removeQuietly(*this);
}

void EnemySkeleton::draw() {
  if (phase == 1) {
    sprite24(*this, 16 + anim(*this));
    return;
  }
  drawSprite(kSprites16x16, 24, x - split, y);
  drawSprite(kSprites16x16, 25, x + split, y);
}

// ---------------------------------------------------------------- 13 chaos

EnemyChaos::EnemyChaos(int power) {
  startEnemy(*this, power, rndPlace(288) + 16, 400, 14, 14, 1, 1);
  targetX = rndPlace(120) + 100;
  targetY = rndPlace(60) + 32;
  retargetTimer = rndPlace(20) + 20;
}

void EnemyChaos::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    x += velocityX;
    y += velocityY;
    // The push is 1 per tick however far the target is, so it swings past and loops around it. A
    // new target every 20 to 39 ticks changes the path.
    velocityX += x > targetX ? -1 : 1;
    velocityY += y > targetY ? -1 : 1;
    fireAtPlayer(kCommonBulletType);
    if (--retargetTimer == 0) {
      targetX = rndAct(120) + 100;
      targetY = rndAct(60) + 32;
      retargetTimer = rndAct(20) + 20;
    }
  }
  if ((0 <= x && x <= 304 && -33 < y && y < 205) || !timeRuns()) {
    if (hitMark) explode(*this);
  } else {
    removeQuietly(*this);
  }
}

void EnemyChaos::draw() { sprite24(*this, 2 + anim(*this)); }

// ---------------------------------------------------------------- 14 mine

namespace {

// Truncating after rounding to 1e-9 keeps the exact values exact: sin 30 degrees is 0.5 but
// computes as 0.49999999999999994, which would truncate 512 to 511.
int32_t scaledTrig(double value) {
  double rounded = std::round(value * 1024.0 * 1e9) / 1e9;
  return static_cast<int32_t>(std::trunc(rounded));
}

std::array<EnemyMine::SinCos, 360> makeTable() {
  std::array<EnemyMine::SinCos, 360> t{};
  const double kPi = std::acos(-1.0);
  for (int d = 0; d < 360; ++d) {
    double r = d * kPi / 180.0;
    t[d] = {scaledTrig(std::sin(r)), scaledTrig(std::cos(r))};
  }
  return t;
}

}  // namespace

const std::array<EnemyMine::SinCos, 360> &EnemyMine::table() {
  // Built on the first call and then shared by every mine.
  static const std::array<SinCos, 360> t = makeTable();
  return t;
}

EnemyMine::EnemyMine(int power) { startEnemy(*this, power, rndPlace(288) + 16, 200, 14, 14, 1, 1); }

void EnemyMine::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    fireAtPlayer(kCommonBulletType);
    if (phase == 1) {
      // It steps by 4 towards the gap 152..158. The gap is wider than a step, so it settles
      // inside, as from 150 to 154, and does not shake from side to side.
      if (x < 152) x += 4;
      if (x > 158) x -= 4;
      if (y < 82) {
        y += 4;
      } else {
        radius = 5;
        // At 270 degrees the sine is -1, so the spiral begins above its centre, at about y 81,
        // close to where the descent ended.
        Angle = 270;
        phase = 2;
      }
    } else {
      // An outward spiral around (152, 86), one turn per 72 ticks.
      if (age % 2 == 0) radius += 1;
      Angle += 5;
      // The angle indexes a table of 360 entries and has to stay in 0..359.
      if (Angle >= 360) Angle -= 360;
      QZ_ASSERT(Angle >= 0, "(Angle >= 0) is false");
      QZ_ASSERT(Angle >= 0 && Angle < 360, "(Angle >= 0 && Angle < 360) is false");
      const SinCos &sc = table()[static_cast<size_t>(Angle)];
      // Multiplying before dividing keeps the fraction: radius 10 at 30 degrees gives 10 * 512 /
      // 1024 = 5, so y is 91.
      y = radius * sc.sine / 1024 + 86;
      x = radius * sc.cosine / 1024 + 152;
    }
  }
  if ((0 <= x && x <= 304 && -33 < y && y < kBottomY) || !timeRuns()) {
    if (hitMark) explode(*this);
  } else {
    removeQuietly(*this);
  }
}

void EnemyMine::draw() { sprite24(*this, 4); }

// ---------------------------------------------------------------- 15 walking guy, small guy

EnemyWalkingGuy::EnemyWalkingGuy(int power) {
  startEnemy(*this, power, rndPlace(288) + 16, 400, 14, 14, 1, 1);
  phaseTimer = rndPlace(40) + 30;
}

void EnemyWalkingGuy::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    fireAtPlayer(kCommonBulletType);
    if (phase == 1) {
      y += 1;
      if (--phaseTimer == 0) {
        // It stands still and flickers for 32 ticks before moving to another column. It can be
        // shot in this phase as well.
        phaseTimer = 32;
        phase = 2;
      }
    } else if (--phaseTimer == 0) {
      // It comes back in another column.
      phaseTimer = rndAct(40) + 30;
      phase = 1;
      x = rndAct(288) + 16;
    }
  }
  if (y < kBottomY || !timeRuns()) {
    if (hitMark) {
      // Shot, it splits in two instead of exploding.
      removeMark = true;
      // The two halves go opposite ways. They read position and power from this object, which
      // still exists at this point.
      addEntity<EnemySmallGuy>(false, *this, +1);
      addEntity<EnemySmallGuy>(false, *this, -1);
    }
  } else {
    removeQuietly(*this);
  }
}

void EnemyWalkingGuy::draw() {
  if (phase == 2 && age % 8 >= 4) return;  // flickering
  sprite24(*this, 18 + anim(*this));
}

EnemySmallGuy::EnemySmallGuy(const EnemyWalkingGuy &father, int direction) {
  startEnemy(*this, father.fireChance, father.x, 300, 4, 8, 6, 4);
  // startEnemy has just put it above the screen, so the father's height must be set afterwards.
  y = father.y;
  velocityX = direction;
}

void EnemySmallGuy::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    fireAtPlayer(kCommonBulletType);
    y += 1;
    x += velocityX;
    if (x < 16 || x > 288) velocityX = -velocityX;
    if (phase == 1) {
      velocityY += 1;
      y += velocityY;
      // From here velocityY is no longer applied, and what remains is the steady pixel per tick.
      if (velocityY == 5) phase = 2;  // no more hopping
    }
  }
  standardEnd(*this);
}

void EnemySmallGuy::draw() { sprite24(*this, 20 + anim(*this)); }

// ---------------------------------------------------------------- 16 monk

EnemyMonk::EnemyMonk(int power) { startEnemy(*this, power, edgeBandX(), 450, 14, 14, 1, 1); }

void EnemyMonk::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    fireAtPlayer(kCommonBulletType);
    x += velocityX;
    y += velocityY;
    // The height it aims for sinks by one each tick, so the monk bobs around a line that moves
    // slowly down the screen.
    targetY += 1;
    velocityX += x < 157 ? 1 : -1;
    velocityY += y > targetY ? -1 : 1;
    // The sideways speed is dropped at the edge and the pull towards 157 builds it up again.
    if (x > 288 || x < 16) velocityX = 0;
  }
  standardEnd(*this);
}

void EnemyMonk::draw() { sprite24(*this, 15); }

// ---------------------------------------------------------------- 17 ghost

EnemyGhost::EnemyGhost(int power) {
  startEnemy(*this, power, edgeBandX(), 500, 14, 14, 1, 1);
  phaseTimer = rndPlace(30) + 20;
}

void EnemyGhost::think() {
  checkHit(kind::PlayerShot);
  if (timeRuns()) {
    if (phase == 1) {
      fireAtPlayer(kCommonBulletType);
      if (phaseTimer < 1) {
        phase = 2;
        phaseTimer = rndAct(10) + 10;
      } else {
        phaseTimer -= 1;
        // It moves in this phase alone; during phase 2 it stays where it is.
        y += 1;
      }
    } else if (phaseTimer < 1) {
      // A ghost of power 2 or less never walks again. Below 2 it never fires either: no
      // aimed shot can come of so small a chance, and a resting ghost must not spray fans for
      // ever in its place.
      phaseTimer = rndAct(30) + 20;
      // At power 10 the draw is 0..9 and must exceed 5, so it walks on in 4 cases of 10. Otherwise
      // it rests for another 20 to 49 ticks. The fan below is fired either way.
      if (rndAct(fireChance) > fireChance / 2) phase = 1;
      if (fireChance >= 2) fireFan(*this, kSlowFan, kCommonBulletType);
    } else {
      phaseTimer -= 1;
    }
  }
  standardEnd(*this);
}

void EnemyGhost::draw() { sprite24(*this, phase == 2 ? 24 : 24 + anim(*this)); }

// ---------------------------------------------------------------- bonus label

EnemyBonus::EnemyBonus(const BaseMovable &source) {
  kind = kind::BonusLabel;
  // Positions may be kept in finer units, so they are divided back to pixels. For enemies set up
  // by startEnemy the divisor is 1.
  x = source.x / source.xDivisor;
  y = source.y / source.yDivisor;
  Sound(12, x);
}

void EnemyBonus::think() {
  if (age > 32) {
    removeMark = true;
    return;
  }
  // It rises one pixel every fourth tick, about 8 pixels in its life.
  if (age % 4 == 0) y -= 1;
  if (y < -16) removeMark = true;
}

void EnemyBonus::draw() { drawSprite(kSprites16x16, 4, x, y); }

// ---------------------------------------------------------------- by spawn number

BaseMovable *createEnemy(int type, int power, int32_t groupId, int32_t groupSize) {
  switch (type) {
  case spawn::Sphere: return addEntity<EnemySphere>(false, power);
  case spawn::Cloud: return addEntity<EnemyCloud>(false, power);
  // The group values matter to the two vampire kinds alone; the others ignore them.
  case spawn::Vampir: return addEntity<EnemyVampir>(false, power, groupId, groupSize);
  case spawn::Vampir1: return addEntity<EnemyVampir1>(false, power, groupId, groupSize);
  case spawn::Knight: return addEntity<EnemyKnight>(false, power);
  case spawn::Carlson: return addEntity<EnemyCarlson>(false, power);
  case spawn::Daemon: return addEntity<EnemyDaemon>(false, power);
  case spawn::Hag: return addEntity<EnemyHag>(false, power);
  case spawn::JBall: return addEntity<EnemyJBall>(false, power);
  case spawn::Skeleton: return addEntity<EnemySkeleton>(false, power);
  case spawn::Chaos: return addEntity<EnemyChaos>(false, power);
  case spawn::Mine: return addEntity<EnemyMine>(false, power);
  case spawn::WalkingGuy: return addEntity<EnemyWalkingGuy>(false, power);
  case spawn::Monk: return addEntity<EnemyMonk>(false, power);
  case spawn::Ghost: return addEntity<EnemyGhost>(false, power);
  // A number without a case creates nothing, so callers have to expect null.
  default: return nullptr;
  }
}

}  // namespace brindle
