// brindlesoak: random play through brindlesim. Every test that plays the game plays a path
// someone chose; this one makes seeded random key scripts (moves, fire, Space, pauses, F10,
// now and then Escape and a console cheat), plays each through brindlesim with
// "+predictable_spawn 1", and checks what must hold on every tick of every run:
//
// - brindlesim ends with status 0 and no sanitizer report; its own --check (shot counts, the
//   world list's length) holds;
// - every trace line parses, the state lines count the ticks 1, 2, 3, ...; a run ends early only
//   when Escape quit the game on the title;
// - no phase that the pressed keys must end stays: Space leaves the stage-start screen, Space or
//   Escape leave GAME OVER and the victory, F1 or Escape the pause, and the end of a stage ends
//   by itself once the players have walked out and its tune is over;
// - a stage that starts is not lost at once, a player does not die again at every respawn, and
//   every extra life that is announced (sound 13) arrives.
//
//   brindlesoak [--sim PATH] [--ticks N] [--jobs J] [--out DIR] [--keep]
//               (--seeds FIRST COUNT | --seed-list A,B,... | --script FILE |
//                --seconds S [--base SEED])
//
// --seeds plays the seeds FIRST .. FIRST+COUNT-1, --seed-list the seeds listed, --script one
// given script (a replay checked by the same rules); --seconds plays seeds from --base on (the
// clock when not given, printed) until the time is up. A failing run's script stays in DIR
// (default: the system's temporary directory) and its replay command is printed. The exit status
// is 1 when anything was found. --keep keeps every run's script, trace and standard error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testtools/simtrace.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- scripts

// splitmix64: the same numbers from a seed with every compiler and library.
class Rng {
public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T, size_t N>
  const T &pick(const T (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }

private:
  uint64_t s_;
};

struct Script {
  std::multimap<int, std::string> lines;  // tick -> "down KEY", "up KEY" or "con TEXT"
  void press(int tick, const std::string &key, int hold = 1) {
    lines.emplace(tick, "down " + key);
    lines.emplace(tick + hold, "up " + key);
  }
  void con(int tick, const std::string &text) { lines.emplace(tick, "con " + text); }
  std::string text() const {
    std::string s;
    for (const auto &[tick, line] : lines) s += std::to_string(tick) + " " + line + "\n";
    return s;
  }
};

constexpr const char *kMoveKeys[] = {"Left", "Right", "Up", "Down"};
constexpr const char *kFireKeys[] = {"Ctrl", "Z", "X", "Shift", "Alt"};
constexpr const char *kSpawnNames[] = {"sphere", "cloud", "vampir", "vampir1", "knight", "gun", "prot",
                                       "carlson", "daemon", "hag", "jball", "skeleton", "chaos", "mine",
                                       "walkingguy", "monk", "ghost", "dragon"};
constexpr const char *kPowerupWords[] = {"rook", "knight", "queen", "king", "exit", "Rook", "pawn"};
constexpr const char *kProtections[] = {"god", "invul", "ghost"};

// One console cheat, or a short sequence of them (a walk to the guardian and its death).
void addCheat(Script &s, Rng &r, int t) {
  switch (r.below(13)) {
    case 0: s.con(t, "stage " + std::to_string(r.chance(90) ? r.range(1, 8) : r.pick({0, 9}))); break;
    case 1: s.con(t, "todevil"); break;
    case 2:
    case 3:
      // The guardian appears about 32 ticks after the jump; the stage ends when the map is done.
      s.con(t, "todevil");
      s.con(t + r.range(40, 250), "kill_devil");
      break;
    case 4: s.con(t, "kill_devil"); break;
    case 5: s.con(t, r.chance(50) ? "sp_gun" : "sp_pup"); break;
    case 6: s.con(t, std::string("powerup ") + r.pick(kPowerupWords)); break;
    case 7:
    case 8: {
      std::string cmd = std::string("spawn ") + r.pick(kSpawnNames);
      if (r.chance(70)) cmd += " " + std::to_string(r.chance(20) ? r.range(-10, 0) : r.range(1, 200));
      s.con(t, cmd);
      break;
    }
    case 9: s.con(t, std::string(r.pick(kProtections)) + (r.chance(60) ? " 1" : " 0")); break;
    case 10: s.con(t, r.chance(70) ? "game_over" : (r.chance(50) ? "stage_next" : "stage_prev")); break;
    case 11: {
      // A life owed by "king" while the score crosses 20000-point boundaries in the same tick.
      s.con(t, "powerup king");
      const int rooks = r.range(1, 200);
      for (int i = 0; i < rooks; ++i) s.con(t, "powerup rook");
      break;
    }
    default:
      // The last stage to its end: the guardian, then a screen clear for the enemies left.
      s.con(t, "stage 8");
      s.press(t + 3, "Space");
      s.con(t + 6, "todevil");
      s.con(t + r.range(60, 150), "kill_devil");
      s.con(t + r.range(150, 260), "powerup knight");
      break;
  }
}

// A script file as brindlesim reads it (only its lines matter to the checks).
Script readScript(const std::string &fileName) {
  std::ifstream in(fileName);
  if (!in) throw std::runtime_error("brindlesoak: can't open script '" + fileName + "'");
  Script s;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    int tick = 0;
    std::string rest;
    if (line.empty() || line[0] == '#' || !(ls >> tick)) continue;
    std::getline(ls >> std::ws, rest);
    s.lines.emplace(tick, rest);
  }
  return s;
}

