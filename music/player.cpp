#include "music/player.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "music/ayemu.h"
#include "music/handover.h"
#include "music/music.h"

namespace music {

bool xoptMusicOn = true;

namespace {

// Tune table: game thread, filled at start-up. Every tune ever stored stays allocated, so a
// frame array handed to the audio side is valid for the life of the process, exit included
// (the store is never destroyed).
std::map<std::string, PSGTune *, std::less<>> gTunes;
using TuneStore = std::vector<std::unique_ptr<PSGTune>>;
TuneStore &gTuneStore = *new TuneStore;

struct MusicRequest {
  const PSGTune *tune;  // null: silence
  bool loop;
  uint32_t generation;
};
HandOver<MusicRequest> gMusicSlot;

// Game thread: the generation of the newest request.
uint32_t gGeneration = 0;
// Tune-end counter in the low half, the generation it counts for in the high half: an end
// reached by an older tune still playing in a fill never counts for a newer request.
std::atomic<uint64_t> gTuneEnd{0};
std::atomic<bool> gPaused{false};
// The fill callback shares these with the game thread and must never wait on a lock.
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic_ref<bool>::is_always_lock_free);

// Audio side.
struct Player {
  const PSGTune *tune = nullptr;
  uint32_t frameIndex = 0;
  bool loop = false;
  uint32_t generation = 0;
  uint32_t frameRemain = 0;    // samples of the current frame still to run
  bool passProduced = false;   // the current pass of a looping tune has given samples
} gPlayer;

size_t tuneLength(const PSGTune *t) { return t != nullptr ? t->size() : 0; }

void countTuneEnd(uint32_t generation) {
  uint64_t v = gTuneEnd.load(std::memory_order_acquire);
  while (static_cast<uint32_t>(v >> 32) == generation &&
         !gTuneEnd.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
}

void publishMusic(const PSGTune *tune, bool loop) {
  ++gGeneration;
  gPaused.store(false, std::memory_order_relaxed);
  gTuneEnd.store(static_cast<uint64_t>(gGeneration) << 32, std::memory_order_release);
  gMusicSlot.publish(std::make_unique<MusicRequest>(MusicRequest{tune, loop, gGeneration}));
}

}  // namespace

void storeTune(std::string_view name, PSGTune frames) {
  gTuneStore.push_back(std::make_unique<PSGTune>(std::move(frames)));
  PSGTune *t = gTuneStore.back().get();
  auto it = gTunes.find(name);
  if (it != gTunes.end())
    it->second = t;
  else
    gTunes.emplace(std::string(name), t);
}

const PSGTune *findTune(std::string_view name) {
  auto it = gTunes.find(name);
  return it != gTunes.end() ? it->second : nullptr;
}

void playMusic(std::string_view name, bool loop) {
  const PSGTune *t = findTune(name);
  if (t == nullptr) {
    stopMusic();
    return;
  }
  publishMusic(t, loop);
}

void stopMusic() { publishMusic(nullptr, false); }

int32_t musicFinished() { return static_cast<int32_t>(static_cast<uint32_t>(gTuneEnd.load(std::memory_order_acquire))); }

void pauseMusic(bool flag) { gPaused.store(flag, std::memory_order_relaxed); }

void takeMusicRequest() {
  std::unique_ptr<MusicRequest> req = gMusicSlot.take();
  if (!req) return;
  Player &p = gPlayer;
  p.tune = req->tune;
  p.loop = req->loop;
  p.generation = req->generation;
  // Zero the count for this request, unless the game has already published a newer one.
  uint64_t v = gTuneEnd.load(std::memory_order_acquire);
  while (static_cast<uint32_t>(v >> 32) == p.generation &&
         !gTuneEnd.compare_exchange_weak(v, static_cast<uint64_t>(p.generation) << 32, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
  }
  ayReset();
  p.frameIndex = 0;
  p.frameRemain = 0;
  p.passProduced = false;
}

void renderMusic(std::span<int16_t> buffer) {
  Player &p = gPlayer;
  const size_t len = buffer.size();
  if (gPaused.load(std::memory_order_relaxed)) {
    std::fill(buffer.begin(), buffer.end(), int16_t{0});
    return;
  }
  const bool musicOn = std::atomic_ref<bool>(xoptMusicOn).load(std::memory_order_relaxed);
  const qz::BlipBuffer *blip = musicBlipBuffer();
  const auto samplesLeft = [blip] { return blip != nullptr ? blip->samplesAvail() : 0; };

  // A tune that has played its last frame, and whose samples are all out, ends here.
  if (p.frameIndex >= tuneLength(p.tune) && p.frameRemain == 0 && samplesLeft() == 0) {
    if (tuneLength(p.tune) != 0) {
      countTuneEnd(p.generation);
      if (!p.loop || !p.passProduced) p.tune = nullptr;
    }
    // A tune without frames has no end to count, looping or not.
    if (!p.loop || tuneLength(p.tune) == 0) {
      std::fill(buffer.begin(), buffer.end(), int16_t{0});
      return;
    }
    p.frameIndex = 0;
    p.passProduced = false;
  }

  size_t pos = 0;
  while (len - pos >= 2) {
    pos += blipReadStereo(buffer.subspan(pos));
    if (len - pos < 2) break;
    // The synthesis buffer is empty: run more of the tune.
    if (p.frameRemain == 0) {
      if (p.frameIndex >= tuneLength(p.tune)) {
        countTuneEnd(p.generation);
        // A looping pass that gave no samples would loop forever without filling anything.
        if (!p.loop || !p.passProduced || p.tune == nullptr) {
          p.tune = nullptr;
          break;
        }
        p.frameIndex = 0;
        p.passProduced = false;
      }
      const PSGFrameData &f = (*p.tune)[p.frameIndex++];
      for (unsigned r = 0; r < 14; ++r)
        if (f.mask & (1u << r)) ayWriteReg(r, f.regs[r]);
      p.frameRemain = f.duration;
    }
    // A frame longer than the synthesis buffer holds runs in pieces, with its writes once.
    const uint32_t chunk = std::min(p.frameRemain, kMaxFrameChunk);
    p.frameRemain -= chunk;
    ayRunFrame(static_cast<int32_t>(chunk));
    if (samplesLeft() > 0) p.passProduced = true;
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(pos), buffer.end(), int16_t{0});
  if (!musicOn) std::fill(buffer.begin(), buffer.end(), int16_t{0});
}

}  // namespace music
