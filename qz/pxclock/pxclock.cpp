#include "qz/pxclock/pxclock.h"

#include <ctime>

namespace qz {

namespace {

// The high-resolution counter is CLOCK_MONOTONIC in nanoseconds: its frequency is fixed.
constexpr uint64_t kCounterFreq = 1000000000ull;

bool readCounter(clockid_t id, uint64_t &out) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return false;
  out = static_cast<uint64_t>(ts.tv_sec) * kCounterFreq + static_cast<uint64_t>(ts.tv_nsec);
  return true;
}

}  // namespace

void pxclockStartup() {
  // Nothing to read: on this platform the counter's frequency is a constant.
}

uint64_t clockTicksToMilli(uint64_t counter, uint64_t freq) {
  if (freq == 0) return 0;
  // counter * 1000 would wrap for counters above 2^64 / 1000; split, every step stays in range.
  return (counter / freq) * 1000u + (counter % freq) * 1000u / freq;
}

uint64_t clockMilli() {
  uint64_t c = 0;
  if (readCounter(CLOCK_MONOTONIC, c)) return clockTicksToMilli(c, kCounterFreq);
  // Fallback: a coarse millisecond tick count, 32 bits wide like the system's tick counter.
  if (readCounter(CLOCK_MONOTONIC_COARSE, c)) return static_cast<uint32_t>(c / 1000000u);
  return 0;
}

}  // namespace qz
