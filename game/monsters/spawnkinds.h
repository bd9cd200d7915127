#pragma once
// The seam between the world module and the enemy kinds: the spawner hands every spawn type
// that is not a pick-up to spawnEnemyKind, the play phase asks for the stage guardian through
// spawnGuardian and for the "kill_devil" cheat through killGuardians. The enemy kinds live
// beside the world list in the same library; this header is all the play loop knows of them.
//
// Rules: main thread only; each function only creates (or kills) entities, and the world
// list decides whether a new one stays.

namespace brindle {

// Spawn numbers of the stage lists and the "spawn" cheat.
namespace spawn {
constexpr int Sphere = 1, Cloud = 2, Vampir = 3, Vampir1 = 4, Knight = 5, Gun = 6, Prot = 7,
              Carlson = 8, Daemon = 9, Hag = 10, JBall = 11, Skeleton = 12, Chaos = 13, Mine = 14,
              WalkingGuy = 15, Monk = 16, Ghost = 17;
}  // namespace spawn

// Creates the ordinary enemy of spawn type 1..17 (never 6 or 7, the pick-ups); power is not
// negative. Other types create nothing.
void spawnEnemyKind(int type, int power, int groupId, int groupSize);
// Creates the guardian of `stage` (1..8; stage 8 adds the princess); other stages create
// nothing.
void spawnGuardian(int stage);
// Calls the dying operation of every guardian in the world.
void killGuardians();
// Empties the vampire formation table.
void clearFormations();

class BaseMovable;
// The princess's state (3: she walks off with the player); 0 for anything else.
int princessState(const BaseMovable &princess);

}  // namespace brindle
