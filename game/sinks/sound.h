#pragma once
// What the game plays, as requests on a sink: a sound-bank effect with its priority, a tune by
// name, and the questions the phases ask about the tune. The real sink forwards to the music
// module; tests install a recording sink and decide when tunes end.
//
// Rules: one sink is current at a time (setSoundSink); with none installed requests are
// dropped and musicFinished answers 0. Used on the main thread only.

#include <cstdint>
#include <string_view>

namespace brindle {

class SoundSink {
public:
  virtual ~SoundSink() = default;
  // Bank entry `index` (an index outside the bank stops the effect), `x` the source's screen
  // position, `priority` from the game's sound table.
  virtual void playSound(int index, int x, int priority) = 0;
  virtual void stopSound() = 0;
  virtual void playMusic(std::string_view name, bool loop) = 0;
  virtual void stopMusic() = 0;
  virtual void pauseMusic(bool flag) = 0;
  // How often the current tune has reached its end; 0 until it has.
  virtual int32_t musicFinished() = 0;
  // Called once per game tick by the play loop, so that a sink can count time.
  virtual void tick() {}
};

void setSoundSink(SoundSink *sink);
SoundSink *soundSink();

// The requests on the current sink; nothing (and 0) without one.
inline void playTune(std::string_view name, bool loop) {
  if (SoundSink *s = soundSink()) s->playMusic(name, loop);
}
inline void stopTune() {
  if (SoundSink *s = soundSink()) s->stopMusic();
}
inline void pauseTune(bool flag) {
  if (SoundSink *s = soundSink()) s->pauseMusic(flag);
}
inline void stopEffect() {
  if (SoundSink *s = soundSink()) s->stopSound();
}
inline int32_t tuneEnds() {
  SoundSink *s = soundSink();
  return s ? s->musicFinished() : 0;
}

}  // namespace brindle
