/*
 * Turns the tune files and the effect bank into in-memory tables: each file is parsed in full,
 * then handed to the player's or mixer's store.
 */
#include <string>

#include "music/formats.h"
#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/common/fatal.h"
#include "qz/vfs/vfs.h"

namespace music {

namespace {
const char *const kTuneNames[] = {"bgm1", "bgm2", "ending", "gameover", "miss", "powerup", "start"};
}  // namespace

void musicStartup() {
  static bool done = false;
  // Makes repeat calls harmless: each variable is registered once.
  if (done) return;
  done = true;
  qz::conRegVar(xoptMusicOn, "snd_music", "on/off music");
  qz::conRegVar(xoptSoundOn, "snd_sound", "on/off sound");
}

PSGTune loadPSGF(qz::VFile fl) { return parsePSGF(fl); }

void loadMusic(std::string_view name) {
  qz::conwriteln("loading music '", name, "'...");
  std::string path = "mus/";
  path.append(name);
  path.append(".psgf");
  // The bare name is the key, so playMusic("bgm1") finds mus/bgm1.psgf.
  storeTune(name, loadPSGF(qz::VFile(path)));
}

void loadAllMusic() {
  for (const char *name : kTuneNames) loadMusic(name);
}

void loadSoundBank(qz::VFile fl) {
  // Installation follows the last conversion, so the previous bank stays current until then.
  installSoundBank(parseSoundBank(fl, [](size_t i, size_t n, size_t len) {
    qz::conwriteln("converted sound #", static_cast<uint32_t>(i + 1), " of ", static_cast<uint32_t>(n), " (",
                   static_cast<uint32_t>(len), ")");
  }));
}

void loadSounds() { loadSoundBank(qz::VFile("VORN.SND")); }

}  // namespace music
