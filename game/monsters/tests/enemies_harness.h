#pragma once
// Questions the enemy, guardian and ending tests ask of the world list.

#include <cstddef>

#include "game/monsters/entity.h"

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

}  // namespace worldtest
