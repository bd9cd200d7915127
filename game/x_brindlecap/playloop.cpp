/*
 * Advances the entities and feeds new ones into the world, from cheat requests and from the
 * stage's timed list. The list is walked by a cursor and a countdown that both persist between
 * ticks.
 */
#include "game/x_brindlecap/playloop.h"

#include <climits>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/monsters/spawnkinds.h"
#include "qz/cmdcon/cmdcon.h"

namespace brindle {

namespace {

// The pick-ups a cheat asks for; they come even during a time stop.
void spawnRequestedPickups() {
  if (cheatSpawnGun) {
    qz::conwriteln("weapon powerup spawned");
    addEntity<ObjectGun>(false);
    cheatSpawnGun = false;
  }
  if (cheatSpawnPup) {
    qz::conwriteln("protection powerup spawned");
    addEntity<ObjectPowerup>(false);
    cheatSpawnPup = false;
  }
}

}  // namespace

void updateEntities() { updateWorld(); }

void updateSpawns() {
  spawnRequestedPickups();
  // A time stop freezes the list, the countdown and the monster cheat; the request stays set until
  // time runs again.
  if (TimeStop > 0) return;
  if (cheatSpawnType > 0) {
    spawnMonster(cheatSpawnType, cheatSpawnPower, 0, 0);
    cheatSpawnType = 0;
    cheatSpawnPower = 0;
  }
  if (spawnCountdown == 0) {
    if (spawnCursor < spawnList.size()) {
      const MonsterSpawn rec = spawnList[spawnCursor++];
      spawnCountdown = rec.delay;
      spawnMonster(rec.type, rec.power, rec.groupId, rec.groupSize);
    } else {
      spawnCountdown = INT_MAX;  // the list is done for this stage
    }
  }
  // Delays count in units of 8 ticks: a delay of 3 takes three multiples of 8 to run out.
  if (tickCounter % 8 == 0) --spawnCountdown;
}

void spawnMonster(int type, int power, int groupId, int groupSize) {
  // Types outside the known range create nothing; pick-ups ignore power and group.
  if (type < spawn::Sphere || type > spawn::Ghost) return;
  if (power < 0) power = 0;
  if (type == spawn::Gun)
    addEntity<ObjectGun>(false);
  else if (type == spawn::Prot)
    addEntity<ObjectPowerup>(false);
  else
    spawnEnemyKind(type, power, groupId, groupSize);
}

void spawnDevil() {
  // scrollMap calls this only while the flag is clear, so setting it stops a second guardian on
  // later ticks.
  devilSpawned = true;
  powerupKnight();
  spawnGuardian(stagenum);
}

}  // namespace brindle
