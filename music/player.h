#pragma once
// The PSGF tune player: the tune table (game thread), the music requests and the renderer that
// the fill callback runs.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {
class VFile;
}

namespace music {

// One recorded frame: register values, which of them are written, and how many 44100 Hz
// samples the chip then runs. The same 18-byte layout as in the file.
struct PSGFrameData {
  uint8_t regs[14];
  uint16_t mask;
  uint16_t duration;
};
static_assert(sizeof(PSGFrameData) == 18);

using PSGTune = std::vector<PSGFrameData>;

inline constexpr uint32_t kPSGFMaxFrames = 32767;
// Longest piece of a frame run in one go: well inside the 11070-sample synthesis buffer.
inline constexpr uint32_t kMaxFrameChunk = 8192;

extern bool xoptMusicOn;

// Reads a PSGF tune; malformed data is fatal ("invalid signature", "invalid version",
// "invalid number of frames"), a short file raises the file system's read error.
PSGTune loadPSGF(qz::VFile fl);
// Stores a tune under `name`, replacing an earlier entry. Replaced tunes stay allocated: the
// audio side may still be playing one.
void storeTune(std::string_view name, PSGTune frames);
const PSGTune *findTune(std::string_view name);

// Audio side.
void takeMusicRequest();
void renderMusic(std::span<int16_t> buffer);

}  // namespace music
