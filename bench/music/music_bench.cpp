// Renders 60 seconds of a busy three-channel tune with noise and envelope through the fill
// function, 1024 values per fill as the device asks, and prints how many seconds of audio one
// second of CPU time renders. The checksum shows that a faster build still gives the same output.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "music/ayemu.h"
#include "music/music.h"
#include "music/player.h"
#include "music/tests/testtunes.h"

using namespace music;  // NOLINT: the module under test

namespace {
double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
}  // namespace

int main() {
  constexpr double kSeconds = 60.0;
  const int frames = static_cast<int>(kSeconds * 62.0);  // frames of 729 to 735 samples
  ayInit();
  storeTune("busy", busyTune(frames));
  playMusic("busy", false);
  const size_t fills = static_cast<size_t>(kSeconds * 44100.0 / 512.0);
  std::vector<int16_t> buf(1024);
  uint64_t sum = 1469598103934665603ull;
  const double t0 = cpuSeconds();
  for (size_t i = 0; i < fills; ++i) {
    fillAudioBuffer(buf);
    for (int16_t v : buf) sum = (sum ^ static_cast<uint16_t>(v)) * 1099511628211ull;
  }
  const double cpu = cpuSeconds() - t0;
  const double audio = static_cast<double>(fills) * 512.0 / 44100.0;
  std::printf("rendered %.1f s of audio in %.3f s of CPU\n", audio, cpu);
  std::printf("real-time factor: %.0f\n", cpu > 0 ? audio / cpu : 0.0);
  std::printf("output checksum: %016llx\n", static_cast<unsigned long long>(sum));
  return musicFinished() == 0 ? 0 : 1;
}
