#include "game/x_brindlecap/playloop.h"

namespace brindle {

void updateEntities() {}
void updateSpawns() {}
void spawnMonster(int, int, int, int) {}
void spawnDevil() {}

}  // namespace brindle
