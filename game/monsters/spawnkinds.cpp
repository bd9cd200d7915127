/*
 * Passes spawn requests on to the enemy and guardian factories, and finds guardians and the
 * princess by their runtime type, so callers need not know the enemy classes.
 */
#include "game/monsters/spawnkinds.h"

#include <vector>

#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"

namespace brindle {

void spawnEnemyKind(int type, int power, int groupId, int groupSize) { createEnemy(type, power, groupId, groupSize); }

void spawnGuardian(int stage) { createGuardian(stage); }

void killGuardians() {
  // Chosen first: a guardian's death clears the screen, which rewrites slots.
  std::vector<BaseMovable *> guardians;
  forEachEntity([&](BaseMovable &e) {
    if (dynamic_cast<EnemyBigHag *>(&e) || dynamic_cast<EnemyDarkKnight *>(&e)) guardians.push_back(&e);
  });
  for (BaseMovable *e : guardians) {
    // The list holds base pointers, so the type is tested again to reach the right die(); the
    // first cast also matches classes derived from EnemyBigHag.
    if (auto *family = dynamic_cast<EnemyBigHag *>(e))
      family->die();
    else if (auto *knight = dynamic_cast<EnemyDarkKnight *>(e))
      knight->die();
  }
}

int princessState(const BaseMovable &princess) {
  const auto *p = dynamic_cast<const EnemyPrincess *>(&princess);
  return p ? p->state : 0;
}

}  // namespace brindle
