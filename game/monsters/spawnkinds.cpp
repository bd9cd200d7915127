#include "game/monsters/spawnkinds.h"

namespace brindle {

void spawnEnemyKind(int, int, int, int) {}
void spawnGuardian(int) {}
void killGuardians() {}
void clearFormations() {}
int princessState(const BaseMovable &) { return 0; }

}  // namespace brindle
