#pragma once
// Readers of the PSGF tune file and of the sound-effect bank, over a `VFile` or any byte source
// of the file system's typed reading (the bank's source also needs seek and tell).

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "music/player.h"
#include "music/sndbank.h"
#include "qz/common/fatal.h"
#include "qz/vfs/io.h"

namespace music {

// Malformed data is fatal ("invalid signature", "invalid version", "invalid number of
// frames"); a file that ends early raises the file system's read error.
template <typename S>
PSGTune parsePSGF(S &src) {
  uint8_t sig[4];
  qz::rawReadExact(src, std::span<uint8_t>(sig));
  QZ_ASSERT(sig[0] == 'P' && sig[1] == 'S' && sig[2] == 'G' && sig[3] == 'F', "invalid signature");
  const uint8_t version = qz::readValueLE<uint8_t>(src);
  QZ_ASSERT(version == 0, "invalid version");
  const uint32_t count = qz::readValueLE<uint32_t>(src);
  QZ_ASSERT(count >= 1 && count <= kPSGFMaxFrames, "invalid number of frames");
  std::vector<uint8_t> raw(static_cast<size_t>(count) * sizeof(PSGFrameData));
  qz::rawReadExact(src, std::span<uint8_t>(raw));
  PSGTune frames(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *p = raw.data() + static_cast<size_t>(i) * sizeof(PSGFrameData);
    PSGFrameData &f = frames[i];
    std::copy(p, p + 14, f.regs);
    f.mask = static_cast<uint16_t>(p[14] | (p[15] << 8));
    f.duration = static_cast<uint16_t>(p[16] | (p[17] << 8));
  }
  return frames;
}

// Reads and converts every recording of a bank; `converted` (index, count, samples) is told of
// each one as it is done.
template <typename S, typename F>
std::vector<SoundSamples> parseSoundBank(S &src, F &&converted) {
  struct SDir {
    uint32_t ofs;
    uint16_t len;
  };
  std::vector<SDir> dir;
  src.seek(9);
  // No count: the directory ends where the first recording begins.
  int64_t limit = 100;
  while (src.tell() < limit) {
    SDir e;
    e.ofs = qz::readValueLE<uint32_t>(src);
    e.len = qz::readValueLE<uint16_t>(src);
    if (dir.empty()) limit = e.ofs;
    dir.push_back(e);
  }

  std::vector<SoundSamples> bank(dir.size());
  std::vector<float> scratch;
  std::vector<int8_t> rec;
  for (size_t i = 0; i < dir.size(); ++i) {
    rec.assign(dir[i].len, 0);
    src.seek(dir[i].ofs);
    qz::rawReadExact(src, std::span<int8_t>(rec));
    bank[i] = convertRecording(rec, scratch);
    converted(i, dir.size(), bank[i].size());
  }
  return bank;
}

}  // namespace music
