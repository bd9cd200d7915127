#include "game/sinks/musicsink.h"

#include "music/music.h"
#include "music/player.h"

// The music module's functions, whether they sit at global scope or in their own namespace.
namespace music {}
namespace {
using namespace music;

constexpr int64_t kSamplesPerTick = 44100 / 20;

void musicPlaySound(int index, int x, int priority) { playSound(index, x, priority); }
void musicStopSound() { stopSound(); }
void musicPlayMusic(std::string_view name, bool loop) { playMusic(name, loop); }
void musicStopMusic() { stopMusic(); }
void musicPause(bool flag) { pauseMusic(flag); }
int32_t musicEnds() { return musicFinished(); }
bool musicAudioRunning() {
  const int32_t state = audioRunState();
  return state == 1 || state == 2;
}
int64_t musicTuneSamples(std::string_view name) {
  const PSGTune *tune = findTune(name);
  if (!tune) return 0;
  int64_t samples = 0;
  for (const PSGFrameData &f : *tune) samples += f.duration;
  return samples;
}
}  // namespace

namespace brindle {

MusicSoundSink::MusicSoundSink(std::function<bool()> audioRunning)
    : audioRunning_(audioRunning ? std::move(audioRunning) : std::function<bool()>(musicAudioRunning)) {}

void MusicSoundSink::playSound(int index, int x, int priority) { musicPlaySound(index, x, priority); }
void MusicSoundSink::stopSound() { musicStopSound(); }

void MusicSoundSink::playMusic(std::string_view name, bool loop) {
  musicPlayMusic(name, loop);
  tuneLength_ = tuneTicks(name);
  tunePlayed_ = 0;
  loop_ = loop;
  paused_ = false;
}

void MusicSoundSink::stopMusic() {
  musicStopMusic();
  tuneLength_ = 0;
  tunePlayed_ = 0;
}

void MusicSoundSink::pauseMusic(bool flag) {
  musicPause(flag);
  paused_ = flag;
}

int32_t MusicSoundSink::musicFinished() {
  if (audioRunning_()) return musicEnds();
  if (tuneLength_ <= 0 || tunePlayed_ < tuneLength_) return 0;
  return loop_ ? static_cast<int32_t>(tunePlayed_ / tuneLength_) : 1;
}

void MusicSoundSink::tick() {
  if (tuneLength_ > 0 && !paused_ && (loop_ || tunePlayed_ < tuneLength_)) ++tunePlayed_;
}

int64_t MusicSoundSink::tuneTicks(std::string_view name) {
  return (musicTuneSamples(name) + kSamplesPerTick - 1) / kSamplesPerTick;
}

}  // namespace brindle
