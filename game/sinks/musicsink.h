#pragma once
// The game's real sound sink: effects and tunes go to the music module, which hands them to
// the audio side. When the audio side is not running (no sound device, or stopped), nothing
// would ever report a tune's end and the title's auto start, the exit freeze and the stage end
// would wait forever; the sink then counts a tune as ended after its own length in ticks
// (2205 samples at 44100 Hz per tick), counting the ticks it is given.
//
// Rules: main thread only; tick() once per game frame.

#include <cstdint>
#include <functional>
#include <string>

#include "game/sinks/sound.h"

namespace brindle {

class MusicSoundSink : public SoundSink {
public:
  // `audioRunning` answers whether the audio side delivers tune ends itself; by default it
  // asks the music module's run state (starting or running).
  explicit MusicSoundSink(std::function<bool()> audioRunning = {});

  void playSound(int index, int x, int priority) override;
  void stopSound() override;
  void playMusic(std::string_view name, bool loop) override;
  void stopMusic() override;
  void pauseMusic(bool flag) override;
  int32_t musicFinished() override;
  void tick() override;

  // The tune's length in game ticks, rounded up; 0 for an unknown or empty tune.
  static int64_t tuneTicks(std::string_view name);

private:
  std::function<bool()> audioRunning_;
  int64_t tuneLength_ = 0;   // ticks; 0 when no tune plays
  int64_t tunePlayed_ = 0;   // ticks since the tune started, pauses excluded
  bool loop_ = false;
  bool paused_ = false;
};

}  // namespace brindle
