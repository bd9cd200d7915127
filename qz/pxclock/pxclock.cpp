#include "qz/pxclock/pxclock.h"

#include <atomic>
#include <ctime>

namespace qz {

namespace {

// CLOCK_MONOTONIC counts nanoseconds: the counter's frequency is fixed.
constexpr uint64_t kNanoFreq = 1000000000ull;

std::atomic<uint64_t> &counterFreq() {
  static std::atomic<uint64_t> freq{kNanoFreq};
  return freq;
}

bool readCounter(clockid_t id, uint64_t &out) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return false;
  out = static_cast<uint64_t>(ts.tv_sec) * kNanoFreq + static_cast<uint64_t>(ts.tv_nsec);
  return true;
}

}  // namespace

void pxclockStartup() {
  timespec res{};
  // The frequency stays 1e9 ticks per second: the counter is already scaled to nanoseconds.
  if (clock_getres(CLOCK_MONOTONIC, &res) == 0) counterFreq().store(kNanoFreq, std::memory_order_relaxed);
}

uint64_t clockTicksToMilli(uint64_t counter, uint64_t freq) {
  if (freq == 0) return 0;
  // counter * 1000 would wrap for counters above 2^64 / 1000; splitting keeps every step in range.
  return (counter / freq) * 1000u + (counter % freq) * 1000u / freq;
}

uint64_t clockMilli() {
  uint64_t c = 0;
  if (readCounter(CLOCK_MONOTONIC, c)) return clockTicksToMilli(c, counterFreq().load(std::memory_order_relaxed));
  // Fallback: a coarse millisecond tick count, wrapped to 32 bits like the system's tick counter.
  uint64_t coarse = 0;
  if (readCounter(CLOCK_MONOTONIC_COARSE, coarse)) return static_cast<uint32_t>(coarse / 1000000u);
  return 0;
}

}  // namespace qz
