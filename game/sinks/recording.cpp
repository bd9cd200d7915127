/*
 * Turns draw and sound requests into plain records appended to each sink's list. The sinks build
 * their records with the same helpers that tests use for expected lists, so unused fields hold the
 * same defaults on both sides and the member-by-member == works. The stream operators put a record
 * into words, which GoogleTest prints when a comparison fails.
 */
#include "game/sinks/recording.h"

#include <ostream>

#include "game/tatlas/tatlas.h"

namespace brindle {

DrawCall drawClear() { return DrawCall{}; }

// Leaves w and h at 0: a picture's size is not recorded, so comparisons cover its name, position,
// colour and blend only.
DrawCall drawPicture(std::string name, int x, int y, uint32_t colour, Blend blend) {
  DrawCall c;
  c.kind = DrawCall::Kind::Picture;
  c.name = std::move(name);
  c.x = x;
  c.y = y;
  c.colour = colour;
  c.blend = blend;
  return c;
}

DrawCall drawFill(int x, int y, int w, int h, uint32_t colour) {
  DrawCall c;
  c.kind = DrawCall::Kind::FillRect;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.colour = colour;
  return c;
}

std::ostream &operator<<(std::ostream &os, const DrawCall &c) {
  switch (c.kind) {
    case DrawCall::Kind::Clear: return os << "clear";
    case DrawCall::Kind::Picture:
      // A stream keeps its number base between writes, so std::dec must follow the colour or later
      // coordinates would print in hex.
      return os << "picture " << c.name << " at " << c.x << "," << c.y << " colour " << std::hex << c.colour
                << std::dec << (c.blend == Blend::Alpha ? " blended" : " opaque");
    case DrawCall::Kind::FillRect:
      return os << "fill " << c.x << "," << c.y << " " << c.w << "x" << c.h << " colour " << std::hex << c.colour
                << std::dec;
  }
  // Reached only when kind holds a value outside the enum.
  return os;
}

void RecordingDrawSink::clear() { calls.push_back(drawClear()); }

void RecordingDrawSink::picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) {
  calls.push_back(drawPicture(item.name, x, y, colour, blend));
}

void RecordingDrawSink::fillRect(int x, int y, int w, int h, uint32_t colour) {
  calls.push_back(drawFill(x, y, w, h, colour));
}

SoundCall soundPlay(int index, int x, int priority) {
  SoundCall c;
  c.index = index;
  c.x = x;
  c.priority = priority;
  return c;
}

SoundCall soundMusic(std::string name, bool loop) {
  SoundCall c;
  c.kind = SoundCall::Kind::Music;
  c.name = std::move(name);
  c.flag = loop;
  return c;
}

// For the kinds without index or name; the two stop requests leave flag false, so they equal an
// expected record built without it.
SoundCall soundKind(SoundCall::Kind kind, bool flag) {
  SoundCall c;
  c.kind = kind;
  c.flag = flag;
  return c;
}

std::ostream &operator<<(std::ostream &os, const SoundCall &c) {
  switch (c.kind) {
    case SoundCall::Kind::Sound: return os << "sound " << c.index << " x " << c.x << " priority " << c.priority;
    case SoundCall::Kind::StopSound: return os << "stop sound";
    case SoundCall::Kind::Music: return os << "music " << c.name << (c.flag ? " looped" : " once");
    case SoundCall::Kind::StopMusic: return os << "stop music";
    case SoundCall::Kind::PauseMusic: return os << "pause music " << c.flag;
  }
  return os;
}

void RecordingSoundSink::playSound(int index, int x, int priority) { calls.push_back(soundPlay(index, x, priority)); }
void RecordingSoundSink::stopSound() { calls.push_back(soundKind(SoundCall::Kind::StopSound)); }
void RecordingSoundSink::playMusic(std::string_view name, bool loop) {
  // The record needs its own string, because a string_view does not keep the caller's characters
  // alive.
  calls.push_back(soundMusic(std::string(name), loop));
  // A count the test set for the previous tune must not make the new one look ended.
  finished = 0;
}
void RecordingSoundSink::stopMusic() {
  calls.push_back(soundKind(SoundCall::Kind::StopMusic));
  finished = 0;
}
void RecordingSoundSink::pauseMusic(bool flag) { calls.push_back(soundKind(SoundCall::Kind::PauseMusic, flag)); }

}  // namespace brindle