Script makeScript(uint64_t seed, int ticks) {
  Rng r(seed);
  Script s;
  // Start the game: the second Space skips the title tune.
  s.press(3, "Space");
  s.press(6, "Space");
  int t = 10;
  int lastSpace = 6;
  while (t < ticks) {
    const int roll = r.below(1000);
    int advance = 1;
    if (t - lastSpace > 80) {
      // Screens that wait for Space never wait long.
      s.press(t, "Space");
      lastSpace = t;
    } else if (roll < 330 && r.chance(2)) {
      // Now and then Left and Right held in turn for a few hundred ticks each, as a player holds
      // a key through a death and the respawn; no other move lets them go, fire and Space go on.
      // Half of these at the end of stage 6, whose guardian digs holes that kill a blinking
      // player too.
      if (r.chance(50)) {
        s.con(t, "stage 6");
        s.press(t + 3, "Space");
        s.con(t + 6, "todevil");
        t += 230;  // the guardian is there and the map at its end
        lastSpace = t;
      }
      const int end = t + r.range(150, 450);
      int u = t;
      for (bool left = r.chance(50); u < end; left = !left) {
        const int hold = r.range(100, 300);
        s.press(u, left ? "Left" : "Right", hold);
        u += hold + 1;
      }
      for (int f = t + r.range(2, 20); f < u; f += r.range(6, 40)) s.press(f, r.pick(kFireKeys), r.range(1, 3));
      while (lastSpace + 80 < u) s.press(lastSpace += 80, "Space");
      advance = u - t;
    } else if (roll < 330) {
      const int hold = r.range(3, 50);
      s.press(t, r.pick(kMoveKeys), hold);
      if (r.chance(30)) s.press(t + r.below(hold), r.pick(kMoveKeys), r.range(2, 30));
      advance = r.range(1, hold);
    } else if (roll < 530) {
      const char *key = r.pick(kFireKeys);
      const int presses = r.range(1, 8);
      for (int i = 0; i < presses; ++i) {
        s.press(t, key, r.range(1, 3));
        t += r.range(4, 8);
      }
    } else if (roll < 610) {
      s.press(t, "Space");
      lastSpace = t;
    } else if (roll < 650) {
      // A pause pair; now and then Escape ends the pause.
      const int len = r.range(3, 60);
      s.press(t, "F1");
      s.press(t + len, r.chance(95) ? "F1" : "Escape");
      advance = len + 2;
    } else if (roll < 658) {
      // Abandon the game and start the next one.
      s.press(t, "F10");
      s.press(t + r.range(4, 10), "Space");
      s.press(t + r.range(12, 20), "Space");
      advance = 22;
      lastSpace = t + 20;
    } else if (roll < 661) {
      // Escape quits on the title, so it comes rarely.
      s.press(t, "Escape");
    } else if (roll < 840) {
      addCheat(s, r, t);
    } else {
      advance = r.range(1, 40);
    }
    t += advance;
  }
  return s;
}

