// brindlesoak's rules, each broken on purpose: brindlesoak plays a given key script through a
// stand-in for brindlesim that prints a hand-built trace, writes a given standard error and
// exits as told, and must report the broken rule with its tick (and exit with status 1), or
// nothing (status 0) where the rule allows what the trace shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testtools/simtrace.h"

namespace {

namespace fs = std::filesystem;

// A trace, one state line per tick from tick 1, and request lines before the state line of
// their tick.
class Trace {
public:
  // `n` ticks of `phase` with `lives`; the world moves on every tick unless `frozen`.
  Trace &then(const std::string &phase, int n, int lives = 5, bool frozen = false) {
    for (int i = 0; i < n; ++i) {
      const int tick = static_cast<int>(states_.size()) + 1;
      char line[160];
      std::snprintf(line, sizeof line, "tick=%d phase=%s stage=1 scroll=1984 score=0 lives=%d entities=3 hash=%08X",
                    tick, phase.c_str(), lives, frozen ? 0xF00u : static_cast<unsigned>(tick * 2654435761u));
      states_.push_back(line);
    }
    return *this;
  }
  Trace &request(int tick, const std::string &what) {
    before_[tick].push_back("tick=" + std::to_string(tick) + " " + what);
    return *this;
  }
  // Tick `tick`'s state line as given (empty: left out).
  Trace &replace(int tick, const std::string &line) {
    states_.at(static_cast<size_t>(tick - 1)) = line;
    return *this;
  }
  // Any line before tick `tick`'s state line.
  Trace &insert(int tick, const std::string &line) {
    before_[tick].push_back(line);
    return *this;
  }
  int ticks() const { return static_cast<int>(states_.size()); }
  std::string text() const {
    std::string s = "converted sound #1 (from the console)\n";
    for (int t = 1; t <= ticks(); ++t) {
      if (auto it = before_.find(t); it != before_.end())
        for (const std::string &l : it->second) s += l + "\n";
      if (!states_[static_cast<size_t>(t - 1)].empty()) s += states_[static_cast<size_t>(t - 1)] + "\n";
    }
    return s;
  }

private:
  std::vector<std::string> states_;
  std::map<int, std::vector<std::string>> before_;
};

struct Sim {
  std::string err;   // its standard error
  int status = 0;    // its exit status; -1: it kills itself with SIGSEGV
};

using Outcome = simtrace::Result;

class SoakRules : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("soakrules_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // brindlesoak on the key script, with the stand-in printing `trace`; --ticks is `ticks`.
  Outcome soak(const std::string &keys, const Trace &trace, int ticks, const Sim &sim = {}) {
    std::ofstream(dir / "keys") << keys;
    std::ofstream(dir / "trace") << trace.text();
    std::ofstream(dir / "err") << sim.err;
    const fs::path fake = dir / "fakesim";
    std::ofstream(fake) << "#!/bin/sh\ncat '" << (dir / "trace").string() << "'\ncat '" << (dir / "err").string()
                        << "' >&2\n"
                        << (sim.status < 0 ? std::string("kill -s SEGV $$\n") : "exit " + std::to_string(sim.status) + "\n");
    fs::permissions(fake, fs::perms::owner_all);
    const std::string cmd = std::string(BRINDLESOAK_PATH) + " --sim " + fake.string() + " --script " +
                            (dir / "keys").string() + " --ticks " + std::to_string(ticks) + " --out " +
                            (dir / "out").string() + " 2>&1";
    return simtrace::runCommand(cmd);
  }

  // One finding "tick T: what..." (the start of its line), or none when `finding` is empty.
  void expectFinding(const Outcome &o, const std::string &finding, const std::string &what) {
    if (finding.empty()) {
      EXPECT_EQ(o.status, 0) << what << "\n" << o.out;
      EXPECT_NE(o.out.find("brindlesoak: 1 runs, "), std::string::npos) << what << "\n" << o.out;
      EXPECT_NE(o.out.find(" 0 findings"), std::string::npos) << what << "\n" << o.out;
      return;
    }
    EXPECT_EQ(o.status, 1) << what << "\n" << o.out;
    EXPECT_NE(o.out.find("\n  tick " + finding), std::string::npos) << what << ": wanted 'tick " << finding << "'\n"
                                                                   << o.out;
    EXPECT_NE(o.out.find("  replay: "), std::string::npos) << what << "\n" << o.out;
  }
};

Trace title(int n) { return Trace().then("Title", n); }

// How brindlesim ended: its status, a signal, a sanitizer's report (which need not change the
// status), its own --check.
TEST_F(SoakRules, HowTheRunEnded) {
  struct Case {
    const char *what;
    Sim sim;
    int traced;  // ticks in the trace, of 30
    const char *finding;
  };
  const Case cases[] = {
      {"clean", {"", 0}, 30, ""},
      {"exit status", {"brindlesim: can't open script 'x'\n", 1}, 30, "0: exit status 1:\n    brindlesim: can't open script 'x'"},
      {"signal", {"", -1}, 30, "0: killed by signal 11:"},
      {"AddressSanitizer", {"==1==ERROR: AddressSanitizer: heap-use-after-free\n", 1}, 30, "0: sanitizer report:"},
      {"LeakSanitizer", {"==1==ERROR: LeakSanitizer: detected memory leaks\n", 23}, 30, "0: sanitizer report:"},
      {"UBSan, status 0", {"a.cpp:3:5: runtime error: signed integer overflow\n", 0}, 30, "0: sanitizer report:"},
      {"UBSan by name", {"SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior\n", 0}, 30, "0: sanitizer report:"},
      {"--check", {"brindlesim: check failed at tick 12: world list has 101 slots, more than 100\n", 3}, 12,
       "12: world list has 101 slots, more than 100"},
      {"status 3 without its line", {"something else\n", 3}, 12, "0: exit status 3:\n    something else"},
  };
  for (const Case &c : cases) expectFinding(soak("", title(c.traced), 30, c.sim), c.finding, c.what);
}

// Every trace line whole, the state lines counting the ticks, the requests among their tick.
TEST_F(SoakRules, WholeTraceLines) {
  struct Case {
    const char *what;
    const char *line;   // in place of tick 10's state line
    const char *finding;
  };
  const std::string ok = "tick=10 phase=Title stage=1 scroll=1984 score=0 lives=5 entities=3 hash=0BADF00D";
  const Case cases[] = {
      {"whole", ok.c_str(), ""},
      {"torn into the next", "tick=10 phase=Title stage=1 sctick=11 phase=Title",
       "10: trace line does not parse (field scroll missing or out of place)"},
      {"field missing", "tick=10 phase=Title stage=1 scroll=1984 score=0 entities=3 hash=0BADF00D",
       "10: trace line does not parse (field lives missing or out of place)"},
      {"short hash", "tick=10 phase=Title stage=1 scroll=1984 score=0 lives=5 entities=3 hash=0BADF00",
       "10: trace line does not parse (bad value of hash)"},
      {"bad number", "tick=10 phase=Title stage=1 scroll=x984 score=0 lives=5 entities=3 hash=0BADF00D",
       "10: trace line does not parse (bad value of scroll)"},
      {"text after the hash", "tick=10 phase=Title stage=1 scroll=1984 score=0 lives=5 entities=3 hash=0BADF00D x",
       "10: trace line does not parse (text after the hash)"},
      {"bad tick", "tick=1O phase=Title stage=1 scroll=1984 score=0 lives=5 entities=3 hash=0BADF00D",
       "10: trace line does not parse (bad tick number)"},
      {"not at the start", "xtick=10 phase=Title stage=1 scroll=1984 score=0 lives=5 entities=3 hash=0BADF00D",
       "10: trace line does not parse (line does not start with tick=)"},
      {"tick left out", "", "11: state line of tick 11 after tick 9"},
  };
  for (const Case &c : cases) expectFinding(soak("", title(30).replace(10, c.line), 30), c.finding, c.what);

  const struct {
    const char *what, *line, *finding;
  } requests[] = {
      {"sound", "tick=10 sound=3", ""},
      {"tune", "tick=10 music=bgm1", ""},
      {"text after a request", "tick=10 sound=3 x", "10: trace line does not parse (text after the request)"},
      {"neither", "tick=10 lives=3", "10: trace line does not parse (neither a state line nor a request line)"},
      {"another tick's request", "tick=11 sound=3", "11: request line of tick 11 among tick 10"},
  };
  for (const auto &r : requests) expectFinding(soak("", title(30).insert(10, r.line), 30), r.finding, r.what);
}

// A run ends early only when Escape quit the game on the title.
TEST_F(SoakRules, EarlyEnd) {
  expectFinding(soak("", title(25), 30), "25: run ended early", "no Escape");
  expectFinding(soak("24 down Escape\n25 up Escape\n", title(25), 30), "", "Escape on the title");
  expectFinding(soak("24 down Escape\n", Trace().then("Title", 20).then("StagePlaying", 5), 30), "25: run ended early",
                "Escape, but not on the title");
}

// The keys that end a screen end it within two ticks.
TEST_F(SoakRules, KeysThatEndAScreen) {
  struct Case {
    const char *screen, *key;
    int leaves;  // the tick the screen is left, counted from the key's tick
    const char *finding;
  };
  const Case cases[] = {
      {"StartNextStage", "Space", 2, ""},
      {"StartNextStage", "Space", 3, "22: StartNextStage still current 2 ticks after the key that ends it"},
      {"Paused", "F1", 0, ""},
      {"Paused", "Escape", 3, "22: Paused still current 2 ticks after the key that ends it"},
      {"GameOver", "Escape", 3, "22: GameOver still current 2 ticks after the key that ends it"},
      {"GameOver", "Space", 1, ""},
      {"Victory", "Space", 3, "22: Victory still current 2 ticks after the key that ends it"},
      // Keys that do not end the screen.
      {"StartNextStage", "F1", 3, ""},
      {"Paused", "Space", 3, ""},
  };
  for (const Case &c : cases) {
    const std::string keys = std::string("20 down ") + c.key + "\n21 up " + c.key + "\n";
    // Play, then the screen from tick 10 until the key's tick 20 plus `leaves`, then the title.
    const Trace t = Trace().then("StagePlaying", 9).then(c.screen, 10 + c.leaves).then("Title", 30 - 19 - c.leaves);
    expectFinding(soak(keys, t, 30), c.finding, std::string(c.screen) + " " + c.key + " +" + std::to_string(c.leaves));
  }
  // A second press within the two ticks, or a stage warp, may bring the screen back.
  const Trace again = Trace().then("StagePlaying", 9).then("Paused", 13).then("StagePlaying", 8);
  expectFinding(soak("20 down F1\n21 down F1\n", again, 30), "", "pressed again");
  const Trace stays = Trace().then("StagePlaying", 9).then("Paused", 21);
  expectFinding(soak("20 down F1\n21 con stage 3\n", stays, 30), "", "a stage warp");
}

// The end of a stage ends by itself within 400 ticks.
TEST_F(SoakRules, EndStageBound) {
  for (const int n : {400, 401}) {
    const Trace t = Trace().then("StagePlaying", 10).then("EndStage", n).then("StartNextStage", 430 - 10 - n);
    expectFinding(soak("", t, 430), n == 400 ? "" : "411: EndStage for more than 400 ticks", std::to_string(n));
  }
}

// No GAME OVER within 5 ticks of a stage's start, unless a console command asked for it.
TEST_F(SoakRules, NoGameOverAtAStageStart) {
  struct Case {
    const char *what;
    int after;  // ticks of play between the stage start and GAME OVER
    const char *keys;
    const char *finding;
  };
  const Case cases[] = {
      {"five ticks", 5, "", "16: GAME OVER 5 ticks after stage 1 started"},
      {"six ticks", 6, "", ""},
      {"at once, from the stage start", 0, "", "11: GAME OVER 0 ticks after stage 1 started"},
      {"asked for", 3, "13 con game_over\n", ""},
  };
  for (const Case &c : cases) {
    const Trace t = Trace().then("Title", 5).then("StartNextStage", 5).then("StagePlaying", c.after).then("GameOver", 30 - 10 - c.after);
    expectFinding(soak(c.keys, t, 30), c.finding, c.what);
  }
}

// Three deaths less than 40 ticks apart: a player that dies again at every respawn.
TEST_F(SoakRules, NoDeathAtEveryRespawn) {
  for (const int gap : {40, 41}) {
    Trace t;
    t.then("StagePlaying", 20, 5).then("StagePlaying", gap, 4).then("StagePlaying", gap, 3).then("StagePlaying", 200 - 20 - 2 * gap, 2);
    const std::string finding = "101: player 1 died at ticks 21, 61 and 101: again at every respawn";
    expectFinding(soak("", t, 200), gap == 40 ? finding : "", "gap " + std::to_string(gap));
  }
  // A pause between the deaths keeps them together; leaving play forgets them.
  Trace paused;
  paused.then("StagePlaying", 20, 5).then("StagePlaying", 20, 4).then("Paused", 5, 4).then("StagePlaying", 15, 4)
      .then("StagePlaying", 40, 3).then("StagePlaying", 100, 2);
  expectFinding(soak("", paused, 200), "101: player 1 died at ticks 21, 61 and 101: again at every respawn", "paused");
  Trace left;
  left.then("StagePlaying", 20, 5).then("StagePlaying", 20, 4).then("StartNextStage", 5, 4).then("StagePlaying", 15, 4)
      .then("StagePlaying", 40, 3).then("StagePlaying", 100, 2);
  expectFinding(soak("", left, 200), "", "a stage start between");
}

// Every extra-life sound (13) brings its life within two ticks in which the world moves.
TEST_F(SoakRules, EveryAnnouncedLifeArrives) {
  struct Case {
    const char *what;
    int before, after;  // lives up to the sound's tick 20, and after it
    int sounds;
    int frozenTo;  // the world stands still from tick 19 to this one (0: it moves)
    const char *finding;
  };
  const Case cases[] = {
      {"arrives", 5, 6, 1, 0, ""},
      {"missing", 5, 5, 1, 0, "21: 1 extra life announced at tick 20 but lives went 5 -> 5"},
      {"two announced, one came", 5, 6, 2, 0, "21: 2 extra life announced at tick 20 but lives went 5 -> 6"},
      {"no more than nine", 9, 9, 1, 0, ""},
      {"owed while the world stands still", 5, 5, 1, 29, "31: 1 extra life announced at tick 20 but lives went 5 -> 5"},
      {"comes once the world moves", 5, 6, 1, 29, ""},
  };
  for (const Case &c : cases) {
    Trace t;
    for (int tick = 1; tick <= 40; ++tick)
      t.then("StagePlaying", 1, tick <= 20 ? c.before : c.after, tick >= 19 && tick <= c.frozenTo);
    for (int i = 0; i < c.sounds; ++i) t.request(20, "sound=13");
    expectFinding(soak("", t, 40), c.finding, c.what);
  }
}

}  // namespace
