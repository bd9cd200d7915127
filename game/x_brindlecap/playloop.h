#pragma once
// The play loop's steps that the phases call once per tick: the entity update with its removal
// pass, the spawner that walks the stage's timed spawn list, creating an enemy or pick-up by its
// spawn type, and creating the stage guardian.
//
// Rules: main thread only; every created entity enters the world list through its own
// constructor, so these functions only create it.

namespace brindle {

void updateEntities();
void updateSpawns();
void spawnMonster(int type, int power, int groupId, int groupSize);
void spawnDevil();

}  // namespace brindle
