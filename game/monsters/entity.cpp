/*
 * Owns the entities in a vector of slots and runs thinking, hits, removal, drawing and scoring
 * over it. An update first lets entities think, then empties the slots of those marked for removal
 * and calls onRemove, which pays points. Emptied slots stay as nulls for addToWorld to reuse, so
 * walks over the list must test for null. Entities pushed out of a slot during an update wait in a
 * second list until it ends.
 */
#include "game/monsters/entity.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/player.h"
#include "game/monsters/shots.h"
#include "game/monsters/spawnkinds.h"
#include "qz/common/fatal.h"

namespace brindle {

int32_t score = 0;
int32_t lastScore = 0;
bool titleCheat = false;

namespace {

std::vector<std::unique_ptr<BaseMovable>> world;
// Entities that left the list while an update was running; freed after its removal pass so
// that no caller up the stack is left holding a destroyed entity.
std::vector<std::unique_ptr<BaseMovable>> retired;
// A count, not a flag, so that a screen clear called from inside an update does not free entities
// the update still uses.
int updateDepth = 0;
std::vector<BaseMovable *> drawList;

void retire(std::unique_ptr<BaseMovable> e) {
  if (!e) return;
  if (updateDepth > 0)
    retired.push_back(std::move(e));
  // else: freed here
}

bool isCommonBullet(const BaseMovable *e) {
  const auto *b = dynamic_cast<const ObjectBullet *>(e);
  return b != nullptr && b->bulletType == kCommonBulletType;
}

// Stores `e` in slot `i` in place of what was there, which is dropped without onRemove.
void takeSlot(size_t i, BaseMovable *e) {
  std::unique_ptr<BaseMovable> old = std::move(world[i]);
  world[i].reset(e);
  retire(std::move(old));
}

template <class Pred>
long findSlot(Pred pred) {
  for (size_t i = 0; i < world.size(); ++i)
    if (pred(world[i].get())) return static_cast<long>(i);
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- BaseMovable

HitBox BaseMovable::box() const {
  HitBox b;
  // The divisor turns stored units into pixels: x 100, xDivisor 4, boxOffsetX 2 and boxWidth 12
  // give a box from 27 to 39.
  b.left = x / xDivisor + boxOffsetX;
  b.top = y / yDivisor + boxOffsetY;
  b.right = b.left + boxWidth;
  b.bottom = b.top + boxHeight;
  return b;
}

// On true the list owns this entity; on false the caller still does. An empty slot is taken first.
// Without one, a list over the soft cap gives up its first common bullet, else its first
// explosion, else refuses; a forced entity skips that and grows the list.
bool BaseMovable::addToWorld(bool force) {
  long slot = findSlot([](BaseMovable *e) { return e == nullptr; });
  if (slot < 0 && world.size() > kWorldSoftCap && !force) {
    slot = findSlot(isCommonBullet);
    if (slot < 0) slot = findSlot([](BaseMovable *e) { return e != nullptr && e->kind == kind::Explosion; });
    if (slot < 0) return false;
  }
  if (slot >= 0)
    takeSlot(static_cast<size_t>(slot), this);
  else
    world.emplace_back(this);
  return true;
}

// Points are paid on removal, not at the hit, so several hits in one tick pay once. An entity
// pushed out by takeSlot pays nothing.
void BaseMovable::onRemove() {
  if (hitMark) addScore(points);
}

// Stops at the first overlapping entity in slot order, so one call records at most one hit. Only a
// player's shot sets damage.
void BaseMovable::checkHit(int kindToTest) {
  const HitBox mine = box();
  for (size_t i = 0; i < world.size(); ++i) {
    BaseMovable *other = world[i].get();
    if (other == nullptr || other->isPlayer() || other->kind != kindToTest) continue;
    if (kindToTest == kind::Player) QZ_FATAL("wtf?!");
    const HitBox theirs = other->box();
    if (!boxesOverlap(mine, theirs)) continue;
    hitMark = true;
    hitTop = theirs.top;
    hitIndex = static_cast<int32_t>(i);
    auto *bullet = dynamic_cast<ObjectBullet *>(other);
    if (kindToTest == kind::PlayerShot) {
      if (bullet == nullptr) QZ_FATAL("wtf?!");
      damage = bullet->power;
    }
    if ((kindToTest == kind::EnemyBullet || kindToTest == kind::PlayerShot) && bullet != nullptr) {
      const ObjectPlayer *me = asPlayer();
      const bool invisiblePlayer = me != nullptr && kind == kind::Player && me->invisible;
      if (!invisiblePlayer) bullet->onHit(*this);
    }
    return;
  }
}

void BaseMovable::touchPlayersBox(int width, int height, int offsetX, int offsetY) {
  // The destructor puts the entity's own box back on leaving, even if touchPlayers throws.
  struct Restore {
    BaseMovable &e;
    int32_t w, h, ox, oy;
    ~Restore() {
      e.boxWidth = w;
      e.boxHeight = h;
      e.boxOffsetX = ox;
      e.boxOffsetY = oy;
    }
  } restore{*this, boxWidth, boxHeight, boxOffsetX, boxOffsetY};
  boxWidth = width;
  boxHeight = height;
  boxOffsetX = offsetX;
  boxOffsetY = offsetY;
  touchPlayers();
}

void BaseMovable::touchPlayers() {
  const HitBox mine = box();
  forEachPlayer([&](ObjectPlayer &p) {
    if (p.kind != kind::Player && p.kind != kind::PlayerBlinking) return;
    if (!boxesOverlap(mine, p.box())) return;
    // touchedBy decides only touchedMark; the overlap alone sets the hit mark.
    if (p.touchedBy(this)) touchedMark = true;
    hitMark = true;
  });
}

bool BaseMovable::randomPlayerPos(int &px, int &py) {
  px = 0;
  py = 0;
  std::vector<ObjectPlayer *> living;
  forEachPlayer([&](ObjectPlayer &p) {
    if (p.kind == kind::Player || p.kind == kind::PlayerBlinking) living.push_back(&p);
  });
  if (living.empty()) return false;
  const ObjectPlayer *chosen = living[static_cast<size_t>(rndAct(static_cast<int>(living.size())))];
  px = chosen->x;
  py = chosen->y;
  return true;
}

void BaseMovable::fireAtPlayer(int bulletType) {
  int px = 0, py = 0;
  if (!randomPlayerPos(px, py)) return;
  // A chance of one in fireChance; below 2 rndAct gives 0 and nothing is fired. The player is
  // picked first, and swapping the two draws would change play under fixed seeds.
  if (rndAct(fireChance) != 1) return;
  const int dx = px - x + 8;
  const int dy = py - y - 4;
  // Splits a speed of 40 between the axes by their share of the distance: dx 60 and dy -20 give s
  // 80 and a velocity of 30, -10. The test for 0 prevents a division by zero.
  const int s = std::abs(dx) + std::abs(dy);
  if (s == 0) return;
  ObjectBullet::create(x, y, dx * 40 / s, dy * 40 / s, bulletType, nullptr, false);
}

// ---------------------------------------------------------------- explosions

ObjectFire::ObjectFire(const BaseMovable &source) {
  kind = kind::Explosion;
  takePixelPosition(source);
  Sound(6, x);
}

void ObjectFire::think() {
  if (age % 2 == 0)
    ++frame;
  else if (!endOfMap && TimeStop == 0)
    ++y;
  if (frame >= 3) removeMark = true;
}

void ObjectFire::draw() { drawSprite("spr16x16_", style + frame + 7, x, y); }

ObjectFire *makeExplosion(const BaseMovable &source) {
  auto fire = std::make_unique<ObjectFire>(source);
  if (!fire->placeable() || !fire->addToWorld(true)) return nullptr;
  // The list already owns this pointer; without release it would be freed twice.
  return fire.release();
}

// ---------------------------------------------------------------- the list

size_t worldSize() { return world.size(); }

BaseMovable *worldAt(size_t index) { return index < world.size() ? world[index].get() : nullptr; }

int countEntities() {
  return static_cast<int>(std::count_if(world.begin(), world.end(), [](const auto &e) { return e != nullptr; }));
}

void forEachEntity(const std::function<void(BaseMovable &)> &fn) {
  const size_t n = world.size();
  for (size_t i = 0; i < n && i < world.size(); ++i)
    if (BaseMovable *e = world[i].get()) fn(*e);
}

BaseMovable *findFirstOfKind(int32_t k) {
  for (const auto &slot : world)
    if (slot && slot->kind == k) return slot.get();
  return nullptr;
}

void forEachPlayerIndexed(const std::function<void(ObjectPlayer &, int)> &fn) {
  if (!fn) return;
  // Counts from 1 in slot order, which need not match the player's own number.
  int count = 0;
  for (size_t i = 0; i < world.size(); ++i)
    if (BaseMovable *e = world[i].get())
      if (ObjectPlayer *p = e->asPlayer()) fn(*p, ++count);
}

void forEachPlayer(const std::function<void(ObjectPlayer &)> &fn) {
  if (!fn) return;
  forEachPlayerIndexed([&](ObjectPlayer &p, int) { fn(p); });
}

int countPlayers() {
  int n = 0;
  forEachPlayer([&](ObjectPlayer &) { ++n; });
  return n;
}

ObjectPlayer *nthPlayer(int n) {
  ObjectPlayer *found = nullptr;
  forEachPlayerIndexed([&](ObjectPlayer &p, int i) {
    if (i == n) found = &p;
  });
  return found;
}

bool allPlayersKilled() {
  // Stays true when the list holds no player.
  bool all = true;
  forEachPlayer([&](ObjectPlayer &p) { all = all && p.IAmKilled; });
  return all;
}

bool allPlayersOut() {
  bool all = true;
  forEachPlayer([&](ObjectPlayer &p) { all = all && p.outOfLives(); });
  return all;
}

void updateWorld() {
  ++updateDepth;
  // Entities appended while others think wait for the next update, but one placed in a free slot
  // further on still thinks in this pass. think must not shrink the list, as n is not read again.
  const size_t n = world.size();
  for (size_t i = 0; i < n; ++i) {
    BaseMovable *e = world[i].get();
    if (e == nullptr || e->removeMark) continue;
    ++e->age;
    e->think();
  }
  const size_t m = world.size();
  for (size_t i = 0; i < m; ++i) {
    if (!world[i] || !world[i]->removeMark) continue;
    std::unique_ptr<BaseMovable> gone = std::move(world[i]);
    gone->onRemove();
  }
  --updateDepth;
  if (updateDepth == 0) retired.clear();
}

// Players come first by number, then the rest by y, then enemy bullets by y, which are therefore
// painted on top. std::sort needs a strict ordering, so two equal entities must give false both
// ways.
bool drawLess(const BaseMovable &a, const BaseMovable &b) {
  if (a.kind == kind::EnemyBullet) return b.kind == kind::EnemyBullet && a.y < b.y;
  if (b.kind == kind::EnemyBullet) return true;
  const ObjectPlayer *pa = a.asPlayer();
  const ObjectPlayer *pb = b.asPlayer();
  if (pa != nullptr) return pb != nullptr && pa->number < pb->number;
  if (pb != nullptr) return true;
  return a.y < b.y;
}

void drawEntities() {
  if (drawList.size() < world.size()) drawList.resize(world.size());
  size_t count = 0;
  for (const auto &e : world)
    if (e) drawList[count++] = e.get();
  if (count == 0) return;
  std::sort(drawList.begin(), drawList.begin() + static_cast<long>(count),
            [](const BaseMovable *a, const BaseMovable *b) { return drawLess(*a, *b); });
  for (size_t i = 0; i < count; ++i) drawList[i]->draw();
}

void clearEntities() {
  // Move out first: destructors must not see a half-cleared list.
  std::vector<std::unique_ptr<BaseMovable>> gone = std::move(world);
  world.clear();
  gone.clear();
  clearFormations();
  spawnCursor = 0;
}

// Players keep their order but move to the front, so old slot indexes no longer hold. The others
// go without onRemove and pay nothing.
void keepOnlyPlayers() {
  spawnCursor = 0;
  std::vector<std::unique_ptr<BaseMovable>> kept, gone;
  for (auto &e : world) {
    if (!e) continue;
    (e->isPlayer() ? kept : gone).push_back(std::move(e));
  }
  world = std::move(kept);
  gone.clear();
  clearFormations();
  if (countPlayers() == 0) ObjectPlayer::create(1);
}

void addScore(int n) {
  if (n > 0) score += n;
  // Counts the multiples of 20000 passed since the last call: going from 19950 to 40050 gives 2 -
  // 0, so two lives for each player not killed, but one sound.
  const int crossed = score / 20000 - lastScore / 20000;
  if (crossed > 0) {
    Sound(13, 160);
    forEachPlayer([&](ObjectPlayer &p) {
      if (p.IAmKilled) return;
      for (int i = 0; i < crossed; ++i) p.gainLife();  // a life owed besides stays owed
    });
  }
  lastScore = score;
}

// ---------------------------------------------------------------- screen clears

bool clearedByScreenClear(const BaseMovable &e) {
  if (e.isPlayer()) return false;
  switch (e.kind) {
  case kind::PlayerShot:
  case kind::WeaponPickup:
  case kind::ProtectPickup:
  case kind::Guardian:
  case kind::Explosion:
  case kind::Princess:
    return false;
  default:
    return true;
  }
}

int replaceWithExplosions(const std::function<bool(const BaseMovable &)> &which, bool runOnRemove) {
  // The victims are chosen before anything changes: an onRemove below may add entities (a
  // bonus label), which must neither be cleared nor take a victim's slot.
  std::vector<size_t> slots;
  for (size_t i = 0; i < world.size(); ++i)
    if (world[i] && which(*world[i])) slots.push_back(i);
  int replaced = 0;
  // Keeps the replaced entities allocated until the end, since one of them may be the caller.
  ++updateDepth;
  for (size_t i : slots) {
    if (!world[i]) continue;  // an earlier onRemove already cleared it
    std::unique_ptr<BaseMovable> old = std::move(world[i]);
    // Filled before onRemove runs; otherwise an entity added there could take the empty slot and
    // be overwritten.
    world[i] = std::make_unique<ObjectFire>(*old);
    ++replaced;
    if (runOnRemove) old->onRemove();
    retire(std::move(old));
  }
  --updateDepth;
  if (updateDepth == 0) retired.clear();
  return replaced;
}

// Skips onRemove, so the cleared entities pay no points, unlike in destroyEnemies.
void powerupKnight() { replaceWithExplosions(clearedByScreenClear, false); }

void destroyEnemies() {
  const int n = replaceWithExplosions(clearedByScreenClear, true);
  addScore(50 * n);
  Sound(30, 160);
}

}  // namespace brindle
