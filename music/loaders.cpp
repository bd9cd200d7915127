#include <algorithm>
#include <string>

#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/common/fatal.h"
#include "qz/vfs/vfs.h"

namespace {
const char *const kTuneNames[] = {"bgm1", "bgm2", "ending", "gameover", "miss", "powerup", "start"};
}  // namespace

void musicStartup() {
  static bool done = false;
  if (done) return;
  done = true;
  qz::conRegVar(xoptMusicOn, "snd_music", "on/off music");
  qz::conRegVar(xoptSoundOn, "snd_sound", "on/off sound");
}

PSGTune loadPSGF(qz::VFile fl) {
  char sig[4];
  qz::rawReadExact(fl, sig, 4);
  QZ_ASSERT(sig[0] == 'P' && sig[1] == 'S' && sig[2] == 'G' && sig[3] == 'F', "invalid signature");
  const uint8_t version = qz::readValueLE<uint8_t>(fl);
  QZ_ASSERT(version == 0, "invalid version");
  const uint32_t count = qz::readValueLE<uint32_t>(fl);
  QZ_ASSERT(count >= 1 && count <= kPSGFMaxFrames, "invalid number of frames");
  std::vector<uint8_t> raw(static_cast<size_t>(count) * sizeof(PSGFrameData));
  qz::rawReadExact(fl, raw.data(), raw.size());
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

void loadMusic(std::string_view name) {
  qz::conwriteln("loading music '", name, "'...");
  std::string path = "mus/";
  path.append(name);
  path.append(".psgf");
  storeTune(name, loadPSGF(qz::VFile(path)));
}

void loadAllMusic() {
  for (const char *name : kTuneNames) loadMusic(name);
}

void loadSoundBank(qz::VFile fl) {
  struct SDir {
    uint32_t ofs;
    uint16_t len;
  };
  std::vector<SDir> dir;
  fl.seek(9);
  // No count: the directory ends where the first recording begins.
  int64_t limit = 100;
  while (fl.tell() < limit) {
    SDir e;
    e.ofs = qz::readValueLE<uint32_t>(fl);
    e.len = qz::readValueLE<uint16_t>(fl);
    if (dir.empty()) limit = e.ofs;
    dir.push_back(e);
  }

  std::vector<SoundSamples> bank(dir.size());
  std::vector<float> scratch;
  for (size_t i = 0; i < dir.size(); ++i) {
    std::vector<int8_t> rec(dir[i].len);
    fl.seek(dir[i].ofs);
    qz::rawReadExact(fl, rec.data(), rec.size());
    bank[i] = convertRecording(rec, scratch);
    qz::conwriteln("converted sound #", static_cast<uint32_t>(i + 1), " of ", static_cast<uint32_t>(dir.size()), " (",
                   static_cast<uint32_t>(bank[i].size()), ")");
  }
  installSoundBank(std::move(bank));
}

void loadSounds() { loadSoundBank(qz::VFile("VORN.SND")); }
