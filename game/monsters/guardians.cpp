/*
 * Moves, tests and draws the stage guardians, the digger's ground holes and the princess.
 * createGuardian places the entities for a stage; after that, think changes state once a tick and
 * draw picks sprites from the state it left. The guardians of stages 1 to 7 share helpers:
 * checkHit marks a hit, takeDamage later in the same tick turns the mark into lost hit points, and
 * die ends the guardian at once. Most of them let hits count only in certain poses, by skipping
 * checkHit or by clearing the mark. The dark knight keeps its own damage code and dies over twelve
 * ticks; either death ends by setting devilDead.
 */
#include "game/monsters/guardians.h"

#include <algorithm>
#include <cstdlib>

#include "game/levelmap/levelmap.h"
#include "game/monsters/enemies.h"
#include "game/monsters/enemies_shared.h"
#include "game/monsters/player.h"
#include "game/monsters/shots.h"

namespace brindle {

using namespace enemies;

namespace {

constexpr std::string_view kDevils = "devil_";
constexpr std::string_view kShadows = "shadow_";

void setBox(BaseMovable &e, int32_t w, int32_t h, int32_t ox, int32_t oy) {
  e.boxWidth = w;
  e.boxHeight = h;
  e.boxOffsetX = ox;
  e.boxOffsetY = oy;
}

void normalBox(BaseMovable &e) { setBox(e, 12, 18, 16, 10); }

// The guardians and the princess drift down with the map while it scrolls, a pixel on every
// odd tick of their age. A time stop holds the map: drifting through it would leave them a
// screen lower than their place on it (the kraken on the shore, the princess far below her
// window).
bool driftsNow(const BaseMovable &e) { return e.age % 2 == 1 && !endOfMap && timeRuns(); }

}  // namespace

// ---------------------------------------------------------------- the family

EnemyBigHag::EnemyBigHag(Subclass, int32_t hp, int32_t pts, int32_t chance, int32_t bulletType) {
  // Stays true for the later guardians. The stage-1 constructor delegates here and then clears it,
  // and fireAt reads it to place the muzzle.
  initialisedBySubclass = true;
  kind = kind::Guardian;
  xDivisor = yDivisor = 1;
  y = -60;
  shadowY = -60;
  hitPoints = hp;
  points = pts;
  fireChance = chance;
  guardianBulletType = bulletType;
  // The later guardians start small and take the normal box after their first contact test.
  setBox(*this, 9, 8, 15, 11);
}

EnemyBigHag::EnemyBigHag() : EnemyBigHag(Subclass{}, 25, 2500, 8, 10) {
  initialisedBySubclass = false;
  normalBox(*this);
  x = rndPlace(264) + 8;
  velocityX = randomDirection(3);
  pose = 10;
  bodySprite = 0;
  poseSprite = 16;
}

// rndPlace(512) / 256 is 0 or 1, which picks the sign. Constructors draw from rndPlace and choices
// during play from rndAct, so keep the two variants apart.
int32_t EnemyBigHag::randomDirection(int32_t speed) { return rndPlace(512) / 256 ? -speed : speed; }
int32_t EnemyBigHag::randomDirectionAct(int32_t speed) { return rndAct(512) / 256 ? -speed : speed; }

// Touching hurts over the whole 48 by 48 box, while shots must hit the much smaller normal box.
// The box is therefore widened only for this call; a checkHit run between the two setBox calls
// would hit far too easily.
void EnemyBigHag::contact() {
  setBox(*this, 48, 48, 0, 0);
  touchPlayers();
  normalBox(*this);
}

void EnemyBigHag::drift() {
  if (driftsNow(*this)) {
    y += 1;
    shadowY += 1;
  }
}

// Eight steps down and eight up cancel out over 16 ticks. shadowY is left alone, so the body sways
// above a steady shadow.
void EnemyBigHag::bob() { y += age % 16 < 8 ? 1 : -1; }

// Must run after checkHit in the same tick, since it spends the mark set there. Damage beyond what
// is left stops at 0: 3 points minus 5 gives 0, not -2. The removeMark test keeps die from running
// twice.
void EnemyBigHag::takeDamage() {
  if (hitMark) hitPoints = std::max(0, hitPoints - damage);
  if (hitPoints == 0 && !removeMark) die();
}

// Sets the direction instead of flipping it, so a guardian that stays past the edge for several
// ticks keeps heading inwards and does not jitter there.
void EnemyBigHag::bounceBetween(int32_t speed) {
  if (x < 16) velocityX = speed;
  if (x > 256) velocityX = -speed;
}

void EnemyBigHag::die() {
  removeMark = true;
  hitPoints = 0;
  Sound(deathSound(), x);
  devilDead = true;
  // An explosion is built at another entity's place; a bare marker carries each position.
  struct Spot : BaseMovable {
    void draw() override {}
    void think() override {}
  } spot;
  for (int i = 0; i < 8; ++i) {
    spot.x = x + rndAct(24);
    spot.y = y + rndAct(24) + 32;
    makeExplosion(spot);
  }
  // The clear spares explosions and guardians, so the eight explosions just placed survive it and
  // this entity keeps its slot until the removal pass.
  powerupKnight();
}

void EnemyBigHag::fireAt() {
  int px = 0, py = 0;
  if (!randomPlayerPos(px, py)) return;
  if (rndAct(fireChance) != 1) return;
  // The direction is scaled so that the two speed parts add up to about 120 whatever the distance.
  // With dx 40 and dy -120, s is 160 and the bullet gets 30 and -90. A zero s would divide by
  // zero, hence the return below.
  const int32_t dx = px - x + 8, dy = py - y - 4;
  const int32_t s = std::abs(dx) + std::abs(dy);
  if (s == 0) return;
  // The stage-1 guardian fires from its left edge, the others from their middle.
  const int32_t fromX = initialisedBySubclass ? x + 12 : x;
  enemyBullet(fromX, y + 10, dx * 120 / s, dy * 120 / s, guardianBulletType);
}

void EnemyBigHag::drawShadowAt(int32_t sx, int32_t sy, int32_t sprite) { drawSprite(kShadows, sprite, sx, sy); }
void EnemyBigHag::drawBody(int32_t sprite) { drawSprite(kDevils, sprite, x, y); }

// Stage 1: waits, and can be hurt only while it attacks.
void EnemyBigHag::think() {
  clearStaleHit();
  // Fires on the pose left by the previous tick, whereas the hit test further down uses the pose
  // chosen in this one.
  if (pose == 20) fireAt();
  if (pose == 10) {
    if (rndAct(40) == 1) pose = 20;
  } else if (rndAct(30) == 5) {
    pose = 10;
  }
  if (pose == 20) checkHit(kind::PlayerShot);
  contact();
  drift();
  bob();
  takeDamage();
  x += velocityX;
  // The step is taken before the test, so x may overshoot by one step: 270 becomes 273, the speed
  // flips, and the next tick returns to 270.
  if (3 < x && x < 271) {
    if (rndAct(60) == 1) velocityX = -velocityX;
  } else {
    velocityX = -velocityX;
  }
}

void EnemyBigHag::draw() {
  drawShadowAt(x, shadowY, shadowSprite);
  drawBody(pose == 20 ? poseSprite : bodySprite);
}

// ---------------------------------------------------------------- stage 2

EnemyBigVampir::EnemyBigVampir() : EnemyBigHag(Subclass{}, 30, 5000, 8, 12) {
  x = rndPlace(240) + 16;
  velocityX = randomDirection(2);
  mode = 1;
  bodySprite = 5;
  modeTimer = rndPlace(30) + 20;
}

void EnemyBigVampir::think() {
  clearStaleHit();
  drift();
  checkHit(kind::PlayerShot);
  contact();
  if (mode == 1) {
    // Clearing the mark here, before takeDamage, is what makes the resting guardian immune.
    if (hitMark) {
      Sound(23, x);  // resting, it only clanks
      hitMark = false;
    }
  } else {
    x += velocityX;
    fireAt();
    y += age % 16 < 8 ? -1 : 1;
  }
  bounceBetween(2);
  if (modeTimer > 0) modeTimer -= 1;
  // Modes change only at phase 7 of the 16-tick sway, so a flight lasts whole sways and ends at
  // the height it began, apart from map drift. A timer of 20 runs out in mid-sway, and the flight
  // goes on to 32 ticks.
  if (modeTimer == 0 && age % 16 == 7) {
    if (mode == 2) {
      if (rndAct(5) == 2) Sound(14, x);
      mode = 1;
      modeTimer = rndAct(30) + 20;
    } else {
      x = rndAct(240) + 16;  // it moves to another column
      Sound(9, x);
      mode = 2;
      modeTimer = rndAct(20) + 15;
      velocityX = randomDirectionAct(2);
      fireFan(*this, kFastFan, 12);
    }
  }
  takeDamage();
}

void EnemyBigVampir::draw() {
  drawBody(mode == 2 ? (anim(*this) ? flySprite2 : flySprite1) : bodySprite);
  drawShadowAt(x, shadowY, shadowSprite);
}

// ---------------------------------------------------------------- stage 3

EnemyEvilOne::EnemyEvilOne() : EnemyBigHag(Subclass{}, 25, 4000, 8, 44) {
  normalBox(*this);
  x = rndPlace(100) + 86;
  targetX = rndPlace(200) < 100 ? x + 16 : x - 16;
  targetY = -50;
  targetStep = randomDirection(3);
}

void EnemyEvilOne::think() {
  clearStaleHit();
  fireAt();
  checkHit(kind::PlayerShot);
  contact();
  // The target must sink with the map just as the body does, or the guardian would be pulled back
  // up the screen.
  if (driftsNow(*this)) targetY += 1;
  drift();
  takeDamage();
  // Drops the speed gathered on the way out, so that the pull towards the target can turn it round
  // quickly.
  if (x > 266 || x < 8) velocityX = 0;
  // Speed, not position, changes by one towards the target, so the guardian overshoots and swings
  // around it.
  velocityX += x > targetX ? -1 : 1;
  velocityY += y > targetY ? -1 : 1;
  x += velocityX;
  y += velocityY;
  targetX += targetStep;
  // The random turn is tried only away from the edges; on the same tick it would undo the edge
  // turn and let the target wander off.
  if (targetX < 24 || targetX > 258)
    targetStep = -targetStep;
  else if (rndAct(50) == 1)
    targetStep = -targetStep;
}

void EnemyEvilOne::draw() {
  drawShadowAt(x, 64, 0);
  drawBody(1);
}

// ---------------------------------------------------------------- stage 4

EnemyDebil::EnemyDebil() : EnemyBigHag(Subclass{}, 30, 5000, 8, 40) {
  x = rndPlace(240) + 16;
  velocityX = randomDirection(2);
  pose = 1;
  bodySprite = 12;
}

void EnemyDebil::think() {
  clearStaleHit();
  drift();
  if (pose == 2 && face == 0) checkHit(kind::PlayerShot);
  fireAt();
  contact();
  if (pose == 1) {
    if (rndAct(40) == 1) pose = 2;
    x += velocityX;
  } else if (age % 8 == 0) {
    // Only face 0 can be hit. Every eighth tick it may turn to face 1 or 2, and from those it
    // returns to 0 with a one in three roll. Walking does not reset the face, so a stand can begin
    // immune.
    if (face == 0) {
      if (rndAct(3) == 1)
        face = 1;
      else if (rndAct(3) == 1)
        face = 2;
    } else if (rndAct(3) == 1) {
      face = 0;
    }
    if (rndAct(20) == 1) pose = 1;
  }
  if (rndAct(50) == 1) velocityX = -velocityX;
  bounceBetween(2);
  // A hit closes the face, so the next shot has to wait until it opens again.
  if (hitMark) face = 1;
  takeDamage();
}

void EnemyDebil::draw() {
  if (pose == 1) {
    drawBody(anim(*this) ? walkSprite2 : walkSprite1);
    return;
  }
  drawBody(face == 0 ? bodySprite : face == 1 ? painSprite1 : painSprite2);
}

// ---------------------------------------------------------------- stage 5

EnemyKraken::EnemyKraken() : EnemyBigHag(Subclass{}, 50, 5000, 4, 60) {
  x = rndPlace(240) + 16;
  velocityX = randomDirection(4);
  pose = 1;
  bodySprite = 15;
  modeTimer = static_cast<uint8_t>(rndPlace(30) + 30);
}

void EnemyKraken::think() {
  clearStaleHit();
  drift();
  if (pose == 1) checkHit(kind::PlayerShot);
  contact();
  if (pose == 1) {
    fireAt();
    // The timer is refilled in the same step that brings it to 0, so the decrement never starts
    // from 0.
    if (--modeTimer == 0) {
      modeTimer = static_cast<uint8_t>(rndAct(30) + 30);
      pose = 2;  // submerged
    }
  } else if (--modeTimer == 0) {
    modeTimer = static_cast<uint8_t>(rndAct(30) + 30);
    pose = 1;
  }
  x += velocityX;
  bob();
  bounceBetween(4);
  takeDamage();
}

void EnemyKraken::draw() {
  if (pose == 2) {
    drawBody(bodySprite);
    return;
  }
  const bool right = velocityX >= 1;
  const int32_t first = right ? rightSprite1 : leftSprite1, second = right ? rightSprite2 : leftSprite2;
  drawBody(anim(*this) ? second : first);
}

// ---------------------------------------------------------------- stage 6

EnemyDigger::EnemyDigger() : EnemyBigHag(Subclass{}, 30, 10000, 12, 62) {
  x = rndPlace(240) + 16;
  velocityX = randomDirection(2);
  pose = 1;
  shadowSprite = 1;
}

void EnemyDigger::think() {
  clearStaleHit();
  drift();
  if (pose == 2) checkHit(kind::PlayerShot);
  fireAt();
  contact();
  if (pose == 1) {
    const int32_t hx = holeX();
    bool columnFree = true;
    forEachEntity([&](BaseMovable &e) {
      if (e.kind == kind::GroundHole && e.x == hx) columnFree = false;
    });
    // It digs only once the map has stopped, and never twice into an open hole.
    if (rndAct(40) == 1 && endOfMap && columnFree) {
      pose = 2;
      velocityY = -6;
    }
    x += velocityX;
  } else {
    // The jump adds -6, -5 and so on up to 6 over 13 ticks, which sums to 0: it lands at the
    // height it left. Changing the start speed means changing the landing value 7 too.
    y += velocityY;
    velocityY += 1;
    if (velocityY == 7) {
      pose = 1;
      Sound(24, x);
      quake = 10;
      age = static_cast<uint16_t>(age & ~1u);
      // Unforced, so a full list may refuse the hole; the digger carries on either way.
      addEntity<EnemyGroundHole>(false, *this);
    }
  }
  if (rndAct(50) == 1) velocityX = -velocityX;
  bounceBetween(2);
  takeDamage();
}

void EnemyDigger::draw() {
  if (pose == 1) {
    drawBody(anim(*this) ? walkSprite2 : walkSprite1);
    return;
  }
  drawShadowAt(x + 4, shadowY, shadowSprite);
  drawBody(jumpSprite);
}

// ---------------------------------------------------------------- stage 7

EnemyCyclop::EnemyCyclop() : EnemyBigHag(Subclass{}, 30, 8000, 15, 26) {
  x = rndPlace(240) + 16;
  velocityX = randomDirection(3);
  mode = 1;
  bodySprite = 2;
  poseSprite = 17;
  jumpTimer = rndPlace(30) + 20;
}

void EnemyCyclop::think() {
  // The walk runs on the age before this tick's step, so a landing can set where the walk
  // goes on.
  age = static_cast<uint16_t>(age - 1);
  clearStaleHit();
  fireAt();
  if (mode == 2) checkHit(kind::PlayerShot);
  contact();
  drift();
  if (mode == 1) {
    // A diamond, four steps to a side.
    static constexpr int32_t kStep[4][2] = {{2, 2}, {-2, 2}, {-2, -2}, {2, -2}};
    // Four steps of 2 pixels on each side add up to nothing after 16 ticks, so the walk does not
    // wander by itself.
    const int side = (age % 16) / 4;
    x += kStep[side][0];
    y += kStep[side][1];
  } else {
    x += velocityX;
    y += velocityY;
    velocityY += 1;
    // The jump runs from -7 to 7 in 15 ticks and ends at its starting height. It begins at phase
    // 11 and lands at phase 10, one tick before the start test below could match again in mid-air.
    // Setting age to 11 lets the walk resume with its fourth side, where it broke off.
    if (velocityY > 7) {
      mode = 1;
      age = 11;
      jumpTimer = rndAct(30) + 20;
    }
  }
  bounceBetween(3);
  if (jumpTimer > 0) jumpTimer -= 1;
  // The landing has just refilled jumpTimer; without that, age 11 would start another jump at
  // once.
  if (jumpTimer == 0 && age % 16 == 11) {
    mode = 2;
    velocityY = -7;
    velocityX = randomDirectionAct(3);
  }
  takeDamage();
  age = static_cast<uint16_t>(age + 1);
}

void EnemyCyclop::draw() {
  drawShadowAt(x, shadowY, shadowSprite);
  drawBody(mode == 2 ? poseSprite : bodySprite);
}

// ---------------------------------------------------------------- stage 8: the dark knight

EnemyDarkKnight::EnemyDarkKnight() {
  kind = kind::Guardian;
  xDivisor = yDivisor = 1;
  points = 20000;
  x = rndPlace(256) + 16;
  y = -50;
  velocityX = rndPlace(512) / 256 ? -2 : 2;
  setBox(*this, 20, 16, 10, 10);
  picture = 23;
}

void EnemyDarkKnight::die() {
  if (dying()) return;  // a second call must not restart the count
  hitPoints = 0;
  counter = 12;
  quake = 20;
  // The counter now counts the minions; the picture stays the one of the state it died in
  // (the dying ticks do not animate).
}

// Dying: a minion a tick for twelve ticks, then the stage's end.
void EnemyDarkKnight::dyingTick() {
  // Counts 12 down to 0, one minion a tick. The rolls come before createEnemy, so a refused minion
  // does not change how many numbers are drawn here.
  counter -= 1;
  const int which = rndAct(4);
  const int power = rndAct(10) + 80;
  const int32_t mx = std::clamp(x + rndAct(56) - 16, 4, 300);
  const int32_t my = y + rndAct(40);
  const int type = which == 0 ? spawn::Knight : which == 1 ? spawn::Skeleton : which == 2 ? spawn::WalkingGuy : spawn::Ghost;
  if (BaseMovable *minion = createEnemy(type, power, 0, 0)) {
    minion->x = mx;
    minion->y = my;
  }
  if (counter == 0) {
    devilDead = true;
    Sound(19, x);
    removeMark = true;
  }
}

void EnemyDarkKnight::walk() {
  if (hitMark) {
    Sound(23, x);  // walking, it only clanks
    hitMark = false;
  }
  if (x > 264)
    velocityX = -2;
  else if (x < 8)
    velocityX = 2;
  else if (rndAct(80) == 1)
    velocityX = -velocityX;
  // counter is above 0 while the knight recovers from state 2 or 5, and it stands still for that
  // time.
  if (counter == 0) x += velocityX;
  if (blink > 0) return;
  if (rndAct(40) == 1) {
    blink = static_cast<uint8_t>(rndAct(30) + 20);
    state = 3;
    Sound(9, x);
    // The vanishing pictures count up from 0 and stop on exactly 4, so a leftover recovery count
    // would run past the end.
    counter = 0;
  } else if (rndAct(30) == 1) {
    state = 2;
    counter = 0;
  } else if (rndAct(60) == 1) {
    state = 5;
  }
}

void EnemyDarkKnight::think() {
  if (dying()) {
    dyingTick();
    return;
  }
  // The knight offers a large box while walking, when shots only clank, and a small one in the
  // other states, two of which (2 and 5) are where it can lose hit points.
  if (state == 1)
    setBox(*this, 20, 16, 10, 10);
  else
    setBox(*this, 8, 4, 16, 16);
  if (driftsNow(*this)) y += 1;
  hitMark = false;
  // Touching the knight does not hurt; it makes no contact test.
  if (blink > 0) {
    blink -= 1;
    // State 1 with blink running means invisible: it jumps to a new column each tick and reappears
    // at the last one.
    if (state == 1) x = rndAct(256) + 16;
    if (blink == 0) {
      state = 4;
      Sound(10, x);
    }
  } else {
    checkHit(kind::PlayerShot);
  }
  switch (state) {
  case 1: walk(); break;
  case 2:
    if (age % 2 == 0) {
      if (EnemyVampir1 *v = addEntity<EnemyVampir1>(false, 50, 0, 0)) {
        v->x = x + 12;
        v->y = y + 16;
      }
    }
    if (rndAct(6) == 1) {
      state = 1;
      counter = 10;
    }
    break;
  case 3:
  case 4: hitMark = false; break;  // immune while it vanishes and comes back
  case 5:
    if (rndAct(7) == 1) {
      state = 1;
      counter = 10;
    }
    break;
  }
  if (hitMark) {
    const int left = std::max(0, hitPoints - damage);
    if (left == 0) {
      die();
      return;
    }
    hitPoints = static_cast<uint8_t>(left);
  }
  animate();
}

void EnemyDarkKnight::animate() {
  // Returning here also leaves counter at 4 from the vanishing, which is the value the return in
  // state 4 starts from.
  if (blink > 0 && state < 3) {
    picture = -1;
    return;
  }
  switch (state) {
  case 1:
    if (counter > 0) {
      picture = 6;
      counter -= 1;
    } else {
      picture = 23 + anim(*this);
    }
    break;
  case 2:
  case 5: picture = 7; break;
  case 3:  // vanishing
    picture = 25 + counter;
    if (++counter == 4) state = 1;
    break;
  case 4:  // coming back
    // Plays the vanishing backwards: going out shows 25, 26, 27, 28 and coming back 28, 27, 26,
    // 25. It ends with counter 0, so the knight walks on at once.
    if (--counter == 0) state = 1;
    picture = 25 + counter;
    break;
  }
}

void EnemyDarkKnight::draw() {
  if (picture >= 0) drawSprite(kDevils, picture, x, y);
}

// ---------------------------------------------------------------- ground holes

EnemyGroundHole::EnemyGroundHole(const EnemyDigger &who) {
  kind = kind::GroundHole;
  xDivisor = yDivisor = 1;
  x = who.holeX();
  y = who.y + 48;
  setBox(*this, 16, 16, 0, 0);
}

// The map stands at its top while the digger works, so screen rows are map rows.
void EnemyGroundHole::think() {
  // Contact is tested every tick, but the hole changes only on odd ones. The box height doubles as
  // its depth, so a deeper hole also catches players further down.
  touchPlayers();
  if (age % 2 == 0) return;
  const int32_t h = boxHeight;
  const int column = x / 16;
  const int bottom = (y + h) / 16;
  if (state == 1) {
    // Each step overwrites the previous 6 and puts a new one a row lower. Heights 16, 32 and on to
    // 96 give tiles 12, 11 and on to 7.
    setTile(static_cast<uint8_t>(13 - h / 16), bottom - 1, column);
    setTile(6, bottom, column);
  } else if (state == 2) {
    // Without the height test, the last steps would put a 6 into the hole's top row and then into
    // the row above it.
    if (h > 16) setTile(6, bottom - 1, column);
    setTile(static_cast<uint8_t>(rndAct(5) + 1), bottom, column);
  }
  if (state == 1) {
    if (h > 80) {
      state = 3;
      boxHeight = kDeepest;
    } else {
      boxHeight += 16;
    }
  } else if (state == 2) {
    boxHeight -= 16;
  } else if (rndAct(10) == 1) {
    state = 2;
  }
  // Height 0 still gets its own step, which refills the top row; only the step after that makes
  // the height negative.
  if (boxHeight < 0) removeMark = true;
}

// ---------------------------------------------------------------- the princess

EnemyPrincess::EnemyPrincess() {
  kind = kind::Princess;
  xDivisor = yDivisor = 1;
  x = 223;
  y = -56;
  setBox(*this, 15, 16, 0, 0);
}

void EnemyPrincess::think() {
  if (driftsNow(*this)) y += 1;
  switch (state) {
  case 5:  // the cage opens, two rows of bars in four steps
    // Steps 0 and 8 change row 3, steps 16 and 24 row 2, each first to the 0x80 tiles and then to
    // the second set.
    if (step % 8 == 0) {
      const int row = 3 - step / 16;
      const bool open = (step / 8) % 2 == 0;
      setTile(open ? 0x80 : 12, row, 8);
      setTile(open ? 0x81 : 0x83, row, 9);
      setTile(open ? 0x82 : 13, row, 10);
    }
    if (++step == 32) {
      state = 2;
      // Column 9 and row 2 times 16: she appears in the middle of the opened cage, then walks down
      // 48 pixels.
      x = 144;
      y = 32;
    }
    break;
  case 2:
    if (y < 80)
      y += 1;
    else
      state = 3;
    break;
  case 3: {
    // Dead players count as done, so the ending does not wait for someone who cannot arrive.
    bool allDone = true;
    forEachPlayer([&](ObjectPlayer &p) {
      if (p.kind != kind::PlayerEndDone && p.kind != kind::PlayerDead) allDone = false;
    });
    if (allDone) {
      state = 4;
      Sound(33, x);
    }
    break;
  }
  default: break;
  }
}

void EnemyPrincess::draw() {
  if (y <= -25) return;
  int sprite = 8;  // caged, and while the cage opens
  if (state == 2) sprite = 28 + anim(*this);
  if (state == 3) sprite = 30;
  if (state == 4) sprite = 31;
  drawSprite(kSprites16x24, sprite, x, y);
}

// ---------------------------------------------------------------- by stage

void createGuardian(int stage) {
  // Placed with force, so that the soft cap on unforced entities does not apply to a guardian.
  // Other stage numbers place nothing.
  switch (stage) {
  case 1: addEntity<EnemyBigHag>(true); break;
  case 2: addEntity<EnemyBigVampir>(true); break;
  case 3: addEntity<EnemyEvilOne>(true); break;
  case 4: addEntity<EnemyDebil>(true); break;
  case 5: addEntity<EnemyKraken>(true); break;
  case 6: addEntity<EnemyDigger>(true); break;
  case 7: addEntity<EnemyCyclop>(true); break;
  case 8:
    addEntity<EnemyDarkKnight>(true);
    addEntity<EnemyPrincess>(true);
    break;
  default: break;
  }
}

}  // namespace brindle
