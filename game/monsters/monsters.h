#pragma once
// The entity module as the phases see it: the world list and its shared operations
// (entity.h), the player (player.h), shots, bullets and pick-ups (shots.h), and the
// module's console cheats. `monstersStartup` registers "powerup", "spawn", "god", "invul" and
// "ghost"; the program calls it once at start-up, after the console and before the map module.
//
// Rules: main thread only. The cheats only change flags, the score and the request the spawner
// reads on its next tick; "god", "invul" and "ghost" stay set across games.

#include <array>
#include <string_view>

#include "game/monsters/entity.h"
#include "game/monsters/player.h"
#include "game/monsters/shots.h"

namespace brindle {

void monstersStartup();

extern bool cheatGod;    // a hit player loses no life
extern bool cheatInvul;  // bullets, enemies and guardians do not hurt
extern bool cheatGhost;  // as invul, and players walk through blocks

// "ghost" or "invul" is on.
bool isCheatProtected();

// The spawn names in spawn-type order (type = index + 1).
extern const std::array<std::string_view, 17> spawnEntities;
// The words of "powerup".
extern const std::array<std::string_view, 5> powerupWords;

// What the console commands run; callable directly by tests.
void cheatPowerup(std::string_view word);
void cheatSpawn(std::string_view name, int power);

}  // namespace brindle
