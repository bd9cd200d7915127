/*
 * Turns console words into game effects. Power-up words act at once on score, players or stage,
 * while a spawn name only leaves a type and a power in the level map's request variables for the
 * play loop to take. monstersStartup ties both, and the three cheat flags, to the console.
 */
#include <algorithm>
#include <string>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "qz/cmdcon/cmdcon.h"

namespace brindle {

bool cheatGod = false;
bool cheatInvul = false;
bool cheatGhost = false;

// The order matters: cheatSpawn stores the index plus 1, so "gun" at index 5 becomes type 6.
const std::array<std::string_view, 17> spawnEntities{
    "sphere", "cloud", "vampir", "vampir1", "knight", "gun", "prot", "carlson", "daemon",
    "hag", "jball", "skeleton", "chaos", "mine", "walkingguy", "monk", "ghost",
};

const std::array<std::string_view, 5> powerupWords{"rook", "knight", "queen", "king", "exit"};

bool isCheatProtected() { return cheatGhost || cheatInvul; }

void cheatPowerup(std::string_view word) {
  if (word == "rook") {
    addScore(100);
  } else if (word == "knight") {
    powerupKnight();
  } else if (word == "queen") {
    // 40 units of 8 ticks, 320 ticks in all; nothing happens when no player is alive.
    if (!allPlayersKilled()) TimeStop = 40;
  } else if (word == "king") {
    bool anyAlive = false;
    forEachPlayer([&](ObjectPlayer &p) {
      if (p.IAmKilled) return;
      p.oweLife();
      anyAlive = true;
    });
    if (anyAlive) Sound(13, 160);
  } else if (word == "exit") {
    ExitToNextStage = true;
  }
}

void cheatSpawn(std::string_view name, int power) {
  const auto it = std::find(spawnEntities.begin(), spawnEntities.end(), name);
  if (it == spawnEntities.end()) {
    // An unknown name also cancels a request that is still waiting.
    cheatSpawnType = 0;
    cheatSpawnPower = 0;
    qz::conwriteln("unknown entity: ", name);
    return;
  }
  cheatSpawnType = static_cast<int32_t>(it - spawnEntities.begin()) + 1;
  cheatSpawnPower = std::max(power, 0);
}

void monstersStartup() {
  qz::conRegFunc([](std::string word) { cheatPowerup(word); }, "powerup", "gain powerup effect");
  qz::conSetArgCompleter("powerup", [](qz::ConCommand &cmd) { qz::conCompleteFromList(cmd, powerupWords); });
  qz::conRegFunc([](std::string name, int32_t power) { cheatSpawn(name, power); }, "spawn",
                 "spawn non-devil enemy (name [power])", int32_t{60});
  qz::conSetArgCompleter("spawn", [](qz::ConCommand &cmd) { qz::conCompleteFromList(cmd, spawnEntities); });
  qz::conRegVar(cheatGod, "god", "toggle god mode");
  qz::conRegVar(cheatInvul, "invul", "toggle invulnerability mode");
  qz::conRegVar(cheatGhost, "ghost", "toggle ghost mode");
}

}  // namespace brindle
