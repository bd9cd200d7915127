#include "game/monsters/spawnkinds.h"

#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"

namespace brindle {

void spawnEnemyKind(int type, int power, int groupId, int groupSize) { createEnemy(type, power, groupId, groupSize); }

void spawnGuardian(int stage) { createGuardian(stage); }

void killGuardians() {
  forEachEntity([](BaseMovable &e) {
    if (auto *family = dynamic_cast<EnemyBigHag *>(&e))
      family->die();
    else if (auto *knight = dynamic_cast<EnemyDarkKnight *>(&e))
      knight->die();
  });
}

int princessState(const BaseMovable &princess) {
  const auto *p = dynamic_cast<const EnemyPrincess *>(&princess);
  return p ? p->state : 0;
}

}  // namespace brindle
