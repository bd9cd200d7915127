#pragma once
// brindlesim --check: what must hold inside the world after every tick of a run, tested on the
// live world list, and the run's outcome (the first broken rule stops the run, with exit
// status 3). A header of its own so that a test can break each rule on a world it builds.
//
// Shot counts: a player's `shotsInFlight` equals its live shots, except that taking another
// weapon sets the count to 0 while the old weapon's shots still fly (and those still give their
// places back when they end), so from a weapon change until the player's last shot is gone the
// count may only be lower. Players out of the game and the phases that freeze
// or rebuild the world (the victory scene drops shots without their removal) are not counted.
// The world list: unforced entities stop growing it past the soft cap; only the forced ones
// (the players' shots, explosions, bonus labels) append beyond it, and they are few and
// short-lived, so twice the soft cap is a bound that only growth without a cap reaches.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/monsters/monsters.h"
#include "game/x_brindlecap/phase.h"

namespace simcheck {

class WorldChecker {
public:
  static constexpr size_t kWorldBound = 2 * brindle::kWorldSoftCap;

  size_t largestWorld = 0;

  // The first rule the world breaks after this tick, or empty.
  std::string check() {
    largestWorld = std::max(largestWorld, brindle::worldSize());
    if (brindle::worldSize() > kWorldBound)
      return "world list has " + std::to_string(brindle::worldSize()) + " slots, more than " +
             std::to_string(kWorldBound);
    const std::string phase = brindle::phases::current();
    if (phase != "StagePlaying" && phase != "Paused" && phase != "EndStage" && phase != "GameOver") return "";
    std::string violation;
    brindle::forEachPlayer([&](brindle::ObjectPlayer &p) {
      if (!violation.empty()) return;
      Shots &s = shots_[static_cast<size_t>(p.number == 2 ? 1 : 0)];
      if (s.player != &p || s.weapon != p.weapon) {
        // A new player starts exact; a weapon change may leave more shots than the count.
        s.lower = s.player == &p;
        s.player = &p;
        s.weapon = p.weapon;
      }
      if (p.IAmKilled) return;
      int live = 0;
      brindle::forEachEntity([&](brindle::BaseMovable &e) {
        const auto *b = dynamic_cast<const brindle::ObjectBullet *>(&e);
        if (b != nullptr && b->owner == &p && b->isPlayerShot() && !b->removeMark) ++live;
      });
      if (live == 0) s.lower = false;
      const bool broken = p.shotsInFlight < 0 || p.shotsInFlight > live || (!s.lower && p.shotsInFlight != live);
      if (broken)
        violation = "player " + std::to_string(p.number) + " counts " + std::to_string(p.shotsInFlight) +
                    " shots in flight but has " + std::to_string(live) + " live shots";
    });
    return violation;
  }

private:
  struct Shots {
    const brindle::ObjectPlayer *player = nullptr;
    int32_t weapon = -1;
    bool lower = false;  // since a weapon change with shots still flying
  };
  std::array<Shots, 2> shots_;
};

// One checked run: the checks after every tick up to the first broken rule.
class CheckedRun {
public:
  static constexpr int kFailedStatus = 3;

  // After tick `tick` has been drawn: false once a rule is broken (then and ever after).
  bool afterTick(uint64_t tick) {
    if (!failure_.empty()) return false;
    const std::string broken = checker_.check();
    if (broken.empty()) return true;
    failure_ = "brindlesim: check failed at tick " + std::to_string(tick) + ": " + broken;
    return false;
  }
  bool failed() const { return !failure_.empty(); }
  // The line for standard error once the run is over after `ticks` ticks.
  std::string report(uint64_t ticks) const {
    if (failed()) return failure_;
    return "brindlesim: checks held over " + std::to_string(ticks) + " ticks (largest world list " +
           std::to_string(checker_.largestWorld) + " slots)";
  }
  // The program's exit status: the game's own while every rule held.
  int status(int gameStatus) const { return failed() ? kFailedStatus : gameStatus; }

private:
  WorldChecker checker_;
  std::string failure_;
};

}  // namespace simcheck
