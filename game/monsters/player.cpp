#include "game/monsters/player.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <initializer_list>

#include "game/keyactions/keyactions.h"
#include "game/levelmap/levelmap.h"
#include "game/monsters/guardians.h"
#include "game/monsters/monsters.h"
#include "game/monsters/shots.h"
#include "game/monsters/spawnkinds.h"
#include "qz/common/fatal.h"

namespace brindle {

std::function<void(int)> missJingleHook;

namespace {

// Indexed by weapon number. Numbers 0 to 5 form pairs whose odd member is the stronger form in
// takeWeapon, 6 and 7 stand alone, and readFire gives number 5 two extra shots.
constexpr std::array<WeaponInfo, kWeaponCount> kWeapons{{
    {64, -128, 3, 1},
    {65, -128, 3, 1},
    {66, -192, 3, 3},
    {67, -192, 3, 3},
    {68, -96, 3, 0},
    {69, -96, 4, 0},
    {70, -300, 6, 2},
    {74, -160, 2, 7},
}};
constexpr int32_t kMaxShotLimit = 10;
constexpr int32_t kMaxSpeed = 8;
constexpr int32_t kTransformSpeed = 6;
constexpr int32_t kBottomEdge = 177;  // at or below this the scrolling map kills
constexpr int32_t kRightmostX = 304;  // the furthest right a move step goes

// An item tile whose state is not 0 is still covered and cannot be picked up; it is treated like
// other terrain.
bool isItemCell(int row, int column) {
  const uint8_t t = getTile(row, column);
  return t >= 0x11 && t <= 0x16 && getTileState(row, column) == 0;
}

bool passable(const MapCell &c) { return isPassableTile(getTile(c.row, c.column)); }

int maxLives() { return titleCheat ? kMaxLivesCheat : kMaxLives; }

// The ceiling of the last screen of a stage: the guardian's arena ends higher on some stages.
int upperLimit() {
  if (stagenum == 8) return 118;
  if (stagenum == 5) return 102;
  return 38;
}

// Moves v by 2 towards target (v and target even, so it arrives exactly).
void stepTowards(int32_t &v, int32_t target) {
  if (v < target)
    v += 2;
  else if (v > target)
    v -= 2;
}

// The remainder takes the sign of v, so odd values move towards zero: 153 becomes 152 and -3
// becomes -2.
void makeEven(int32_t &v) { v -= v % 2; }

// One direction per axis, and only when exactly one of its two keys is held.
int axisInput(ActionKey minus, ActionKey plus) {
  const bool a = keyDown(minus), b = keyDown(plus);
  if (a == b) return 0;
  return a ? -1 : 1;
}

}  // namespace

const WeaponInfo &weaponInfo(int weapon) { return kWeapons[static_cast<size_t>(std::clamp(weapon, 0, kWeaponCount - 1))]; }

ObjectPlayer::ObjectPlayer(int playerNumber) {
  if (playerNumber != 1 && playerNumber != 2) QZ_FATAL("wtf?!");
  number = playerNumber;
  y = kPlayerStartY;
  x = startX();
  boxWidth = 12;
  boxHeight = 10;
  boxOffsetX = 2;
  boxOffsetY = 2;
  kind = kind::Player;
  // One extra life per 20000 points, halved for two players and held to 11 before the overall
  // limit applies. A score of 90000 gives 4 alone, or 2 with two players, for 7 lives without the
  // cheat if the limit allows.
  int bonus = score / 20000;
  if (countPlayers() >= 2) bonus /= 2;
  bonus = std::min(bonus, 11);
  lives = static_cast<uint16_t>(std::min((titleCheat ? kMaxLivesCheat : 5) + bonus, maxLives()));
}

ObjectPlayer *ObjectPlayer::create(int playerNumber) { return addEntity<ObjectPlayer>(false, playerNumber); }

void ObjectPlayer::respawn() {
  if (outOfLives()) return;
  y = kPlayerStartY;
  x = startX();
  shotsInFlight = 0;
  boxWidth = 12;
  boxHeight = 10;
  boxOffsetX = 2;
  boxOffsetY = 2;
  shotSpeed = -5;
  xDivisor = 1;
  yDivisor = 1;
  kind = kind::Player;
  hitMark = false;
}

void ObjectPlayer::addLife() {
  const int owed = IncLives;
  IncLives = 0;
  for (int i = 0; i < owed; ++i) gainLife();
}

// More than the cap is never paid, so the count stops there.
void ObjectPlayer::oweLife() {
  if (IncLives < kMaxLivesCheat) ++IncLives;
}

bool ObjectPlayer::outOfLives() const { return IAmKilled || (kind == kind::PlayerDead && lives == 0 && IncLives == 0); }

void ObjectPlayer::gainLife() {
  if (IAmKilled) return;
  lives = static_cast<uint16_t>(std::min(lives + 1, maxLives()));
}

void ObjectPlayer::pickupTile(int row, int column) {
  const uint8_t tile = getTile(row, column);
  switch (tile) {
  case 0x12:
    return;
  case 0x11:
    addScore(100);
    break;
  case 0x13:
    destroyEnemies();
    break;
  case 0x14:
    TimeStop = 40;
    break;
  case 0x15:
    oweLife();
    Sound(13, column * kTileSize);
    break;
  case 0x16:
    ExitToNextStage = true;
    break;
  default:
    break;
  }
  if (tile != 0x15) Sound(12, column * kTileSize);
  if (tile != 0x16) setTile(0x17, row, column);  // the exit stays in the map
}

// ---------------------------------------------------------------- moving

void ObjectPlayer::step(bool inBounds, const std::array<MapCell, 2> &cells, int32_t &axis, int32_t delta, bool upward) {
  // Both cells under the leading edge must be passable. Grace and the ghost cheat lift that, and
  // so does moving up once the map has stopped, where moveUp's ceiling takes over.
  const bool free = (passable(cells[0]) && passable(cells[1])) || graceTimer > 0 || cheatGhost || (upward && endOfMap);
  if (inBounds && free) {
    axis += delta;
    return;
  }
  // Blocked: an uncovered item in the way is still walked onto.
  for (const MapCell &c : cells) {
    // One item among the two cells is enough to let the step through, even if the other cell is
    // blocked. Tile 0x12 is the exception: it does not let the player move, and pickupTile ignores
    // it.
    if (!isItemCell(c.row, c.column)) continue;
    if (getTile(c.row, c.column) != 0x12) axis += delta;
    pickupTile(c.row, c.column);
    return;
  }
}

void ObjectPlayer::moveUp() {
  // The position before the step is what counts, so the last step may pass the limit: from 39 at
  // speed 3 with a limit of 38 it still goes to 36.
  if (endOfMap && y <= upperLimit()) return;
  const int row = mapRowAt(y - speed + 10);
  step(y - speed >= 16, {{{row, (x + 13) / kTileSize}, {row, (x + 2) / kTileSize}}}, y, -speed, true);
}

void ObjectPlayer::moveDown() {
  const int row = mapRowAt(y + speed + 16);
  step(y <= 172 - speed, {{{row, (x + 13) / kTileSize}, {row, (x + 2) / kTileSize}}}, y, speed, false);
}

void ObjectPlayer::moveLeft() {
  const int column = (x + 2 - speed) / kTileSize;
  step(x >= speed, {{{mapRowAt(y + 16), column}, {mapRowAt(y + 10), column}}}, x, -speed, false);
}

void ObjectPlayer::moveRight() {
  const int column = (x + speed + 13) / kTileSize;
  step(x <= kRightmostX - speed, {{{mapRowAt(y + 16), column}, {mapRowAt(y + 10), column}}}, x, speed, false);
}

void ObjectPlayer::onScroll() {
  if (kind == kind::PlayerDead) return;
  const int row = mapRowAt(y + 10);
  const MapCell left{row, (x + 2) / kTileSize};
  const MapCell right{row, (x + 13) / kTileSize};
  // Tile 0x12 is left out so that it falls through to the push below, as any other obstacle does.
  auto takeable = [](const MapCell &c) { return isItemCell(c.row, c.column) && getTile(c.row, c.column) != 0x12; };
  if (takeable(left))
    pickupTile(left.row, left.column);
  else if (takeable(right))
    pickupTile(right.row, right.column);
  else if ((!passable(left) || !passable(right)) && graceTimer == 0 && !cheatGhost)
    ++y;  // the scrolling map pushes the player down
  if (IncLives) addLife();
}

void ObjectPlayer::readMove() {
  const int dy = axisInput(ActionKey::Up, ActionKey::Down);
  const int dx = axisInput(ActionKey::Left, ActionKey::Right);
  // Its destructor puts the picked-up speed back when the method ends, so the transformed speed
  // lasts for this tick's moves and is not kept.
  struct SpeedRestore {
    int32_t &speed;
    int32_t saved;
    ~SpeedRestore() { speed = saved; }
  } restore{speed, speed};
  if (transformed) speed = kTransformSpeed;
  // Sideways comes first and the vertical test uses the new x. As the axes are tested apart, a
  // diagonal against a wall still slides along it.
  if (dx < 0) moveLeft();
  if (dx > 0) moveRight();
  if (dy < 0) moveUp();
  if (dy > 0) moveDown();
}

// ---------------------------------------------------------------- firing

void ObjectPlayer::fireShot(int px, int py, int vx) {
  ObjectBullet::create(px, py, vx, weaponInfo(weapon).shotVelocity, weaponInfo(weapon).shotType, this, true);
}

void ObjectPlayer::readFire() {
  if (!keyDown(ActionKey::Fire)) {
    fireLatch = false;
    return;
  }
  if (fireLatch) return;
  // Latched before the limit is checked, so a press made with too many shots in flight is used up;
  // the key must be released before it can fire again.
  fireLatch = true;
  if (transformed || shotsInFlight >= shotLimit) return;
  Sound(weaponInfo(weapon).fireSound, x);
  ++shotsInFlight;
  fireShot(x, y, 0);
  // The limit is tested once for the whole volley, so the count may go past it: with a limit of 4
  // and 3 in flight, this press leaves 6.
  if (weapon == 5) {
    shotsInFlight += 2;
    fireShot(x - 3, y + 3, -48);
    fireShot(x + 3, y + 3, 48);
  }
}

// ---------------------------------------------------------------- pick-ups and contact

bool ObjectPlayer::takeWeapon(int n) {
  // Weapon offers count from 1, so 0 is accepted without effect, whereas takePowerup counts from
  // 0. False means the offer was not taken.
  if (n == 0) return true;
  const int w = n - 1;
  if (w < 0 || w >= kWeaponCount) return false;
  // The stronger form of a weapon is only taken over its plain form.
  if (w % 2 == 1 && w <= 5 && weapon != w - 1 && weapon != w) return false;
  // The same weapon again raises the limit by one, up to 10. A different one starts from its own
  // base limit, and the raised limit is lost.
  if (weapon == w) {
    shotLimit = std::min(shotLimit + 1, kMaxShotLimit);
    return true;
  }
  weapon = w;
  shotLimit = kWeapons[static_cast<size_t>(w)].baseShotLimit;
  shotSpeed = kWeapons[static_cast<size_t>(w)].shotVelocity;
  shotsInFlight = 0;
  return true;
}

bool ObjectPlayer::takePowerup(int n) {
  switch (n) {
  case 0:
    if (speed < kMaxSpeed) ++speed;
    return true;
  case 1:
    shield = true;
    shieldHits += 5;
    return true;
  case 2:
    invisible = true;
    // The timer drops once in eight ticks, so 40 lasts about 320 ticks.
    invisibleTimer = 40;
    kind = kind::Player;
    return true;
  case 3:
    transformed = true;
    transformTimer = 40;
    // Grace drops every tick, so 320 matches the 40 steps of eight ticks that the form lasts, and
    // walls stay open for it throughout. Running out earlier could leave the player inside a wall.
    graceTimer = 320;
    kind = kind::Player;
    return true;
  default:
    return false;
  }
}

bool ObjectPlayer::touchedBy(BaseMovable *e) {
  if (e == nullptr) return false;
  switch (e->kind) {
  case kind::EnemyBullet:
  case kind::GroundHole:
    // No protection is looked at here, so a hole or a bullet reported through this method hits an
    // invisible or blinking player too, unlike a guardian below.
    kind = kind::PlayerHit;
    return true;
  case kind::WeaponPickup:
  case kind::ProtectPickup: {
    const auto *gun = dynamic_cast<const ObjectGun *>(e);
    const int offer = gun != nullptr ? gun->offer : 0;
    return e->kind == kind::WeaponPickup ? takeWeapon(offer) : takePowerup(offer);
  }
  case kind::Guardian:
    if (!invisible && kind != kind::PlayerBlinking && !isCheatProtected()) kind = kind::PlayerHit;
    return true;
  default:
    return true;
  }
}

// ---------------------------------------------------------------- thinking

void ObjectPlayer::thinkProtection() {
  // Invisibility goes first: while it runs, the countdown of the transformed state stands still.
  if (invisible) {
    if (age % 8 == 0) {
      --invisibleTimer;
      Sound(28 + invisibleTimer % 2, x);
      // The last stretch blinks, in play only: a player who is hit, dead, walking out of the
      // stage or waiting at its gate, or in the ending, must never be put back into play.
      if (invisibleTimer == 10 && kind == kind::Player) {
        kind = kind::PlayerBlinking;
        // The ten steps left take eight ticks each, so the blinking runs out together with the
        // invisibility.
        stateTimer = 80;
      }
      if (invisibleTimer == 0) {
        invisible = false;
        Sound(27, x);
      }
    }
    hitMark = false;
  } else if (transformed) {
    hitMark = false;
    if (!isCheatProtected()) checkHit(kind::Enemy);
    if (hitMark) {
      hitMark = false;
      // hitIndex names a single entity, so one enemy is destroyed per tick. The mark is cleared so
      // that thinkHits does not read the same contact as a hit on the player.
      if (BaseMovable *enemy = worldAt(static_cast<size_t>(hitIndex))) {
        enemy->removeMark = true;
        makeExplosion(*enemy);
      }
    }
    if (age % 8 == 0) {
      --transformTimer;
      Sound(28 + transformTimer % 2, x);
      if (transformTimer == 0) {
        transformed = false;
        Sound(27, x);
      }
    }
    hitMark = false;
  }
  if (isCheatProtected()) hitMark = false;
}

void ObjectPlayer::thinkHits() {
  const bool protectedByCheat = isCheatProtected();
  if (!protectedByCheat) checkHit(kind::EnemyBullet);
  if (y < kBottomEdge) {
    if (!invisible && !transformed && hitMark) {
      // An object whose top lies more than 2 pixels below the player's y gets past the shield:
      // with y 100, a hitTop of 103 kills and 102 is absorbed.
      if (!shield || y + 2 < hitTop) {
        kind = kind::PlayerHit;  // no shield, or hit from below it
      } else {
        hitMark = false;
        if (--shieldHits <= 0) shield = false;
      }
    }
  } else {
    kind = kind::PlayerHit;  // pushed off the bottom
  }
  // Enemies are tested after the shield has dealt with bullets, and the shield is not asked again,
  // so it gives no cover against running into one.
  if (!protectedByCheat) checkHit(kind::Enemy);
  if (hitMark && !invisible && !transformed && !protectedByCheat) kind = kind::PlayerHit;
}

void ObjectPlayer::walkOut() {
  // Steps are 2 pixels, so from an odd x the walk would swing around 152 without meeting the
  // equality test at the end.
  makeEven(x);
  stepTowards(x, 152);
  if (y > 34) {
    // It rises once within 40 pixels of the middle column. Further out it sinks to row 100 if it
    // is above that, and otherwise keeps its row while it moves across.
    if (std::abs(x - 152) < 40)
      y -= 2;
    else if (y < 100)
      y += 1;
  }
  if (y <= 34 && x == 152) {
    kind = kind::PlayerDead;
    stateTimer = INT_MAX;  // the stage-end phase decides when it is over
  }
}

void ObjectPlayer::waitDead() {
  if (lives == 0) {
    Sound(25, x);
    IAmKilled = true;
    return;
  }
  if (--stateTimer != 0) return;
  kind = kind::PlayerBlinking;
  hitMark = false;
  if (speed > 3) --speed;
  shield = false;
  stateTimer = 64;
  // Grace equals the blinking time, so the player can leave a wall it came back in before walls
  // count again.
  graceTimer = 64;
  // Row 177 and beyond kills as soon as the blinking ends. This must come before
  // stepAsideFromHoles, which searches along the row in y.
  if (y > 176) y = kPlayerStartY;
  stepAsideFromHoles();
  if (shotLimit > weaponInfo(weapon).baseShotLimit) --shotLimit;
  invisible = false;
  transformed = false;
}

// A player respawns where it died, and a ground hole kills even a blinking player: one that
// died in a hole would die again in the tick it comes back, and again, with no chance to move;
// one that comes back on a hole's rim dies at its first step with a key still held. So it
// comes back at a place to the left or right that is a tile clear of every hole (of the whole
// length a hole grows to), on screen and on open ground; where there is none it stays. With
// Left or Right held it is the nearest such place on that side, where there is one: the
// nearest place overall is mostly the side the player came from, and the key it still holds
// would walk it straight back into the hole. With neither held, the nearest place.
// A held key also must not walk the player into a hole before it has seen where it is: killed
// by anything else a few steps from a hole, it would die again there within its blink. So with
// Left or Right held, a place is clear only when a second's walk that way is clear as well; a
// player killed outside every hole but short of that comes back that much further from it.
void ObjectPlayer::stepAsideFromHoles() {
  constexpr int32_t kClearance = kTileSize;
  constexpr int32_t kSeeingTicks = 20;
  const int held = axisInput(ActionKey::Left, ActionKey::Right);
  // Whether the player's box at `px`, stretched by `ahead` pixels the way it is walking, meets
  // a hole.
  auto inHole = [&](int32_t px, int32_t ahead) {
    HitBox me = box();
    me.left += px - x;
    me.right += px - x;
    if (held < 0) me.left -= ahead;
    if (held > 0) me.right += ahead;
    bool hit = false;
    forEachEntity([&](BaseMovable &e) {
      if (e.kind != kind::GroundHole || e.removeMark) return;
      HitBox reach = e.box();
      reach.bottom = std::max(reach.bottom, reach.top + EnemyGroundHole::kDeepest);  // where it still grows to
      reach.left -= kClearance;
      reach.right += kClearance;
      reach.top -= kClearance;
      reach.bottom += kClearance;
      hit = hit || boxesOverlap(me, reach);
    });
    return hit;
  };
  const int32_t seeing = kSeeingTicks * speed;
  auto standable = [&](int32_t px) {
    if (px < 0 || px > kRightmostX) return false;
    for (const int row : {mapRowAt(y + 10), mapRowAt(y + 16)})
      for (const int column : {(px + 2) / kTileSize, (px + 13) / kTileSize})
        if (!passable({row, column})) return false;
    return !inHole(px, seeing);
  };
  // The nearest standable place at a distance of 1 or more in the directions given.
  auto stepTo = [&](std::initializer_list<int32_t> directions) {
    for (int32_t d = 1; d <= kRightmostX; ++d) {
      for (const int32_t dir : directions) {
        if (standable(x + dir * d)) {
          x += dir * d;
          return true;
        }
      }
    }
    return false;
  };
  if (!inHole(x, 0)) {
    if (held != 0 && inHole(x, seeing)) stepTo({-held});
    return;
  }
  if (held != 0) {
    if (!stepTo({held})) stepTo({-held});
  } else {
    stepTo({-1, 1});
  }
}

void ObjectPlayer::endingWalk() {
  makeEven(x);
  makeEven(y);
  invisible = false;
  transformed = false;
  stepTowards(x, 132);
  stepTowards(y, 112);
  if (y == 112 && x == 132) kind = kind::PlayerBesidePrincess;
}

void ObjectPlayer::besidePrincess() {
  BaseMovable *princess = findFirstOfKind(kind::Princess);
  if (princess == nullptr) {
    kind = kind::PlayerEndDone;
    return;
  }
  // Even ticks move y up by one, and those divisible by 6 also move x right. From 112 the player
  // takes 14 steps to 98 and is then done, which is what the princess waits for.
  if (princessState(*princess) != 3 || age % 2 != 0) return;
  if (age % 3 == 0) ++x;
  if (y < 99)
    kind = kind::PlayerEndDone;
  else
    --y;
}

void ObjectPlayer::thinkState() {
  switch (kind) {
  case kind::Player:
    readMove();
    readFire();
    break;
  case kind::PlayerHit:
    if (missJingleHook) missJingleHook(number);  // empty outside play
    makeExplosion(*this);
    kind = kind::PlayerDead;
    stateTimer = 32;
    // Lives are unsigned, so the test against zero keeps a further hit from wrapping the count to
    // a huge number.
    if (!cheatGod && lives > 0) --lives;
    break;
  case kind::PlayerWalkOut:
    walkOut();
    break;
  case kind::PlayerDead:
    waitDead();
    break;
  case kind::PlayerToPrincess:
    endingWalk();
    break;
  case kind::PlayerBesidePrincess:
    besidePrincess();
    break;
  case kind::PlayerBlinking:
    readMove();
    readFire();
    // Marks gathered while blinking are dropped, or thinkHits would count an old one in the first
    // tick of normal play.
    hitMark = false;
    if (--stateTimer == 0) kind = kind::Player;
    break;
  default:
    break;
  }
}

void ObjectPlayer::think() {
  if (IAmKilled) {
    // Set again on each think, so a state given by a pick-up or a touch cannot bring an eliminated
    // player back.
    kind = kind::PlayerDead;
    return;
  }
  if (graceTimer > 0) --graceTimer;
  thinkProtection();
  if (kind != kind::PlayerDead && kind != kind::PlayerBlinking) thinkHits();
  // Added before thinkState takes a life off, so a player on the last life who is hit in the tick
  // an extra one arrives stays in the game.
  if (IncLives) addLife();
  thinkState();
}

void ObjectPlayer::draw() {
  if (kind == kind::PlayerDead) return;
  const int a = (age / 4) % 2;
  // In the last ten timer steps the transformed picture shows for half of every eight ticks, and
  // the normal drawing below fills the other half as a warning.
  if (transformed && (transformTimer > 10 || age % 8 > 3)) {
    drawSprite("spr16x16_", 85 + a, x, y);
    return;
  }
  int base = invisible ? 18 : 16;
  if (kind == kind::PlayerBlinking && invisible) base = age % 8 < 4 ? 18 : 16;
  // Player 2's own frames start at 16 + 71 = 87. The invisible frames, from 18, are shared by both
  // players and get no offset.
  const int offset = number == 2 && base == 16 ? 71 : 0;
  const bool blinkedOut = kind == kind::PlayerBlinking && !invisible && age % 8 <= 2;
  if (blinkedOut) return;
  if (kind == kind::PlayerEndDone) {
    drawSprite("spr16x16_", 16 + offset, x, y);
    return;
  }
  drawSprite("spr16x16_", base + offset + a, x, y);
  if (shield) drawSprite("spr16x16_", 20, x, y);
}

}  // namespace brindle
