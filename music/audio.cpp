#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "music/ayemu.h"
#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/sys/pcmout.h"

namespace music {

namespace {

constexpr int32_t kStateNone = 0;
constexpr int32_t kStateStarting = 1;
constexpr int32_t kStateRunning = 2;
constexpr int32_t kStateStopRequested = 666;
constexpr int32_t kStateStopped = 667;

std::atomic<int32_t> gRunState{kStateNone};
// Set by the fill callback once it has seen the stop request; the audio thread closes the
// device, which must never happen inside the callback.
std::atomic<bool> gOutputStopAsked{false};
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void pollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void audioThreadBody() {
  {
    qz::PcmOutput out;
    try {
      ayInit();
      out.open(&fillAudioBuffer);
      int32_t expected = kStateStarting;
      if (gRunState.compare_exchange_strong(expected, kStateRunning)) {
        out.play();
        while (gRunState.load() != kStateStopRequested) pollSleep();
        // Let the callback hand out its silent last buffer; a stalled device is not waited for.
        for (int i = 0; i < 200 && !gOutputStopAsked.load(); ++i) pollSleep();
      }
    } catch (...) {
      // No usable device: the game runs on without sound.
    }
    out.close();
  }
  gRunState.store(kStateStopped);
}

}  // namespace

int32_t audioRunState() { return gRunState.load(); }

void startAudio() {
  int32_t expected = kStateNone;
  if (!gRunState.compare_exchange_strong(expected, kStateStarting)) return;
  std::thread(audioThreadBody).detach();
}

void stopAudio() {
  int32_t s = gRunState.load();
  for (;;) {
    if (s == kStateNone || s == kStateStopped) return;
    if (s == kStateStopRequested) break;
    if (gRunState.compare_exchange_weak(s, kStateStopRequested)) break;
  }
  while (gRunState.load() != kStateStopped) pollSleep();
}

void fillAudioBuffer(std::span<int16_t> buffer) {
  if (gRunState.load(std::memory_order_acquire) == kStateStopRequested) {
    std::fill(buffer.begin(), buffer.end(), int16_t{0});
    gOutputStopAsked.store(true);
    return;
  }
  takeMusicRequest();
  takeSoundRequest();
  renderMusic(buffer);
  mixSound(buffer);
}

}  // namespace music
