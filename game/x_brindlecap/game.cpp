#include "game/x_brindlecap/game.h"

#include <span>

#include "data/builtinpak.h"
#include "game/keyactions/keyactions.h"
#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/draw.h"
#include "game/sinks/sound.h"
#include "game/tatlas/tatlas.h"
#include "game/x_brindlecap/phase.h"
#include "game/x_brindlecap/phases.h"
#include "game/x_brindlecap/title.h"
#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/startup/startup.h"
#include "qz/vfs/vfs.h"

namespace brindle {

bool optPauseOnDefocus = true;

namespace {

constexpr uint32_t kQueueBudget = 262144;

void runQueue() {
  qz::ConsoleLockGuard lock;
  qz::conRunQueue(kQueueBudget);
}

void installHooks() {
  qz::glconHookGLInit = onGLInit;
  qz::glconHookRedraw = onRedraw;
  qz::glconHookNextFrame = onNextFrame;
  qz::glconHookKey = onKeyEvent;
  qz::glconHookMouse = onMouseEvent;
  qz::glconHookChar = onCharEvent;
  qz::glconHookResize = onResize;
  qz::glconHookFocus = onFocusChange;
}

}  // namespace

void gameStartup() {
  qz::StartupOptions options;
  options.gameBeforeSound = atlasStartup;
  // The cheats are registered entity module first, then the map's.
  options.gameAfterSound = [] {
    monstersStartup();
    levelmapStartup();
  };
  qz::startEngine(options);
}

void mountArchiveVFile(const qz::VFile &fl) { qz::vfsMountArchive(fl, "", ""); }

void mountBuiltinData() {
  mountArchiveVFile(qz::makeMemoryVFile(std::span<const uint8_t>(builtinPakData, builtinPakSize), "data/base.pak"));
}

int gameMain(std::vector<std::string> &args, const GameRun &run) {
  qz::glconShowKey = "M-Grave";
  qz::conRegVar(optFixedSpawn, "predictable_spawn", "should spawn PRNG be initialized with fixed seeds? (default: no)");
  qz::conRegVar(optPauseOnDefocus, "defocus_pause", "autopause the game when window loses focus");
  qz::glconSetFPS(20);
  mountBuiltinData();
  initKeyBindings();
  runQueue();
  qz::conProcessArgs(args);
  runQueue();
  qz::conSetVarReadOnly("predictable_spawn");
  loadStages();
  loadMonsterSpawns();
  music::loadAllMusic();
  music::loadSounds();
  if (run.startAudio) music::startAudio();
  installHooks();
  if (run.runWindow) run.runWindow();
  music::stopAudio();
  return 0;
}

void onGLInit() {
  loadTiles();
  static constexpr const char *kBanks[][2] = {
      {"spr8x8_", "SPR8X8.SMB"},  {"spr16x16_", "SPR16X16.SPR"}, {"spr16x24_", "SPR16X24.SPR"},
      {"bullet_", "BULLET.SPR"}, {"shadow_", "SHADOWS.SPR"},    {"smb_", "SPR8X8.SMB"},
      {"devil_", "DEVILS.SPR"},
  };
  for (const auto &bank : kBanks) loadSpriteBank(bank[0], bank[1], 0);
  createPhases();
  if (DrawSink *sink = drawSink()) sink->uploadAtlases();
  seedRandom();
  phases::request("Title");
}

void onRedraw() {
  DrawSink *sink = drawSink();
  if (sink && qz::glconWindow) sink->beginFrame(qz::glconWindow->width(), qz::glconWindow->height());
  phases::applyPending();
  // A phase that has already asked for the next one would show a frame that belongs to
  // neither (a "PREPARE FOR STAGE 1" screen that stage 1 does not have): black instead.
  if (phases::switchPending()) {
    if (sink) sink->clear();
    return;
  }
  phases::draw();
}

void onNextFrame() {
  if (cheatSetStage >= 1 && cheatSetStage <= kStageCount) {
    // Players out of lives would be carried into the stage and end it in GAME OVER on its
    // first tick: with nobody alive (a last life lost in this very tick counts) the warp starts
    // a new game. Living players keep their score and lives.
    if (allPlayersOut()) resetGame();
    stagenum = cheatSetStage - 1;
    cheatSetStage = 0;
    // Also when the stage start is current: it is entered again and counts up from here.
    phases::forceRequest("StartNextStage");
  }
  phases::applyPending();
  phases::step();
  if (SoundSink *s = soundSink()) s->tick();
}

void onKeyEvent(const qz::KeyEvent &ev) {
  if (ev.pressed && qz::keyNameMatch(ev, "C-Q")) {
    qz::concmd("quit");
    return;
  }
  phases::applyPending();
  phases::key(ev);
}

void onMouseEvent(const qz::MouseEvent &ev) {
  phases::applyPending();
  phases::mouse(ev);
}

void onCharEvent(uint32_t ch) {
  phases::applyPending();
  phases::character(ch);
}

void onResize(int32_t, int32_t) {}

void onFocusChange(bool focused) {
  if (optPauseOnDefocus && !focused && phases::current() == "StagePlaying") qz::concmd("pause tan");
  phases::applyPending();
}

}  // namespace brindle
