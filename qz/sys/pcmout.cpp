/*
 * Feeds 16-bit stereo sound to an SDL audio device by passing each buffer SDL asks for to a fill
 * function, or silencing it when there is none.
 */
#include "qz/sys/pcmout.h"

#include <SDL.h>

#include <cstring>

#include "qz/sys/sdlinit.h"

namespace qz {

void PcmOutput::callback(void *user, uint8_t *stream, int len) {
  auto *self = static_cast<PcmOutput *>(user);
  auto *values = reinterpret_cast<int16_t *>(stream);
  // SDL gives the length in bytes: 2048 bytes are 1024 values, or 512 stereo frames.
  const size_t count = len > 0 ? static_cast<size_t>(len) / sizeof(int16_t) : 0;
  if (self->fill_ == nullptr) {
    std::memset(stream, 0, static_cast<size_t>(len > 0 ? len : 0));
    return;
  }
  self->fill_(std::span<int16_t>(values, count));
}

void PcmOutput::open(FillFn fill) {
  // The old callback must have ended before fill_ changes, since it reads fill_ without a lock.
  close();
  fill_ = fill;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kFrames;
  want.callback = &PcmOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have;
  dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev_ == 0 && sdlAudioUseDummy()) dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev_ == 0) throw std::runtime_error("wave out open");
}

void PcmOutput::play() {
  if (dev_ != 0) SDL_PauseAudioDevice(dev_, 0);
}

void PcmOutput::close() {
  if (dev_ != 0) SDL_CloseAudioDevice(dev_);
  dev_ = 0;
}

}  // namespace qz