// ---------------------------------------------------------------- checks

struct Tick {
  std::string phase;
  int stage = 0, lives = 0, score = 0;
  std::string hash;
  int sound13 = 0;
  bool missTune = false;
};

struct Finding {
  std::string kind;  // the rule broken, for the summary
  int tick = 0;
  std::string what;
};

constexpr int kEndStageBound = 400;    // the walk out (under 100 ticks) and the "powerup" tune
constexpr int kKeyResponse = 2;        // ticks for a key's request and its queued command
constexpr int kNoInstantLoss = 5;      // no enemy reaches a player this soon after the start
constexpr int kRespawnDeathGap = 40;   // a death this soon after the previous one came at respawn
constexpr int kMaxLives = 9;

bool isStateLine(const std::string &l) { return l.find(" phase=") != std::string::npos; }

// A state line has every field in its place; a request line one of its own.
bool parseLine(const std::string &l, int &tick, std::string &why) {
  auto number = [](const std::string &v) {
    return !v.empty() && v.find_first_not_of("-0123456789") == std::string::npos && v.size() < 11;
  };
  if (l.rfind("tick=", 0) != 0) {
    why = "line does not start with tick=";
    return false;
  }
  const std::string t = l.substr(5, l.find(' ') - 5);
  if (!number(t)) {
    why = "bad tick number";
    return false;
  }
  tick = std::stoi(t);
  static const char *const kFields[] = {"phase", "stage", "scroll", "score", "lives", "entities", "hash"};
  if (isStateLine(l)) {
    std::istringstream in(l);
    std::string word;
    in >> word;
    for (const char *f : kFields) {
      if (!(in >> word) || word.rfind(std::string(f) + "=", 0) != 0) {
        why = std::string("field ") + f + " missing or out of place";
        return false;
      }
      const std::string v = word.substr(std::strlen(f) + 1);
      const bool ok = std::strcmp(f, "phase") == 0 ? !v.empty()
                      : std::strcmp(f, "hash") == 0
                          ? v.size() == 8 && v.find_first_not_of("0123456789ABCDEF") == std::string::npos
                          : number(v);
      if (!ok) {
        why = std::string("bad value of ") + f;
        return false;
      }
    }
    if (in >> word) {
      why = "text after the hash";
      return false;
    }
    return true;
  }
  const std::string sound = simtrace::field(l, "sound"), music = simtrace::field(l, "music");
  if ((number(sound) && music.empty()) || (!music.empty() && sound.empty())) {
    if (l.find(' ', l.find('=', 5)) != std::string::npos) {
      why = "text after the request";
      return false;
    }
    return true;
  }
  why = "neither a state line nor a request line";
  return false;
}

struct KeyPress {
  std::set<std::string> keys;  // keys pressed before the frame of this tick
  bool stageCommand = false;   // a console command that starts a stage
  bool gameOverCommand = false;
};

std::map<int, KeyPress> pressesOf(const Script &s) {
  std::map<int, KeyPress> m;
  for (const auto &[tick, line] : s.lines) {
    if (line.rfind("down ", 0) == 0) m[tick].keys.insert(line.substr(5));
    if (line.rfind("con stage", 0) == 0) m[tick].stageCommand = true;
    if (line == "con game_over") m[tick].gameOverCommand = true;
  }
  return m;
}

class RunChecker {
public:
  RunChecker(const Script &script, int ticks) : presses_(pressesOf(script)), ticks_(ticks) {}

  // `stopped`: brindlesim's own check ended the run early.
  std::vector<Finding> check(const std::string &out, bool stopped) {
    readTrace(out);
    if (!findings_.empty()) return findings_;
    if (!stopped) checkEnd();
    for (int t = 1; t < static_cast<int>(trace_.size()); ++t) checkTick(t);
    return findings_;
  }
  int ticksPlayed() const { return static_cast<int>(trace_.size()) - 1; }

private:
  void add(const char *kind, int tick, std::string what) { findings_.push_back({kind, tick, std::move(what)}); }

