#pragma once
// Questions the enemy, guardian and ending tests ask of the world list.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/monsters/entity.h"
#include "qz/prng/pcg32.h"

namespace worldtest {

inline bool inWorld(const brindle::BaseMovable *e) {
  for (size_t i = 0; i < brindle::worldSize(); ++i)
    if (brindle::worldAt(i) == e) return true;
  return false;
}

inline int countKind(int k) {
  int n = 0;
  brindle::forEachEntity([&](brindle::BaseMovable &e) { n += e.kind == k; });
  return n;
}

// The first entity of a class, or null.
template <class T> T *firstOf() {
  T *found = nullptr;
  brindle::forEachEntity([&](brindle::BaseMovable &e) {
    if (!found) found = dynamic_cast<T *>(&e);
  });
  return found;
}

// The numbers a generator gives for each range in turn, as the game's draws take them;
// `gen` is advanced past them.
inline std::vector<int> drawsOf(qz::Pcg32 &gen, const std::vector<int> &ranges) {
  std::vector<int> out;
  for (int n : ranges) {
    out.push_back(static_cast<int>((gen.front() & 0x7FFFFFFFu) % static_cast<uint32_t>(n)));
    gen.popFront();
  }
  return out;
}

}  // namespace worldtest
