#pragma once
// Sinks that remember instead of drawing or playing: tests compare the list of draw calls a
// phase made, or the sound and tune requests, against the expected list. The recording sound
// sink also answers musicFinished with a count the test sets, so a test decides when a tune
// has ended.
//
// Rules: main thread only; each sink keeps its own list until clear().

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "game/sinks/draw.h"
#include "game/sinks/sound.h"

namespace brindle {

struct DrawCall {
  enum class Kind : uint8_t { Clear, Picture, FillRect };
  Kind kind = Kind::Clear;
  std::string name;  // Picture: the atlas item's name
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t colour = kWhite;
  Blend blend = Blend::Off;
  bool operator==(const DrawCall &) const = default;
};

// Shorthands for expected lists.
DrawCall drawClear();
DrawCall drawPicture(std::string name, int x, int y, uint32_t colour = kWhite, Blend blend = Blend::Alpha);
DrawCall drawFill(int x, int y, int w, int h, uint32_t colour);
std::ostream &operator<<(std::ostream &os, const DrawCall &c);

class RecordingDrawSink : public DrawSink {
public:
  void clear() override;
  void picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) override;
  void fillRect(int x, int y, int w, int h, uint32_t colour) override;

  std::vector<DrawCall> calls;
  void reset() { calls.clear(); }
};

struct SoundCall {
  enum class Kind : uint8_t { Sound, StopSound, Music, StopMusic, PauseMusic };
  Kind kind = Kind::Sound;
  int index = 0, x = 0, priority = 0;  // Sound
  std::string name;                    // Music
  bool flag = false;                   // Music: loop; PauseMusic: paused
  bool operator==(const SoundCall &) const = default;
};

SoundCall soundPlay(int index, int x, int priority);
SoundCall soundMusic(std::string name, bool loop);
SoundCall soundKind(SoundCall::Kind kind, bool flag = false);
std::ostream &operator<<(std::ostream &os, const SoundCall &c);

class RecordingSoundSink : public SoundSink {
public:
  void playSound(int index, int x, int priority) override;
  void stopSound() override;
  void playMusic(std::string_view name, bool loop) override;
  void stopMusic() override;
  void pauseMusic(bool flag) override;
  int32_t musicFinished() override { return finished; }

  std::vector<SoundCall> calls;
  int32_t finished = 0;  // what musicFinished answers; playMusic and stopMusic reset it
  void reset() { calls.clear(); }
};

}  // namespace brindle