  // trace_[t] is tick t; trace_[0] stays empty.
  void readTrace(const std::string &out) {
    trace_.assign(1, Tick{});
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.find("tick=") == std::string::npos) continue;  // the console's own messages
      int tick = 0;
      std::string why;
      if (!parseLine(l, tick, why)) {
        add("trace", static_cast<int>(trace_.size()), "trace line does not parse (" + why + "): '" + l + "'");
        return;
      }
      if (isStateLine(l)) {
        if (tick != static_cast<int>(trace_.size())) {
          add("trace", tick, "state line of tick " + std::to_string(tick) + " after tick " + std::to_string(trace_.size() - 1));
          return;
        }
        trace_.emplace_back();
        Tick &k = trace_.back();
        k.phase = simtrace::field(l, "phase");
        k.stage = simtrace::intField(l, "stage");
        k.lives = simtrace::intField(l, "lives");
        k.score = simtrace::intField(l, "score");
        k.hash = simtrace::field(l, "hash");
        k.sound13 = pendingSound13_;
        k.missTune = pendingMiss_;
        pendingSound13_ = 0;
        pendingMiss_ = false;
      } else if (tick != static_cast<int>(trace_.size())) {
        add("trace", tick, "request line of tick " + std::to_string(tick) + " among tick " + std::to_string(trace_.size()));
        return;
      } else if (simtrace::field(l, "sound") == "13") {
        ++pendingSound13_;
      } else if (simtrace::field(l, "music") == "miss") {
        pendingMiss_ = true;
      }
    }
  }

  void checkEnd() {
    const int last = ticksPlayed();
    if (last >= ticks_) return;
    // Escape on the title quits: the game's last tick shows the title.
    bool quit = false;
    for (int t = std::max(1, last - 2); t <= last + 1; ++t)
      if (auto it = presses_.find(t); it != presses_.end() && it->second.keys.count("Escape")) quit = true;
    if (last == 0 || trace_[last].phase != "Title" || !quit) add("early end", last, "run ended early");
  }

  bool pressed(int t, const std::initializer_list<const char *> keys) const {
    auto it = presses_.find(t);
    if (it == presses_.end()) return false;
    for (const char *k : keys)
      if (it->second.keys.count(k)) return true;
    return false;
  }
  bool commandIn(int from, int to, bool KeyPress::*which) const {
    for (auto it = presses_.lower_bound(from); it != presses_.end() && it->first <= to; ++it)
      if (it->second.*which) return true;
    return false;
  }
  const std::string &phaseAt(int t) const {
    static const std::string none;
    return t >= 0 && t < static_cast<int>(trace_.size()) ? trace_[static_cast<size_t>(t)].phase : none;
  }

  void checkTick(int t) {
    const Tick &k = trace_[static_cast<size_t>(t)];
    checkKeyEndsPhase(t);
    // The end of a stage needs no key.
    if (k.phase == "EndStage") {
      if (++endStageRun_ == kEndStageBound + 1) add("EndStage bound", t, "EndStage for more than " + std::to_string(kEndStageBound) + " ticks");
    } else {
      endStageRun_ = 0;
    }
    if (k.phase == "StagePlaying" && phaseAt(t - 1) == "StartNextStage") stageStart_ = t;
    // The stage start may hand over to play and play to GAME OVER within one tick.
    if (k.phase == "GameOver" && phaseAt(t - 1) == "StartNextStage") stageStart_ = t;
    if (k.phase == "GameOver" && phaseAt(t - 1) != "GameOver" && stageStart_ > 0 &&
        t - stageStart_ <= kNoInstantLoss && !commandIn(stageStart_ - 1, t, &KeyPress::gameOverCommand))
      add("instant GAME OVER", t, "GAME OVER " + std::to_string(t - stageStart_) + " ticks after stage " + std::to_string(k.stage) +
                 " started");
    checkDeaths(t);
    checkOwedLives(t);
  }

  // A key that ends the phase it was pressed in.
  void checkKeyEndsPhase(int t) {
    const std::string &before = phaseAt(t - 1);
    bool ends = false;
    if (before == "StartNextStage") ends = pressed(t, {"Space"});
    else if (before == "GameOver" || before == "Victory") ends = pressed(t, {"Space", "Escape"});
    else if (before == "Paused") ends = pressed(t, {"F1", "Escape"});
    if (!ends) return;
    const int by = t + kKeyResponse;
    if (by >= static_cast<int>(trace_.size())) return;
    // A second press of the pause key, or a stage warp, may bring the phase back.
    for (int u = t + 1; u <= by; ++u)
      if (pressed(u, {"F1", "Escape", "Space"})) return;
    if (commandIn(t, by, &KeyPress::stageCommand)) return;
    bool left = false;
    for (int u = t; u <= by; ++u)
      if (phaseAt(u) != before) left = true;
    if (!left) add("key ignored", by, before + " still current " + std::to_string(kKeyResponse) + " ticks after the key that ends it");
  }

  // Three deaths in quick succession: the player dies again at every respawn.
  void checkDeaths(int t) {
    const Tick &k = trace_[static_cast<size_t>(t)];
    const Tick &p = trace_[static_cast<size_t>(t - 1)];
    if (k.phase != "StagePlaying" || p.phase != "StagePlaying" || k.lives >= p.lives) {
      if (k.phase != "StagePlaying" && k.phase != "Paused") deaths_.clear();
      return;
    }
    if (!deaths_.empty() && t - deaths_.back() > kRespawnDeathGap) deaths_.clear();
    deaths_.push_back(t);
    if (deaths_.size() == 3)
      add("death at respawn", t, "player 1 died at ticks " + std::to_string(deaths_[0]) + ", " + std::to_string(deaths_[1]) + " and " +
                 std::to_string(deaths_[2]) + ": again at every respawn");
  }

  // Each sound 13 announces an extra life (a score boundary, "powerup king", the map's life item);
  // it arrives at the player's next think or scroll step, that is within two ticks in which the
  // world moves (the exit tune freezes it, and the world's hash with it).
  void checkOwedLives(int t) {
    const Tick &k = trace_[static_cast<size_t>(t)];
    if (k.sound13 == 0) return;
    const Tick &before = trace_[static_cast<size_t>(t - 1)];
    if (before.lives <= 0 || before.phase != "StagePlaying") return;
    int moved = 0;
    for (int u = t; u < static_cast<int>(trace_.size()); ++u) {
      const Tick &w = trace_[static_cast<size_t>(u)];
      const Tick &prev = trace_[static_cast<size_t>(u - 1)];
      if (w.phase != "StagePlaying" || w.missTune || w.lives < prev.lives) return;  // left, or a death
      if (w.hash != prev.hash) ++moved;
      if (moved < 2) continue;
      const int expected = std::min(kMaxLives, before.lives + k.sound13);
      if (w.lives < expected)
        add("owed life", u, std::to_string(k.sound13) + " extra life announced at tick " + std::to_string(t) + " but lives went " +
                   std::to_string(before.lives) + " -> " + std::to_string(w.lives));
      return;
    }
  }

  std::map<int, KeyPress> presses_;
  int ticks_;
  std::vector<Tick> trace_;
  std::vector<Finding> findings_;
  int pendingSound13_ = 0;
  bool pendingMiss_ = false;
  int endStageRun_ = 0;
  int stageStart_ = 0;
  std::vector<int> deaths_;
};

