// brindlesim: runs the real game without a window or a sound device. The game's start-up,
// command line, phases, hooks and tick order are brindlecap's; the window is a scripted one
// on a fake clock (one frame per tick, no real waiting), every redraw paints the software
// renderer, and the program itself feeds the audio side 2205 stereo frames per tick, so tune
// ends fall on the same tick in every run. The options, the script format and the exit
// statuses are in kUsage below (brindlesim --help prints them).
//
// Standard output is line buffered: the console's copy of its output is written straight to the
// same descriptor, so each trace line leaves whole and in order with the console's messages.
// The options come first: from the first argument that starts with '+', the rest is the
// game's command line. Anything else before it, and any of these options after it, is refused
// (an option the game's command line would swallow must not be taken silently).

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/musicsink.h"
#include "game/sinks/softrender.h"
#include "game/x_brindlecap/game.h"
#include "game/x_brindlecap/phase.h"
#include "music/ayemu.h"
#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/cmdcon/gl/glwindow.h"
#include "qz/vfs/error.h"
#include "testtools/worldcheck.h"


namespace {

constexpr size_t kFramesPerTick = 2205;

struct ScriptItem {
  enum class Kind { Down, Up, Con } kind = Kind::Down;
  int32_t key = 0;
  std::string text;
};

struct Options {
  uint64_t ticks = 100;
  std::string script, pngDir, wav;
  uint64_t every = 1;
  int redraws = 0;
  bool trace = false;
  bool draw = true;
  bool check = false;
  bool help = false;
  std::vector<std::string> gameArgs;
};

constexpr const char *kUsage =
    "usage: brindlesim [--ticks N] [--script FILE] [--png DIR [--every K]] [--wav FILE] [--redraws K]\n"
    "                  [--trace] [--no-draw] [--check] [+command args...]\n"
    "       brindlesim --help\n"
    "\n"
    "Runs the game without a window or a sound device, one frame per tick on a fake clock.\n"
    "  --ticks N      stop after tick N (default 100); the game may quit sooner\n"
    "  --script FILE  keys and console commands to deliver (below)\n"
    "  --png DIR      write each frame as DIR/tick_NNNNNN.png; --every K only every K-th tick\n"
    "  --wav FILE     write the rendered audio (44100 Hz, 16-bit stereo)\n"
    "  --redraws K    redraw K more times after each frame, as a window's repaints would\n"
    "  --trace        print one state line per tick and a line per sound or tune request\n"
    "  --no-draw      run without drawing (no frames, no --png)\n"
    "  --check        after every tick, check that each player's count of shots in flight\n"
    "                 matches its live shots and that the world list stays bounded\n"
    "  --help         print this text and exit\n"
    "Options come first; from the first argument that starts with '+' on, the arguments are\n"
    "the game's command line (+predictable_spawn 1 gives fixed random seeds).\n"
    "\n"
    "Script lines, each delivered before frame TICK runs ('#' starts a comment line):\n"
    "  TICK down KEY       press KEY (a name of the console's key table: Space, Left, Ctrl, ...)\n"
    "  TICK up KEY         release it\n"
    "  TICK con TEXT       run TEXT as a console command\n"
    "\n"
    "Trace lines (--trace):\n"
    "  tick=N phase=NAME stage=S scroll=P score=N lives=N entities=N hash=HHHHHHHH\n"
    "                      the state after tick N; the hash is over every entity's kind,\n"
    "                      position and age and the live map\n"
    "  tick=N sound=K      a sound request, and tick=N music=NAME a tune request\n"
    "Without --trace only the last tick's state line is printed.\n"
    "\n"
    "Exit status: 0 when the run ended (all ticks played, or the game quit), 1 for a bad\n"
    "command line or script or when the game stopped on an error, 3 when --check found a broken\n"
    "rule (the first one is printed with its tick, and the run stops there).\n";

// A command line brindlesim does not take: the message, then the usage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void usage(const std::string &msg) { throw UsageError(msg); }
[[noreturn]] void fail(const std::string &msg) { throw std::runtime_error(msg); }

uint64_t parseCount(const std::string &opt, const char *text, uint64_t max = UINT64_MAX) {
  char *end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (!*text || *end || text[0] == '-' || errno == ERANGE)
    usage("brindlesim: " + opt + " wants a number, got '" + text + "'");
  if (v > max) usage("brindlesim: " + opt + " wants a number up to " + std::to_string(max) + ", got '" + text + "'");
  return v;
}

constexpr const char *kOptions[] = {"--ticks", "--script", "--png",     "--every", "--wav",
                                    "--redraws", "--trace", "--no-draw", "--check", "--help"};

bool isOption(const std::string &a) {
  for (const char *o : kOptions)
    if (a == o) return true;
  return false;
}

Options parseOptions(int argc, char **argv) {
  Options o;
  o.gameArgs.push_back(argv[0]);
  int i = 1;
  for (; i < argc && argv[i][0] != '+'; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) usage("brindlesim: " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--ticks") o.ticks = parseCount(a, value());
    else if (a == "--script") o.script = value();
    else if (a == "--png") o.pngDir = value();
    else if (a == "--every") o.every = parseCount(a, value());
    else if (a == "--wav") o.wav = value();
    else if (a == "--redraws") o.redraws = static_cast<int>(parseCount(a, value(), 1000));
    else if (a == "--trace") o.trace = true;
    else if (a == "--no-draw") o.draw = false;
    else if (a == "--check") o.check = true;
    else if (a == "--help") o.help = true;
    else if (a.rfind("--", 0) == 0) usage("brindlesim: unknown option '" + a + "'");
    else usage("brindlesim: unexpected argument '" + a + "' (options first, then +commands)");
  }
  // The rest is the game's command line.
  for (; i < argc; ++i) {
    if (isOption(argv[i]))
      usage(std::string("brindlesim: option '") + argv[i] + "' after the +commands (options come first)");
    o.gameArgs.push_back(argv[i]);
  }
  if (o.ticks == 0) usage("brindlesim: --ticks must be at least 1");
  if (o.every == 0) usage("brindlesim: --every must be at least 1");
  if (!o.draw && !o.pngDir.empty()) usage("brindlesim: --png needs drawing");
  return o;
}

std::multimap<uint64_t, ScriptItem> readScript(const std::string &fileName) {
  std::ifstream in(fileName);
  if (!in) fail("brindlesim: can't open script '" + fileName + "'");
  std::multimap<uint64_t, ScriptItem> script;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    auto bad = [&](const char *why) {
      fail("brindlesim: " + fileName + ":" + std::to_string(lineNo) + ": " + why + ": '" + line + "'");
    };
    std::istringstream ls(line);
    std::string tickText, verb;
    ls >> tickText >> verb;
    if (tickText.empty() || tickText.find_first_not_of("0123456789") != std::string::npos)
      bad("a line starts with its tick number");
    errno = 0;
    const uint64_t tick = std::strtoull(tickText.c_str(), nullptr, 10);
    if (errno == ERANGE) bad("tick number out of range");
    ScriptItem item;
    std::string rest;
    std::getline(ls >> std::ws, rest);
    if (verb == "down" || verb == "up") {
      item.kind = verb == "down" ? ScriptItem::Kind::Down : ScriptItem::Kind::Up;
      if (rest.empty() || rest.find_first_of(" \t") != std::string::npos) bad("one key name expected");
      item.key = qz::parseKeyName(rest);
      if (item.key == 0) bad("unknown key name");
    } else if (verb == "con") {
      if (rest.empty()) bad("no command");
      item.kind = ScriptItem::Kind::Con;
      item.text = rest;
    } else {
      bad("expected down, up or con");
    }
    script.emplace(tick, std::move(item));
  }
  return script;
}

