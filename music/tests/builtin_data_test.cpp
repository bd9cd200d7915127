// The game's own tunes and sound bank, as the build makes them, through the real loaders: the
// seven tunes by name and the 35-entry bank with its console lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/startup/startup.h"
#include "qz/vfs/vfs.h"

using namespace music;  // NOLINT: the module under test

namespace {

// Inserting each line at the front turns the range's newest-first order into oldest first, the
// order the tests compare in. The lock is held for the whole walk and the lines are copied, so the
// result stays valid once it is released.
std::vector<std::string> consoleLines() {
  qz::ConsoleLockGuard lock;
  std::vector<std::string> lines;
  for (auto r = qz::conOutputLines(); !r.empty(); r.popFront()) lines.insert(lines.begin(), r.front().toString());
  return lines;
}

struct BuiltinData : ::testing::Test {
  std::filesystem::path old;
  void SetUp() override {
    qz::startEngine({.shell = false});
    old = std::filesystem::current_path();
    // The loaders look their files up relative to the working directory, so it must point at the
    // built data before a test loads anything; TearDown puts it back.
    std::filesystem::current_path(BRINDLE_DATA_DIR);
  }
  void TearDown() override { std::filesystem::current_path(old); }
};

TEST_F(BuiltinData, SevenTunesLoadByName) {
  loadAllMusic();
  const char *names[] = {"bgm1", "bgm2", "ending", "gameover", "miss", "powerup", "start"};
  std::vector<std::string> want, got;
  // Kept in loading order, since the log lines are compared as an ordered list: a tune missing,
  // extra or out of place fails the test.
  for (const char *n : names) {
    want.push_back(std::string("loading music '") + n + "'...");
    const PSGTune *t = findTune(n);
    ASSERT_NE(t, nullptr) << n;
    EXPECT_GE(t->size(), 1u) << n;
  }
  for (const auto &l : consoleLines())
    if (l.rfind("loading music", 0) == 0) got.push_back(l);
  EXPECT_EQ(got, want);
}

TEST_F(BuiltinData, BankOfThirtyFiveWithItsConsoleLines) {
  loadSounds();
  ASSERT_EQ(soundBankSize(), 35u);
  std::vector<std::string> want, got;
  // The log numbers entries from 1 while soundBankEntry counts from 0, and the figure in
  // parentheses is the size after conversion.
  for (size_t i = 0; i < 35; ++i)
    want.push_back("converted sound #" + std::to_string(i + 1) + " of 35 (" +
                   std::to_string(soundBankEntry(i)->size()) + ")");
  for (const auto &l : consoleLines())
    if (l.rfind("converted sound", 0) == 0) got.push_back(l);
  EXPECT_EQ(got, want);
}

}  // namespace