// ---------------------------------------------------------------- running

struct Options {
  std::string sim;
  int ticks = 3000;
  int jobs = 1;
  fs::path out;
  uint64_t first = 0;
  uint64_t count = 0;
  std::vector<uint64_t> list;  // --seed-list
  std::string script;          // --script: one given script instead of generated ones
  double seconds = 0;
  bool keep = false;
};

std::string readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs brindlesim with the arguments, standard output and error into files; the exit status,
// or -1 with `signal` set when it did not exit.
int runSim(const std::vector<std::string> &args, const fs::path &outFile, const fs::path &errFile, int &signal) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  signal = 0;
  if (rc != 0) throw std::runtime_error("brindlesoak: can't run '" + args[0] + "': " + std::strerror(rc));
  int st = 0;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("brindlesoak: waitpid failed");
  if (WIFSIGNALED(st)) signal = WTERMSIG(st);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool sanitizerReport(const std::string &err) {
  return err.find("AddressSanitizer") != std::string::npos || err.find("LeakSanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos ||
         err.find("UndefinedBehaviorSanitizer") != std::string::npos;
}

std::string firstLines(const std::string &text, int n) {
  std::string s;
  std::istringstream in(text);
  for (std::string l; n > 0 && std::getline(in, l); --n) s += "    " + l + "\n";
  return s;
}

// brindlesim's "check failed at tick N: what" line.
Finding worldCheckFinding(const std::string &err) {
  const std::string mark = "check failed at tick ";
  const size_t at = err.find(mark);
  if (at == std::string::npos) return {"world check", 0, "exit status 3:\n" + firstLines(err, 6)};
  const size_t from = at + mark.size(), colon = err.find(": ", from), end = err.find('\n', from);
  if (colon == std::string::npos || colon > end) return {"world check", 0, err.substr(at, end - at)};
  return {"world check", std::atoi(err.c_str() + from), err.substr(colon + 2, end - colon - 2)};
}

struct Totals {
  std::mutex lock;
  uint64_t runs = 0, ticks = 0, findings = 0;
  std::map<std::string, uint64_t> runsByKind;
};

std::vector<std::string> simArgs(const Options &o, const fs::path &script) {
  return {o.sim, "--ticks", std::to_string(o.ticks), "--script", script.string(), "--trace", "--check",
          "+predictable_spawn", "1"};
}

// One seed: generate, play, check; report what was found.
void playSeed(const Options &o, uint64_t seed, Totals &totals) {
  const Script script = o.script.empty() ? makeScript(seed, o.ticks) : readScript(o.script);
  const std::string base = "soak-" + std::to_string(seed);
  const fs::path scriptFile = o.out / (base + ".script"), outFile = o.out / (base + ".out"),
                 errFile = o.out / (base + ".err");
  std::ofstream(scriptFile) << "# brindlesoak seed " << seed << ", " << o.ticks << " ticks\n" << script.text();
  const std::vector<std::string> args = simArgs(o, scriptFile);
  int signal = 0;
  const int status = runSim(args, outFile, errFile, signal);
  const std::string out = readFile(outFile), err = readFile(errFile);
  RunChecker checker(script, o.ticks);
  std::vector<Finding> findings = checker.check(out, status == 3);
  if (sanitizerReport(err)) findings.insert(findings.begin(), {"sanitizer", 0, "sanitizer report:\n" + firstLines(err, 12)});
  else if (signal != 0) findings.insert(findings.begin(), {"signal", 0, "killed by signal " + std::to_string(signal) + ":\n" + firstLines(err, 12)});
  else if (status == 3) findings.insert(findings.begin(), worldCheckFinding(err));
  else if (status != 0) findings.insert(findings.begin(), {"exit status", 0, "exit status " + std::to_string(status) + ":\n" + firstLines(err, 6)});
  if (!o.keep) {
    fs::remove(outFile);
    fs::remove(errFile);
  }

  std::lock_guard<std::mutex> g(totals.lock);
  ++totals.runs;
  totals.ticks += static_cast<uint64_t>(checker.ticksPlayed());
  if (findings.empty()) {
    if (!o.keep) fs::remove(scriptFile);
    return;
  }
  ++totals.findings;
  std::set<std::string> kinds;
  for (const Finding &f : findings) kinds.insert(f.kind);
  for (const std::string &k : kinds) ++totals.runsByKind[k];
  if (o.script.empty()) std::printf("brindlesoak: seed %" PRIu64 ":\n", seed);
  else std::printf("brindlesoak: %s:\n", o.script.c_str());
  for (const Finding &f : findings) std::printf("  tick %d: %s\n", f.tick, f.what.c_str());
  std::string replay;
  for (const std::string &a : args) replay += (replay.empty() ? "" : " ") + a;
  std::printf("  replay: %s\n", replay.c_str());
  std::fflush(stdout);
}

[[noreturn]] void usage(const std::string &msg) {
  throw std::runtime_error(msg + "\nusage: brindlesoak [--sim PATH] [--ticks N] [--jobs J] [--out DIR] [--keep] "
                                 "(--seeds FIRST COUNT | --seed-list A,B,... | --script FILE | --seconds S [--base SEED])");
}

uint64_t number(const char *text, const std::string &opt) {
  char *end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (!*text || *end || text[0] == '-' || errno == ERANGE) usage("brindlesoak: " + opt + " wants a number");
  return v;
}

Options parseOptions(int argc, char **argv) {
  Options o;
  bool haveBase = false, haveSeeds = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) usage("brindlesoak: " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--sim") o.sim = value();
    else if (a == "--ticks") o.ticks = static_cast<int>(std::min<uint64_t>(number(value(), a), 1000000));
    else if (a == "--jobs") o.jobs = static_cast<int>(std::min<uint64_t>(number(value(), a), 256));
    else if (a == "--out") o.out = value();
    else if (a == "--seeds") {
      o.first = number(value(), a);
      o.count = number(value(), a);
      haveSeeds = true;
    } else if (a == "--seed-list") {
      std::istringstream in(value());
      for (std::string item; std::getline(in, item, ',');) o.list.push_back(number(item.c_str(), a));
      haveSeeds = !o.list.empty();
    } else if (a == "--script") {
      o.script = value();
      haveSeeds = true;
    } else if (a == "--keep") o.keep = true;
    else if (a == "--seconds") o.seconds = static_cast<double>(number(value(), a));
    else if (a == "--base") {
      o.first = number(value(), a);
      haveBase = true;
    } else usage("brindlesoak: unknown argument '" + a + "'");
  }
  if (haveSeeds == (o.seconds > 0)) usage("brindlesoak: give either --seeds or --seconds");
  if (o.ticks < 20) usage("brindlesoak: --ticks must be at least 20");
  if (o.jobs < 1) o.jobs = 1;
  if (o.seconds > 0 && !haveBase) {
    o.first = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000000000ull;
    std::printf("brindlesoak: seeds from %" PRIu64 " on (--base %" PRIu64 " plays them again)\n", o.first, o.first);
  }
  if (o.sim.empty()) o.sim = (fs::read_symlink("/proc/self/exe").parent_path() / "brindlesim").string();
  o.sim = fs::absolute(o.sim).string();
  if (o.out.empty()) o.out = fs::temp_directory_path() / ("brindlesoak-" + std::to_string(getpid()));
  o.out = fs::absolute(o.out);
  fs::create_directories(o.out);
  return o;
}

