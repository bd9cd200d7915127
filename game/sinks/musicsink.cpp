/*
 * Forwards sound and music requests to the music module and keeps a separate count of the current
 * tune in ticks. playMusic restarts that count and tick advances it even while audio runs, so
 * musicFinished has a count to fall back on as soon as audio is no longer running.
 */
#include "game/sinks/musicsink.h"

#include "music/music.h"
#include "music/player.h"

namespace brindle {

namespace {

constexpr int64_t kSamplesPerTick = 44100 / 20;

bool musicAudioRunning() {
  const int32_t state = music::audioRunState();
  return state == 1 || state == 2;
}

int64_t tuneSamples(std::string_view name) {
  const music::PSGTune *tune = music::findTune(name);
  if (!tune) return 0;
  int64_t samples = 0;
  for (const music::PSGFrameData &f : *tune) samples += f.duration;
  return samples;
}

}  // namespace

// Calling an empty std::function throws, so an empty argument is replaced by the run-state query.
MusicSoundSink::MusicSoundSink(std::function<bool()> audioRunning)
    : audioRunning_(audioRunning ? std::move(audioRunning) : std::function<bool()>(musicAudioRunning)) {}

void MusicSoundSink::playSound(int index, int x, int priority) { music::playSound(index, x, priority); }
void MusicSoundSink::stopSound() { music::stopSound(); }

void MusicSoundSink::playMusic(std::string_view name, bool loop) {
  music::playMusic(name, loop);
  tuneLength_ = tuneTicks(name);
  tunePlayed_ = 0;
  loop_ = loop;
  paused_ = false;
}

void MusicSoundSink::stopMusic() {
  music::stopMusic();
  tuneLength_ = 0;
  tunePlayed_ = 0;
}

void MusicSoundSink::pauseMusic(bool flag) {
  music::pauseMusic(flag);
  paused_ = flag;
}

int32_t MusicSoundSink::musicFinished() {
  if (audioRunning_()) return music::musicFinished();
  // Length 0 is tested first: it means no tune or an unknown one, and the division below needs a
  // positive length.
  if (tuneLength_ <= 0 || tunePlayed_ < tuneLength_) return 0;
  return loop_ ? static_cast<int32_t>(tunePlayed_ / tuneLength_) : 1;
}

void MusicSoundSink::tick() {
  if (tuneLength_ > 0 && !paused_ && (loop_ || tunePlayed_ < tuneLength_)) ++tunePlayed_;
}

int64_t MusicSoundSink::tuneTicks(std::string_view name) {
  // Rounds up: 5000 samples give (5000 + 2204) / 2205 = 3 ticks.
  return (tuneSamples(name) + kSamplesPerTick - 1) / kSamplesPerTick;
}

}  // namespace brindle
