#pragma once
// Pieces the enemy and guardian classes share: the start every ordinary enemy makes, the
// common way one ends, enemy bullets and the fan of five, and the two-frame animation.
//
// Rules: main thread only; internal to the enemy and guardian sources.

#include <array>
#include <cstdint>
#include <string_view>

#include "game/levelmap/levelmap.h"
#include "game/monsters/entity.h"

namespace brindle::enemies {

constexpr std::string_view kSprites16x24 = "spr16x24_";
constexpr std::string_view kSprites16x16 = "spr16x16_";
// Ordinary enemies end where the screen ends.
constexpr int32_t kBottomY = 185;

// The two-frame animation: a new frame every 4 ticks.
inline int anim(const BaseMovable &e) { return (e.age / 4) % 2; }

// Ordinary enemies freeze while the time stop runs.
inline bool timeRuns() { return TimeStop <= 0; }

// An ordinary enemy's start: kind 3 at (x, -15), divisors 1, fire chance from its power.
void startEnemy(BaseMovable &e, int power, int32_t x, int32_t points, int32_t w, int32_t h, int32_t ox,
                int32_t oy);
// Start columns drawn from the placement generator.
int32_t edgeBandX();  // 16..50 or 205..253
int32_t leftOrRight(int32_t leftX, int32_t rightX);

// The common end: above the bottom (or while time stands still) a hit destroys the enemy with
// an explosion, which pays its points; below it the enemy leaves without a trace. Returns
// the explosion when one was made.
ObjectFire *standardEnd(BaseMovable &e);
// Removes an entity without paying its points.
void removeQuietly(BaseMovable &e);
// Destroys an entity where it stands: marked for removal (so a set hit mark pays) and an
// explosion left at it.
ObjectFire *explode(BaseMovable &e);

// An enemy bullet at (x, y) pixels, no owner, not forced.
void enemyBullet(int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t type);

struct Velocity {
  int32_t vx, vy;
};
// The fan the hag and the ghost fire, and the guardians' faster one.
constexpr std::array<Velocity, 5> kSlowFan{{{-40, 16}, {-30, 30}, {0, 32}, {30, 30}, {40, 16}}};
constexpr std::array<Velocity, 5> kFastFan{{{-60, 24}, {-45, 45}, {0, 48}, {45, 45}, {60, 24}}};
void fireFan(const BaseMovable &from, const std::array<Velocity, 5> &fan, int32_t type);

}  // namespace brindle::enemies