uint32_t modifierBit(int32_t key) {
  switch (key) {
    case qz::Key::Ctrl:
    case qz::Key::CtrlR: return qz::KeyMod::Ctrl;
    case qz::Key::Shift:
    case qz::Key::ShiftR: return qz::KeyMod::Shift;
    case qz::Key::Alt:
    case qz::Key::AltR: return qz::KeyMod::Alt;
    case qz::Key::Windows:
    case qz::Key::WindowsR: return qz::KeyMod::Windows;
    default: return 0;
  }
}

// The scripted window: shown at once, script items handed out before the frame they belong
// to, time jumping to whatever the loop waits for.
class SimBackend final : public qz::WindowBackend {
public:
  explicit SimBackend(std::multimap<uint64_t, ScriptItem> script) : script_(std::move(script)) {}

  uint64_t framesDone = 0;

  uint64_t now() override { return t_; }
  bool waitEvent(qz::PlatformEvent &ev, int64_t timeoutMs) override {
    if (!shown_) {
      shown_ = true;
      ev = qz::PlatformEvent{};
      ev.type = qz::PlatformEvent::Type::Shown;
      return true;
    }
    if (!script_.empty() && script_.begin()->first <= framesDone + 1) {
      ScriptItem item = std::move(script_.begin()->second);
      script_.erase(script_.begin());
      if (item.kind == ScriptItem::Kind::Con) {
        qz::concmd(item.text);
        qz::glconPostDoCommands();
        return false;
      }
      const bool down = item.kind == ScriptItem::Kind::Down;
      if (const uint32_t bit = modifierBit(item.key)) mods_ = down ? (mods_ | bit) : (mods_ & ~bit);
      ev = qz::PlatformEvent{};
      ev.type = qz::PlatformEvent::Type::Key;
      ev.key.key = item.key;
      ev.key.pressed = down;
      ev.key.mods = mods_;
      return true;
    }
    if (timeoutMs < 0) {
      // Nothing will ever come: close instead of hanging.
      ev = qz::PlatformEvent{};
      ev.type = qz::PlatformEvent::Type::CloseRequest;
      return true;
    }
    if (timeoutMs == 0 && commandsRanNow() && qz::glconNextFrameTime > t_) {
      // The console runs its queue again at once: text is left after a "wait" (a console loop
      // such as alias "wait;again" leaves it for ever) or queued by the last pass. The window
      // spins through such passes until the next frame is due, however many that makes; here
      // the one that ran stands for them and the clock moves on to the frame, so a loop runs
      // one pass per frame instead of holding the clock still.
      t_ = qz::glconNextFrameTime;
    } else {
      t_ += static_cast<uint64_t>(timeoutMs);
    }
    return false;
  }
  // The shell's run of console commands, noted before it runs.
  void commandsRun() {
    commandsRan_ = true;
    commandsRanAt_ = t_;
  }
  bool hasGL() const override { return false; }
  void makeCurrent() override {}
  void swapBuffers() override {}
  void destroy() override {}
  int32_t width() const override { return 960; }
  int32_t height() const override { return 600; }

private:
  // Whether the shell has run console commands at the current time and runs them again next.
  bool commandsRanNow() const {
    return commandsRan_ && commandsRanAt_ == t_ && qz::glconWindow != nullptr &&
           qz::glconWindow->isQueued<qz::GLConDoConsoleCommandsEvent>();
  }

