// The title screen's rules on its own, without the rest of the program: what breaks the
// ten-key sequence, and where the two sparkles put their five pixels in each frame of their
// eight-frame cycle.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/keyactions/keyactions.h"
#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/recording.h"
#include "game/tatlas/tatlas.h"
#include "game/x_brindlecap/title.h"

namespace {

using namespace brindle;

class TitleRules : public ::testing::Test {
protected:
  void SetUp() override {
    initKeyBindings();
    resetKeys();
    titleCheat = false;
    setSoundSink(&soundRec);
  }
  void TearDown() override {
    setSoundSink(nullptr);
    titleCheat = false;
  }
  void press(int32_t code) {
    qz::KeyEvent ev;
    ev.key = code;
    ev.pressed = true;
    title.onKey(ev);
    ev.pressed = false;
    title.onKey(ev);
  }
  int cheatSounds() const {
    int n = 0;
    for (const SoundCall &c : soundRec.calls) n += c.kind == SoundCall::Kind::Sound && c.index == 19;
    return n;
  }
  RecordingSoundSink soundRec;
  PhaseTitle title;
};

const std::vector<int32_t> kSequence = {qz::Key::Up,   qz::Key::Up,    qz::Key::Down, qz::Key::Down, qz::Key::Left,
                                        qz::Key::Right, qz::Key::Left, qz::Key::Right, qz::Key::Ctrl, 'Z'};

// A bound key of another action than the one wanted at each place of the sequence.
int32_t wrongKeyFor(size_t place) {
  switch (kSequence[place]) {
  case qz::Key::Up: return qz::Key::Down;
  case qz::Key::Down: return qz::Key::Up;
  case qz::Key::Left: return qz::Key::Right;
  case qz::Key::Right: return qz::Key::Left;
  default: return qz::Key::Left;  // for fire
  }
}

TEST_F(TitleRules, AWrongKeyBreaksTheSequence) {
  struct Case {
    std::string name;
    std::vector<int32_t> keys;
    bool cheat;
  };
  std::vector<Case> cases = {{"the sequence", kSequence, true}};
  for (size_t place = 0; place < kSequence.size(); ++place) {
    // The wrong key, then the rest of the sequence from where it broke in; before the first
    // key that is the whole sequence.
    std::vector<int32_t> keys(kSequence.begin(), kSequence.begin() + static_cast<long>(place));
    keys.push_back(wrongKeyFor(place));
    keys.insert(keys.end(), kSequence.begin() + static_cast<long>(place), kSequence.end());
    cases.push_back({"a wrong key before place " + std::to_string(place), keys, place == 0});
    if (place == 0) continue;
    // After a broken try the whole sequence still works.
    std::vector<int32_t> again = keys;
    again.insert(again.end(), kSequence.begin(), kSequence.end());
    cases.push_back({"the sequence after a wrong key at place " + std::to_string(place), again, true});
  }
  // The key that breaks the sequence does not count as its first key: four Ups do not leave
  // two matched.
  cases.push_back({"four Ups, then the rest", {qz::Key::Up, qz::Key::Up, qz::Key::Up, qz::Key::Up, qz::Key::Down,
                                               qz::Key::Down, qz::Key::Left, qz::Key::Right, qz::Key::Left,
                                               qz::Key::Right, qz::Key::Ctrl, 'Z'},
                   false});
  cases.push_back({"an unbound key in the middle", {qz::Key::Up, qz::Key::Up, qz::Key::Down, 'Q', qz::Key::Down,
                                                    qz::Key::Left, qz::Key::Right, qz::Key::Left, qz::Key::Right,
                                                    qz::Key::Ctrl, 'Z'},
                   false});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    titleCheat = false;
    soundRec.reset();
    title.onEnter();
    for (int32_t k : c.keys) press(k);
    EXPECT_EQ(titleCheat, c.cheat);
    EXPECT_EQ(cheatSounds(), c.cheat ? 1 : 0);
  }
}

// ---------------------------------------------------------------- sparkles

constexpr uint32_t kBackground = 0xFF302010u;

class Sparkles : public ::testing::Test {
protected:
  void SetUp() override {
    detail::atlasResetForTests();
    const std::vector<uint32_t> plain(320u * 200u, kBackground);
    addAtlasImageIndexed("title_", 0, plain, 320, 200);
    picture = findAtlasItemIndexed("title_", 0);
    ASSERT_NE(picture, nullptr);
    title.bgColour = kBackground;
  }
  void TearDown() override { detail::atlasResetForTests(); }
  std::set<std::pair<int, int>> greyPixels() const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (picture->getPixel(x, y) == kTitleGrey) out.insert({x, y});
    return out;
  }
  PhaseTitle title;
  AtlasItem *picture = nullptr;
};

// The tick's number picks the frame from an eight-frame cycle that runs 0 to 4 and back
// through 3, 2 and 1; each frame puts five pixels at these offsets from the sparkle.
TEST_F(Sparkles, FramesFiveToSevenRepeatThreeTwoAndOne) {
  using Offsets = std::vector<std::pair<int, int>>;
  const Offsets f0 = {{1, 0}, {1, 1}, {2, 2}, {3, 0}, {3, 1}};
  const Offsets f1 = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}};
  const Offsets f2 = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}};
  const Offsets f3 = {{0, 3}, {1, 3}, {2, 2}, {3, 3}, {4, 3}};
  const Offsets f4 = {{1, 3}, {1, 4}, {2, 2}, {3, 3}, {3, 4}};
  struct Case {
    int tick;
    Offsets offsets;
  };
  const Case cases[] = {{8, f0},  {1, f1},  {2, f2},  {3, f3},  {4, f4},  {5, f3},  {6, f2},  {7, f1},
                        {16, f0}, {21, f3}, {30, f2}, {39, f1}, {44, f4}, {45, f3}, {54, f2}, {63, f1}};
  // Sparkle 0 at (100, 50), sparkle 1 at (200, 120), both still.
  const std::pair<int, int> at[2] = {{100, 50}, {200, 120}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "tick " << c.tick);
    title.eraseSparkles();
    ASSERT_TRUE(greyPixels().empty());
    for (int i = 0; i < 2; ++i) {
      title.sparkX[static_cast<size_t>(i)] = at[i].first * 16;
      title.sparkY[static_cast<size_t>(i)] = at[i].second * 16;
      title.sparkDX[static_cast<size_t>(i)] = 0;
      title.sparkDY[static_cast<size_t>(i)] = 0;
    }
    tickCounter = c.tick;
    title.animateSparkles();
    std::set<std::pair<int, int>> expected;
    for (const auto &[sx, sy] : at)
      for (const auto &[dx, dy] : c.offsets) expected.insert({sx + dx, sy + dy});
    EXPECT_EQ(greyPixels(), expected);
  }
  title.eraseSparkles();
  EXPECT_TRUE(greyPixels().empty()) << "erasing restores the background";
}

}  // namespace
