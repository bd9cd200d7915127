#pragma once
// Entities and the world list. Everything that moves on the stage (players, shots, enemy
// bullets, explosions, pick-ups, enemies, guardians, holes, the princess) is a BaseMovable held
// in one flat list of slots. A tick thinks every live entity once, then removes the ones marked
// for removal; a frame draws them sorted by a fixed order.
//
// Rules:
// - Main thread only; no locks.
// - The list owns its entities. An entity enters it only through `addEntity` (or, for a
//   screen clear, by replacing a slot): the factory builds it completely first, then offers it
//   to the list, and destroys it again when the list refuses it, so a constructor never needs
//   to know whether it will be placed. Pointers returned by the factory stay valid until the
//   entity leaves the list; what leaves during an update is destroyed after that update's
//   removal pass, so an entity that is evicted or replaced while something further up the call
//   stack still holds it is not freed under that caller's feet.
// - References that entities keep to players never own; players are destroyed only together
//   with everything else.
// - Nothing here throws except what allocation throws; the internal checks of hit tests end the
//   program ("wtf?!") because they mean a programming error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace brindle {

class ObjectPlayer;

// What an entity is. For a player the kind is also its state.
namespace kind {
constexpr int32_t Player = 0;           // player, normal play
constexpr int32_t EnemyBullet = 1;
constexpr int32_t PlayerShot = 2;
constexpr int32_t Enemy = 3;            // ordinary enemy
constexpr int32_t WeaponPickup = 4;     // ObjectGun
constexpr int32_t ProtectPickup = 5;    // ObjectPowerup
constexpr int32_t PlayerHit = 6;        // dies on its next think
constexpr int32_t Guardian = 7;
constexpr int32_t PlayerWalkOut = 8;    // walking out of a cleared stage
constexpr int32_t PlayerDead = 9;       // dead, waiting, or finished
constexpr int32_t Explosion = 10;       // ObjectFire
constexpr int32_t GroundHole = 11;
constexpr int32_t Princess = 12;
constexpr int32_t PlayerToPrincess = 13;  // ending walk towards the meeting point
constexpr int32_t PlayerBesidePrincess = 14;
constexpr int32_t PlayerEndDone = 15;
constexpr int32_t PlayerBlinking = 16;  // respawned, immune for a while
constexpr int32_t BonusLabel = 17;
}  // namespace kind

// The soft cap: above this many entries unforced entities must recycle a slot.
constexpr size_t kWorldSoftCap = 50;
// The common enemy bullet, the one the list recycles first.
constexpr int32_t kCommonBulletType = 61;

struct HitBox {
  int32_t left, top, right, bottom;
};

// Touching edges count as an overlap.
constexpr bool boxesOverlap(const HitBox &a, const HitBox &b) {
  return a.right >= b.left && a.left <= b.right && a.bottom >= b.top && a.top <= b.bottom;
}

class BaseMovable {
public:
  int32_t kind = 0;
  int32_t x = 0, y = 0;  // sprite's top-left corner in 1/xDivisor and 1/yDivisor pixel
  int32_t boxWidth = 0, boxHeight = 0;
  int32_t boxOffsetX = 0, boxOffsetY = 0;
  int32_t damage = 0;         // power of the last player shot that hit this entity
  int32_t shotsInFlight = 0;  // players only: own shots still alive
  int32_t fireChance = 0;     // one in fireChance per tick to fire
  // Every constructor of the game sets its scale; 1 here keeps a forgotten one from dividing
  // by zero in the box tests.
  int32_t xDivisor = 1, yDivisor = 1;
  int32_t hitTop = 0;    // top of the box of whatever last hit this entity
  int32_t points = 0;    // score when removed after a hit
  int32_t hitIndex = 0;  // slot of whatever last hit this entity
  bool hitMark = false;
  bool touchedMark = false;
  bool removeMark = false;
  uint16_t age = 0;  // ticks lived, wrapping

  BaseMovable() = default;
  BaseMovable(const BaseMovable &) = delete;
  BaseMovable &operator=(const BaseMovable &) = delete;
  virtual ~BaseMovable() = default;

