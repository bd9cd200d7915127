#include "qz/prng/seeder.h"

#include <time.h>
#include <unistd.h>

namespace qz {

namespace {

// Milliseconds since boot, wrapped to 32 bits like the classic tick counter.
uint32_t systemTickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t getSeed32(uint32_t *tickHash) {
  const uint32_t a = hashU32(static_cast<uint32_t>(getpid()));
  const uint32_t b = hashU32(systemTickMs());
  if (tickHash == nullptr) return a ^ b;
  *tickHash = b;
  return a;
}

uint64_t getSeed64() {
  uint32_t b = 0;
  const uint32_t a = getSeed32(&b);
  return (static_cast<uint64_t>(b) << 32) | a;
}

}  // namespace qz