int run(const Options &o) {
  Totals totals;
  std::atomic<uint64_t> nextSeed{o.first};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
  auto worker = [&] {
    for (;;) {
      if (o.seconds > 0 && std::chrono::steady_clock::now() >= deadline) return;
      const uint64_t n = nextSeed++;
      uint64_t seed = n;
      if (!o.script.empty()) {
        if (n > o.first) return;
      } else if (!o.list.empty()) {
        if (n - o.first >= o.list.size()) return;
        seed = o.list[n - o.first];
      } else if (o.seconds == 0 && seed >= o.first + o.count) {
        return;
      }
      playSeed(o, seed, totals);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < o.jobs; ++i) threads.emplace_back(worker);
  for (std::thread &t : threads) t.join();
  std::printf("brindlesoak: %" PRIu64 " runs, %" PRIu64 " ticks, %" PRIu64 " findings\n", totals.runs, totals.ticks,
              totals.findings);
  for (const auto &[kind, runs] : totals.runsByKind) std::printf("  %s: %" PRIu64 " runs\n", kind.c_str(), runs);
  std::error_code ec;
  if (totals.findings == 0) fs::remove(o.out, ec);  // empty when nothing was kept
  else std::printf("brindlesoak: the failing runs' scripts are in %s\n", o.out.c_str());
  return totals.findings == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(parseOptions(argc, argv));
  } catch (const std::exception &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