  virtual void draw() = 0;
  virtual void think() = 0;
  // Places this entity in the world list, which then owns it; false when it was refused (the
  // caller still owns it). Use `addEntity` rather than calling this directly.
  virtual bool addToWorld(bool force);
  // Runs once after the entity has left the list; pays `points` when it was hit.
  virtual void onRemove();
  // Box test against the entities of one kind; the first overlap in list order counts.
  virtual void checkHit(int kindToTest);
  // touchPlayers with a temporary box; the own box comes back afterwards.
  virtual void touchPlayersBox(int width, int height, int offsetX, int offsetY);
  // Offers contact to every overlapping player in state 0 or 16.
  virtual void touchPlayers();
  // Position of a random living player; false (and 0, 0) when there is none.
  virtual bool randomPlayerPos(int &px, int &py);
  // The aimed fire of ordinary enemies: one in fireChance, a bullet of `bulletType`.
  virtual void fireAtPlayer(int bulletType);

  HitBox box() const;
  // Takes another entity's position in whole pixels, with divisors 1 (explosions, labels).
  void takePixelPosition(const BaseMovable &source) {
    x = source.x / source.xDivisor;
    y = source.y / source.yDivisor;
    xDivisor = yDivisor = 1;
  }
  // A player is recognised by its class, never by its kind.
  virtual ObjectPlayer *asPlayer() { return nullptr; }
  const ObjectPlayer *asPlayer() const { return const_cast<BaseMovable *>(this)->asPlayer(); }
  bool isPlayer() const { return asPlayer() != nullptr; }
};

// Builds a T and offers it to the world list. Returns the placed entity, or null when the list
// refused it (the entity is then destroyed at once).
template <class T, class... A>
T *addEntity(bool force, A &&...args) {
  auto entity = std::make_unique<T>(std::forward<A>(args)...);
  if (!entity->addToWorld(force)) return nullptr;
  return entity.release();
}

// An explosion at another entity's place (kind 10). Building one plays its sound; placing it
// is the caller's business (see makeExplosion and the screen clears).
class ObjectFire : public BaseMovable {
public:
  int32_t frame = 0;
  uint8_t style = 0;  // sprite row; some enemies pick another

  explicit ObjectFire(const BaseMovable &source);
  void draw() override;
  void think() override;
  // Where an explosion may be placed on its own (not left of the screen nor near its bottom).
  bool placeable() const { return x >= 0 && y >= 0 && y <= 180; }
};

// An explosion at `source`, placed with force when its position allows; null when not placed.
ObjectFire *makeExplosion(const BaseMovable &source);

// --- the world list ---

size_t worldSize();                 // slots, free ones included
BaseMovable *worldAt(size_t index);  // null for a free slot or an index past the end
int countEntities();
int countPlayers();
ObjectPlayer *nthPlayer(int n);  // from 1, in list order; null when there are fewer
void forEachPlayer(const std::function<void(ObjectPlayer &)> &fn);
void forEachPlayerIndexed(const std::function<void(ObjectPlayer &, int)> &fn);
bool allPlayersKilled();
// Nobody left to play on: every player is out of lives, also one whose last life went this tick.
bool allPlayersOut();
// Every entity in slot order (free slots skipped); entities added during the walk past the
// length at its start are not visited.
void forEachEntity(const std::function<void(BaseMovable &)> &fn);
// The first entity of the kind in list order; null when there is none.
BaseMovable *findFirstOfKind(int32_t k);

// One entity update: pass 1 thinks every live entity, pass 2 removes the marked ones.
void updateWorld();
void drawEntities();
// Destroys every entity, empties the formation table and resets the spawn cursor.
void clearEntities();
// Keeps the players (moved to the front, in order), creates player 1 when none is left, resets
// the spawn cursor and empties the formation table.
void keepOnlyPlayers();

// Adds n (when positive) to the score and gives every living player a life per 20000-point
// boundary crossed since the last call.
void addScore(int n);

// Replaces every entity for which `which` answers true by an explosion in its slot. The slots
// are chosen before any explosion is built; with `runOnRemove` each replaced entity's onRemove
// runs after its explosion holds the slot. Returns the number replaced.
int replaceWithExplosions(const std::function<bool(const BaseMovable &)> &which, bool runOnRemove);
// Whether the screen clears take this entity: everything but players, shots, pick-ups,
// guardians, explosions and the princess.
bool clearedByScreenClear(const BaseMovable &e);
// The knight power-up's clear (also every guardian's entrance and death): no points.
void powerupKnight();
// The screen-clear map item: points of hit entities are paid, 50 per entity, sound 30.
void destroyEnemies();

// The draw order: everything else by y, then the players by number, then enemy bullets by y.
bool drawLess(const BaseMovable &a, const BaseMovable &b);

// --- globals of the running game ---
extern int32_t score;
extern int32_t lastScore;
extern bool titleCheat;  // the title's key sequence: 30 lives

}  // namespace brindle