  std::multimap<uint64_t, ScriptItem> script_;
  uint64_t t_ = 1000;
  bool shown_ = false;
  uint32_t mods_ = 0;
  bool commandsRan_ = false;
  uint64_t commandsRanAt_ = 0;
};

// Sounds and tunes go to the music module as in the game, and are reported on the trace.
class TracingSoundSink final : public brindle::MusicSoundSink {
public:
  TracingSoundSink(const bool &trace, const uint64_t &tick)
      : MusicSoundSink([] { return true; }), trace_(trace), tick_(tick) {}
  void playSound(int index, int x, int priority) override {
    if (trace_) std::printf("tick=%" PRIu64 " sound=%d\n", tick_, index);
    MusicSoundSink::playSound(index, x, priority);
  }
  void playMusic(std::string_view name, bool loop) override {
    if (trace_) std::printf("tick=%" PRIu64 " music=%.*s\n", tick_, static_cast<int>(name.size()), name.data());
    MusicSoundSink::playMusic(name, loop);
  }

private:
  const bool &trace_;
  const uint64_t &tick_;
};

uint32_t fnv1a(uint32_t h, const void *data, size_t n) {
  const auto *p = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Every entity's kind, position and age in slot order, then the live map.
uint32_t worldHash() {
  uint32_t h = 2166136261u;
  brindle::forEachEntity([&](brindle::BaseMovable &e) {
    const int32_t fields[4] = {e.kind, e.x, e.y, e.age};
    h = fnv1a(h, fields, sizeof fields);
  });
  return fnv1a(h, brindle::liveMap.data(), brindle::liveMap.size());
}

std::string traceLine(uint64_t tick) {
  const brindle::ObjectPlayer *p1 = brindle::nthPlayer(1);
  char buf[256];
  std::snprintf(buf, sizeof buf, "tick=%" PRIu64 " phase=%s stage=%d scroll=%d score=%d lives=%d entities=%d hash=%08X",
                tick, brindle::phases::current().c_str(), brindle::stagenum, brindle::scrollPos, brindle::score,
                p1 ? static_cast<int>(p1->lives) : 0, brindle::countEntities(), worldHash());
  return buf;
}

void writeWav(const std::string &fileName, const std::vector<int16_t> &samples) {
  std::ofstream out(fileName, std::ios::binary);
  if (!out) throw std::runtime_error("brindlesim: can't write '" + fileName + "'");
  auto u32 = [&](uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
  };
  auto u16 = [&](uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
  };
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  if (!out) throw std::runtime_error("brindlesim: can't write '" + fileName + "'");
}

int run(const Options &opt) {
  auto script = opt.script.empty() ? std::multimap<uint64_t, ScriptItem>{} : readScript(opt.script);
  if (!opt.pngDir.empty()) std::filesystem::create_directories(opt.pngDir);

  // The console writes its copy of the output straight to the descriptor; whole lines through
  // the stream keep the two in order.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  brindle::gameStartup();
  // This program is the audio side: it makes the sound objects the audio thread would make.
  music::ayInit();
  uint64_t tick = 0;
  // Requests made during a frame belong to its tick; those between frames (keys, console
  // commands) to the tick that comes next.
  uint64_t requestTick = 1;
  brindle::SoftwareRenderer screen;
  TracingSoundSink sound(opt.trace, requestTick);
  brindle::setDrawSink(opt.draw ? &screen : nullptr);
  brindle::setSoundSink(&sound);

  std::vector<int16_t> wav;
  std::vector<int16_t> block(kFramesPerTick * 2);
  std::string lastLine;
  bool frameRedraw = false;
  simcheck::CheckedRun checks;

  std::vector<std::string> args = opt.gameArgs;
  brindle::GameRun game;
  game.startAudio = false;
  game.runWindow = [&] {
    auto backendOwned = std::make_unique<SimBackend>(std::move(script));
    SimBackend *backend = backendOwned.get();
    qz::GLWindow window(std::move(backendOwned));
    // The shell's handlers, with its run of console commands seen by the clock.
    qz::glconSetupForGLWindow(&window);
    window.addListener<qz::GLConDoConsoleCommandsEvent>([backend] {
      backend->commandsRun();
      qz::glconProcessCommands();
    });
    const auto gameFrame = qz::glconHookNextFrame;
    const auto gameRedraw = qz::glconHookRedraw;
    qz::glconHookNextFrame = [&] {
      ++tick;
      requestTick = tick;
      backend->framesDone = tick;
      gameFrame();
      music::fillAudioBuffer(block);
      if (!opt.wav.empty()) wav.insert(wav.end(), block.begin(), block.end());
      frameRedraw = true;
    };
    qz::glconHookRedraw = [&] {
      gameRedraw();
      if (!frameRedraw) return;  // a repaint between frames
      frameRedraw = false;
      // The tick's state is what its own redraw left; the repaints that follow belong to the
      // time before the next tick, as they do in the window.
      lastLine = traceLine(tick);
      if (opt.trace) std::printf("%s\n", lastLine.c_str());
      if (opt.check && !checks.afterTick(tick)) window.close();
      requestTick = tick + 1;
      for (int i = 0; i < opt.redraws; ++i) gameRedraw();
      if (!opt.pngDir.empty() && tick % opt.every == 0) {
        char name[32];
        std::snprintf(name, sizeof name, "tick_%06" PRIu64 ".png", tick);
        screen.savePng((std::filesystem::path(opt.pngDir) / name).string());
      }
      if (tick >= opt.ticks) window.close();
    };
    qz::glconRunWindow(window);
    qz::glconHookNextFrame = gameFrame;
    qz::glconHookRedraw = gameRedraw;
  };
  const int status = brindle::gameMain(args, game);
  if (!opt.trace && !lastLine.empty()) std::printf("%s\n", lastLine.c_str());
  std::fflush(stdout);
  if (!opt.wav.empty()) writeWav(opt.wav, wav);
  brindle::setDrawSink(nullptr);
  brindle::setSoundSink(nullptr);
  if (!opt.check) return status;
  std::fprintf(stderr, "%s\n", checks.report(tick).c_str());
  return checks.status(status);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    const Options opt = parseOptions(argc, argv);
    if (opt.help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    return run(opt);
  } catch (const UsageError &e) {
    std::fprintf(stderr, "%s\n%s", e.what(), kUsage);
    return 1;
  } catch (const std::exception &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", qz::errorChain(e).c_str());
    return 1;
  }
}
