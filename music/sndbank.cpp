#include "music/sndbank.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "music/handover.h"
#include "music/music.h"
#include "qz/common/fatal.h"
#include "qz/tarvel/utils.h"

namespace music {

bool xoptSoundOn = true;

namespace {

constexpr uint32_t kScratchValues = 441000;  // 10 seconds at 44100 Hz
constexpr int kResamplerQuality = 4;

// Game thread builds it before the audio thread starts. Replaced banks stay allocated, since
// the audio side may still hold an entry of one, and the store outlives the exit.
using BankStore = std::vector<std::unique_ptr<std::vector<SoundSamples>>>;
BankStore &gBanks = *new BankStore;
const std::vector<SoundSamples> *gBank = nullptr;

struct EffectRequest {
  const SoundSamples *entry;  // null: silence
  uint32_t serial;
};
HandOver<EffectRequest> gEffectSlot;

// Game thread only: the newest accepted request.
int32_t gCurPriority = kNoPriority;
uint32_t gSerial = 0;
uint32_t gPendingLength = 0;

// Shared.
std::atomic<uint32_t> gTakenSerial{0};  // the serial of the request the mixer has adopted
std::atomic<int32_t> gEffectDone{0};
std::atomic<uint32_t> gEffectLength{0};
std::atomic<uint32_t> gEffectPos{0};
// The mixer shares these with the game thread and must never wait on a lock.
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);

// Audio side.
const SoundSamples *gCurEffect = nullptr;

void publishEffect(const SoundSamples *entry) {
  ++gSerial;
  gPendingLength = entry != nullptr ? static_cast<uint32_t>(entry->size()) : 0;
  gEffectSlot.publish(std::make_unique<EffectRequest>(EffectRequest{entry, gSerial}));
}

}  // namespace

SoundSamples convertRecording(std::span<const int8_t> rec, std::vector<float> &scratch) {
  if (scratch.size() < kScratchValues) scratch.resize(kScratchValues);
  std::vector<float> in(rec.size());
  for (size_t i = 0; i < rec.size(); ++i) in[i] = static_cast<float>(rec[i]) / 128.0f;

  int err = 0;
  SpeexResamplerState *rs = speex_resampler_init(1, kBankRate, 44100, kResamplerQuality, &err);
  QZ_ASSERT(rs != nullptr, "resampling error");
  speex_resampler_skip_zeros(rs);

  SoundSamples out;
  size_t inPos = 0;
  for (;;) {
    spx_uint32_t inLen = static_cast<spx_uint32_t>(in.size() - inPos);
    spx_uint32_t outLen = static_cast<spx_uint32_t>(scratch.size());
    const int res = speex_resampler_process_float(rs, 0, in.data() + inPos, &inLen, scratch.data(), &outLen);
    QZ_ASSERT(res == 0, "resampling error");
    if (outLen > 0) {
      const size_t at = out.size();
      out.resize(at + outLen);
      qz::floatToShort(std::span<const float>(scratch.data(), outLen), std::span<int16_t>(out).subspan(at));
    }
    inPos += inLen;
    if (outLen == 0 && (inPos >= in.size() || inLen == 0)) break;
  }
  speex_resampler_destroy(rs);
  return out;
}

void installSoundBank(std::vector<SoundSamples> bank) {
  gBanks.push_back(std::make_unique<std::vector<SoundSamples>>(std::move(bank)));
  gBank = gBanks.back().get();
}

size_t soundBankSize() { return gBank != nullptr ? gBank->size() : 0; }

const SoundSamples *soundBankEntry(size_t index) {
  return index < soundBankSize() ? &(*gBank)[index] : nullptr;
}

void playSound(int index, int /*x*/, int priority) {
  if (index < 0 || static_cast<size_t>(index) >= soundBankSize()) {
    stopSound();
    return;
  }
  const SoundSamples *entry = &(*gBank)[static_cast<size_t>(index)];
  const uint32_t len = static_cast<uint32_t>(entry->size());
  bool accept;
  if (gTakenSerial.load(std::memory_order_acquire) != gSerial) {
    // The newest accepted request has not reached the mixer yet: judge against it, as if it
    // had just started, since the effect-done flag and position still describe an older one.
    accept = gCurPriority < priority || (gCurPriority == priority && len >= gPendingLength);
  } else {
    accept = gCurPriority < priority || gEffectDone.load(std::memory_order_acquire) != 0;
    if (!accept && gCurPriority == priority) {
      const uint32_t total = gEffectLength.load(std::memory_order_acquire);
      const uint32_t pos = gEffectPos.load(std::memory_order_acquire);
      accept = len >= (total > pos ? total - pos : 0);
    }
  }
  if (!accept) return;
  gCurPriority = priority;
  publishEffect(entry);
}

void stopSound() {
  gCurPriority = kNoPriority;
  gEffectDone.store(1, std::memory_order_release);
  publishEffect(nullptr);
}

void takeSoundRequest() {
  std::unique_ptr<EffectRequest> req = gEffectSlot.take();
  if (!req) return;
  gCurEffect = req->entry;
  gEffectLength.store(gCurEffect != nullptr ? static_cast<uint32_t>(gCurEffect->size()) : 0, std::memory_order_release);
  gEffectPos.store(0, std::memory_order_release);
  gEffectDone.store(gCurEffect == nullptr || gCurEffect->empty() ? 1 : 0, std::memory_order_release);
  gTakenSerial.store(req->serial, std::memory_order_release);
}

void mixSound(std::span<int16_t> buffer) {
  const uint32_t len = gCurEffect != nullptr ? static_cast<uint32_t>(gCurEffect->size()) : 0;
  const uint32_t pos = gEffectPos.load(std::memory_order_relaxed);
  if (pos >= len) {
    gEffectDone.store(1, std::memory_order_release);
    return;
  }
  const uint32_t n = std::min(static_cast<uint32_t>(buffer.size() / 2), len - pos);
  const bool on = std::atomic_ref<bool>(xoptSoundOn).load(std::memory_order_relaxed);
  if (on) {
    const int16_t *src = gCurEffect->data() + pos;
    int16_t *out = buffer.data();
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t s = src[i];
      out[2 * i] = static_cast<int16_t>(std::clamp(out[2 * i] + s, -32768, 32767));
      out[2 * i + 1] = static_cast<int16_t>(std::clamp(out[2 * i + 1] + s, -32768, 32767));
    }
  }
  gEffectPos.store(pos + n, std::memory_order_release);
}

}  // namespace music
