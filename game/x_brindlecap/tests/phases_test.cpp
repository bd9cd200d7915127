// The phase machine, the phase commands, the title, the stage phases and the HUD, driven
// through the window callbacks the shell calls, with the game's real data and the recording
// sinks; no window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/musicsink.h"
#include "game/tatlas/png.h"
#include "game/sinks/recording.h"
#include "game/tatlas/tatlas.h"
#include "game/x_brindlecap/game.h"
#include "game/x_brindlecap/hud.h"
#include "game/x_brindlecap/phase.h"
#include "game/x_brindlecap/playloop.h"
#include "game/x_brindlecap/stagephases.h"
#include "game/x_brindlecap/tests/gameharness.h"
#include "game/x_brindlecap/title.h"
#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/tests/contest.h"
#include "qz/vfs/error.h"
#include "qz/vfs/io.h"
#include "qz/vfs/memstream.h"

namespace {

using namespace gametest;

// The cast is unchecked and its result is dereferenced at once, so a phase must be registered as
// "Title" and it must be a PhaseTitle. The tests below use it to reach the title's timers,
// generator and sparkle functions directly.
PhaseTitle &title() { return *static_cast<PhaseTitle *>(phases::find("Title")); }

// ---- The built-in data ----

TEST(BuiltinData, MembersOpenByBareNamesAndANonArchiveIsRefused) {
  EXPECT_GT(qz::VFile("stages.stg").size(), 0);
  static const uint8_t notAnArchive[] = "plain text, no archive";
  try {
    mountArchiveVFile(qz::makeMemoryVFile(std::span<const uint8_t>(notAnArchive), "notes.txt"));
    // Reached only when the mount did not throw; without it a silently accepted archive would pass
    // the test.
    ADD_FAILURE() << "mounted a file that is no archive";
  } catch (const qz::VFSException &e) {
    EXPECT_NE(std::string(e.what()).find("can't open pak file"), std::string::npos) << e.what();
  }
}

// ---- The selector ----

TEST_F(PhaseTest, SameNameAndLaterRequests) {
  // One request can be pending at a time. "GameOver" is stored, "Title" changes nothing, and
  // "Victory" replaces "GameOver", which is therefore never entered: the previous phase is still
  // "Title" after the switch.
  phases::request("GameOver");
  phases::request("Title");  // the current phase: ignored, the pending request stays
  EXPECT_EQ(phases::pending(), "GameOver");
  phases::request("Victory");
  phases::applyPending();
  EXPECT_EQ(phases::current(), "Victory");
  EXPECT_EQ(phases::previous(), "Title");
  EXPECT_FALSE(phases::switchPending());
}

TEST_F(PhaseTest, UnknownPhaseEndsTheProgram) {
  // EXPECT_DEATH runs the block in a child process, so the bad request and the exit leave this
  // process and its pending phase untouched.
  EXPECT_DEATH(
      {
        phases::request("X");
        phases::applyPending();
      },
      "unknown phase: 'X'");
}

// ---- The transition table ----

TEST_F(PhaseTest, Transitions) {
  // `start` sets the scene and `input` is the step under test. The loop below runs no frames of
  // its own, so each case has to run the frames its switch needs.
  struct Case {
    const char *what;
    std::function<void()> start, input;
    const char *expect;
  };
  const auto space = [] { tap(qz::Key::Space); };
  const auto step = [] { frames(1); };
  // The frame counts belong to the cases. When the start tune ends, one frame is enough to reach
  // "GameStart"; two Spaces need two frames, one for "GameStart" and one more for "StagePlaying".
  // The rows that expect the phase to stay run frames too, so that a wrong request would have been
  // applied before the check.
  const Case cases[] = {
      {"title, one Space", [] {}, space, "Title"},
      {"title, two Spaces", [] {}, [&] { space(), space(), frames(2); }, "StagePlaying"},
      {"title, the start tune ends", space, [] { soundRec.finished = 1, frames(1); }, "GameStart"},
      {"stage 2 waits for Space", [] { cheatSetStage = 2, frames(3); }, [] {}, "StartNextStage"},
      {"stage 2 and Space", [] { cheatSetStage = 2, frames(1); }, [&] { space(), step(); }, "StagePlaying"},
      {"F10 on the stage start", [] { cheatSetStage = 3, frames(1); }, [] { tap(qz::Key::F10), frames(1); }, "Title"},
      {"F1 pauses", [] { play(1); }, [] { tap(qz::Key::F1), frames(1); }, "Paused"},
      {"F1 resumes", [] { play(1), tap(qz::Key::F1), frames(1); }, [] { tap(qz::Key::F1), frames(1); },
       "StagePlaying"},
      {"Escape resumes", [] { play(1), tap(qz::Key::F1), frames(1); }, [] { tap(qz::Key::Escape), frames(1); },
       "StagePlaying"},
      {"F10 does nothing on the pause", [] { play(1), tap(qz::Key::F1), frames(1); },
       [] { tap(qz::Key::F10), frames(1); }, "Paused"},
      {"F10 leaves the game", [] { play(1); }, [] { tap(qz::Key::F10), frames(1); }, "Title"},
      {"game_over", [] { play(1); }, [] { qz::concmd("game_over"), runQueue(), frames(1); }, "GameOver"},
      {"game_over on the title", [] {}, [] { qz::concmd("game_over"), runQueue(), frames(1); }, "Title"},
      {"stage_next", [] { play(1); }, [] { qz::concmd("stage_next"), runQueue(), frames(1); }, "StartNextStage"},
      {"exit then its tune ends", [] { play(3); },
       [] { ExitToNextStage = true, frames(2), soundRec.finished = 1, frames(2); }, "StartNextStage"},
      {"exit on stage 8 does nothing", [] { play(8); },
       [] { ExitToNextStage = true, frames(2), soundRec.finished = 1, frames(2); }, "StagePlaying"},
      {"focus lost in play", [] { play(1); }, [] { onFocusChange(false), runQueue(), frames(1); }, "Paused"},
      {"focus lost on the title", [] {}, [] { onFocusChange(false), runQueue(), frames(1); }, "Title"},
      {"focus lost with defocus_pause off", [] { play(1), optPauseOnDefocus = false; },
       [] { onFocusChange(false), runQueue(), frames(1), optPauseOnDefocus = true; }, "StagePlaying"},
      {"focus lost while paused", [] { play(1), tap(qz::Key::F1), frames(1); },
       [] { onFocusChange(false), runQueue(), frames(2); }, "Paused"},
      {"focus gained never resumes", [] { play(1), tap(qz::Key::F1), frames(1); },
       [] { onFocusChange(true), runQueue(), frames(2); }, "Paused"},
      {"pause set on the title is dropped by the game start", [] { paused = true; },
       [&] { space(), space(), frames(4); }, "StagePlaying"},
  };
  // The cases share the program's global state, so each begins from the title with the tune marked
  // as unfinished; a `finished` left at 1 by an earlier row would end the next tune at once.
  for (const Case &c : cases) {
    toTitle();
    soundRec.finished = 0;
    c.start();
    c.input();
    EXPECT_EQ(phases::current(), c.expect) << c.what;
    // Some rows end paused, and the flag would otherwise carry over into the next case.
    paused = false;
  }
}

// Both ends of the stage range hold: "stage_prev" on stage 1 stays on stage 1 and goes on playing,
// and "stage_next" on stage 8 leaves the number at 8.
TEST_F(PhaseTest, StagePrevAndNextClamp) {
  play(1);
  qz::concmd("stage_prev");
  runQueue();
  frames(2);
  EXPECT_EQ(phases::current(), "StagePlaying");
  EXPECT_EQ(stagenum, 1);
  toTitle();
  play(8);
  qz::concmd("stage_next");
  runQueue();
  frames(1);
  EXPECT_EQ(stagenum, 8);
}

TEST_F(PhaseTest, CommandTexts) {
  struct Case {
    const char *command, *output;
  };
  const Case cases[] = {
      {"abort_game 1", "too many args for command 'abort_game'\n"},
      {"abort_game ?", "abort_game -- abort current game and return to title\n"},
      {"game_over ?", "game_over -- run \"game over\" sequence\n"},
      {"stage_next ?", "stage_next -- go to next stage\n"},
      {"stage_prev ?", "stage_prev -- go to previous stage\n"},
      {"game_over", ""},
      {"stage_next", ""},
      {"stage_prev", ""},
  };
  const int stageBefore = stagenum;
  for (const Case &c : cases) EXPECT_EQ(contest::run(c.command), c.output) << c.command;
  // A phase switch takes effect in a frame, so one is run before checking that the three bare
  // commands requested nothing.
  frames(1);
  EXPECT_EQ(phases::current(), "Title");
  EXPECT_EQ(stagenum, stageBefore) << "outside play nothing changes";
}

// ---- Mended faults ----

TEST_F(PhaseTest, StageWarpReentersTheStageStart) {
  cheatSetStage = 3;
  frames(1);
  ASSERT_EQ(phases::current(), "StartNextStage");
  // Forgets the sounds of the first warp, so that the check below hears only what the second warp
  // causes.
  soundRec.reset();
  cheatSetStage = 5;
  frames(1);
  EXPECT_EQ(phases::current(), "StartNextStage");
  EXPECT_EQ(stagenum, 5);
  EXPECT_FALSE(heard(soundMusic("bgm2", true))) << "no stage is set up on the way back in";
  tap(qz::Key::Space);
  frames(1);
  EXPECT_EQ(stagenum, 5);
  // `stageMaps` counts from 0, so stage 5 is entry 4. Only the low seven bits are compared; a
  // difference in the top bit of the live cell does not matter here.
  EXPECT_EQ(liveMap[0] & 0x7F, stageMaps[4][0] & 0x7F);

  // A warp to stage 1 from another stage's start screen goes straight into play without a Space,
  // and the spawn list has to be the one of stage 1, not the one of the stage warped to before.
  toTitle();
  cheatSetStage = 4;
  frames(1);
  cheatSetStage = 1;
  frames(2);
  EXPECT_EQ(phases::current(), "StagePlaying");
  EXPECT_EQ(stagenum, 1);
  EXPECT_EQ(spawnList.size(), stageSpawns[0].size());
}

TEST_F(PhaseTest, SwitchingFramesDrawBlack) {
  tap(qz::Key::Space);
  onKeyEvent(keyEv(qz::Key::Space));
  std::vector<std::vector<DrawCall>> shown;
  // Each redraw is recorded by itself, because the three frames must differ: the two that switch
  // phase show one clear and nothing else, the third shows the stage.
  for (int i = 0; i < 3; ++i) {
    drawRec.reset();
    onRedraw();
    shown.push_back(drawRec.calls);
  }
  EXPECT_EQ(shown[0], std::vector<DrawCall>{drawClear()}) << "the game start";
  EXPECT_EQ(shown[1], std::vector<DrawCall>{drawClear()}) << "stage 1 has no stage-start screen";
  EXPECT_EQ(phases::current(), "StagePlaying");
  EXPECT_GT(shown[2].size(), 200u) << "then the map";
}

TEST_F(PhaseTest, TitleStartsWithoutAudioAfterTheTuneLength) {
  MusicSoundSink silent([] { return false; });
  setSoundSink(&silent);
  // The silent sink has no music to wait for, so the length of the tune in ticks decides when the
  // title ends. After exactly that many frames the title still stands, and two more must leave it.
  // Which phase has come by then is left open, as the game start passes quickly.
  const int64_t ticks = MusicSoundSink::tuneTicks("start");
  ASSERT_GT(ticks, 0);
  tap(qz::Key::Space);
  frames(static_cast<int>(ticks));
  EXPECT_EQ(phases::current(), "Title");
  frames(2);
  EXPECT_NE(phases::current(), "Title");
}

// ---- Title ----

TEST_F(PhaseTest, TenKeySequence) {
  const int32_t seq[] = {qz::Key::Up,   qz::Key::Up,    qz::Key::Down, qz::Key::Down, qz::Key::Left,
                         qz::Key::Right, qz::Key::Left, qz::Key::Right, qz::Key::Ctrl, 'Z'};
  // A broken try: the third Up resets the count.
  for (int32_t k : {qz::Key::Up, qz::Key::Up, qz::Key::Up}) tap(k);
  // The whole sequence follows the broken try directly, so it completes only if that try left the
  // count at 0. A count of 1 would take the first Up here as the second one and then break on the
  // next.
  for (int32_t k : seq) {
    tap(k);
    if (k == qz::Key::Down) tap(qz::Key::F2);  // the sound switch neither counts nor resets
  }
  EXPECT_TRUE(titleCheat);
  EXPECT_TRUE(heard(soundPlay(19, 160, 10)));
  EXPECT_EQ(title().seqIndex, 0u);

  titleCheat = false;
  // The first nine keys are right and only the last is swapped, so nine matches alone must not set
  // the cheat. The flag is cleared first because the run above has set it.
  for (int32_t k : seq) onKeyEvent(keyEv(k == 'Z' ? 'Q' : k));
  EXPECT_FALSE(titleCheat) << "an unbound key breaks the sequence";
}

TEST_F(PhaseTest, TitleTextsAndSwitches) {
  frames(1);
  // Maps each position to the name drawn there. A later draw at the same position replaces the
  // earlier one, so the map holds what ends up on top.
  auto texts = [] {
    std::map<std::pair<int, int>, std::string> at;
    for (const DrawCall &c : drawRec.calls) at[{c.x, c.y}] = c.name;
    return at;
  };
  drawRec.reset();
  onRedraw();
  auto at = texts();
  EXPECT_EQ(drawRec.calls.front(), drawPicture("title_0", 0, 0, kWhite, Blend::Off));
  EXPECT_EQ(at[std::pair(120, 164)], "smb_1") << "the digit fills the first cell";
  const bool soundOn = soundSwitchOn();
  // The title's letters are atlas entries at the character code plus 128: 'N' is 78, so "smb_206",
  // and 'p' is 112, so "smb_240".
  auto glyph = [](char c) { return "smb_" + std::to_string(c + 128); };
  EXPECT_EQ(at[std::pair(192, 164)], glyph(soundOn ? 'N' : 'F'));
  EXPECT_EQ(at[std::pair(80, 190)], glyph('p'));
  tap('1');
  drawRec.reset();
  onRedraw();
  at = texts();
  EXPECT_EQ(at[std::pair(192, 164)], glyph(soundOn ? 'F' : 'N')) << "the switch flipped";
  tap(qz::Key::F2);
  tap(qz::Key::Space);
  EXPECT_TRUE(heard(soundMusic("start", false)));
  drawRec.reset();
  onRedraw();
  // Uses count and not at[], since operator[] would insert the missing position as an empty name.
  EXPECT_EQ(texts().count(std::pair(80, 190)), 0u) << "the texts hide once the start tune plays";
}

TEST_F(PhaseTest, HighlightsBlinkFromTheTitleGenerator) {
  PhaseTitle &t = title();
  t.blinkTimer = {0, 0};
  t.titleRng.seed(5, 5);
  // A copy taken before the update yields the same numbers as the title's own generator, which
  // lets the test predict the wait without advancing the original.
  qz::Pcg32 rng = t.titleRng;
  const qz::Pcg32 gameAct = rndActGen, gamePlace = rndPlaceGen;
  t.updateBlinkTimers();
  // The low six bits give 0 to 63, so a wait lasts 8 to 71 ticks; bits worth 20 make it 28.
  const int wait0 = 8 + static_cast<int>(rng.front() & 63);
  rng.popFront();
  EXPECT_EQ(t.blinkTimer[0], wait0);
  // Run the first timer down to its showing time and check the overlay is drawn only then.
  int shownFrames = 0, waited = 0;
  // A positive timer counts the ticks left to wait and goes down by one per update, so the number
  // of updates must equal the wait drawn above.
  while (t.blinkTimer[0] > 0) {
    t.blinkTimer[1] = 5;  // keep the second one waiting
    t.updateBlinkTimers();
    ++waited;
  }
  EXPECT_EQ(waited, wait0);
  // At the end of the wait the sign turns: a negative timer holds the ticks left to show, between
  // 3 and 6, and climbs back to 0 in the loop below.
  EXPECT_GE(-t.blinkTimer[0], 3);
  EXPECT_LE(-t.blinkTimer[0], 6);
  while (t.blinkTimer[0] < 0) {
    drawRec.reset();
    t.onDraw();
    for (const DrawCall &c : drawRec.calls) shownFrames += c.name == "titleovl_0";
    t.blinkTimer[1] = 5;
    t.updateBlinkTimers();
  }
  EXPECT_GE(shownFrames, 3);
  EXPECT_EQ(rndActGen.state, gameAct.state) << "the title never draws from the game's generators";
  EXPECT_EQ(rndPlaceGen.state, gamePlace.state);
}

TEST_F(PhaseTest, HighlightOverlaysHoldTheTwoRowZeroColours) {
  const qz::VFile fl("title.png");
  std::vector<uint8_t> bytes(static_cast<size_t>(fl.size()));
  qz::rawReadExact(fl, std::span<uint8_t>(bytes));
  const PngPicture pic = decodePng(bytes);
  // The top left pixel stands for the background. On row 0 the first other colour from the left
  // becomes `a` and the first from the right becomes `b`. Zero means "not found yet", which the
  // two ASSERT_NE lines rule out before the colours are used.
  const uint32_t bg = pic.pixels[0];
  uint32_t a = 0, b = 0;
  for (int x = 1; x < pic.width && !a; ++x)
    if (pic.pixels[static_cast<size_t>(x)] != bg) a = pic.pixels[static_cast<size_t>(x)];
  for (int x = pic.width - 1; x >= 1 && !b; --x)
    if (pic.pixels[static_cast<size_t>(x)] != bg) b = pic.pixels[static_cast<size_t>(x)];
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  const AtlasItem *ovl0 = findAtlasItemIndexed("titleovl_", 0);
  const AtlasItem *ovl1 = findAtlasItemIndexed("titleovl_", 1);
  const AtlasItem *base = findAtlasItemIndexed("title_", 0);
  ASSERT_TRUE(ovl0 && ovl1 && base);
  title().eraseSparkles();  // the picture as it was before the sparkles ran
  int counted = 0;
  // Compares pixel by pixel: each overlay is white where the file has its colour and zero
  // elsewhere, while the base picture has both colours replaced by the background. Hence a
  // highlight is visible only while its overlay is drawn.
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const uint32_t p = pic.pixels[static_cast<size_t>(y * pic.width + x)];
      EXPECT_EQ(ovl0->getPixel(x, y), p == a ? kWhite : 0u);
      EXPECT_EQ(ovl1->getPixel(x, y), p == b ? kWhite : 0u);
      EXPECT_EQ(base->getPixel(x, y), (p == a || p == b) ? bg : p);
      counted += p == a;
    }
  EXPECT_GT(counted, 0);
}

TEST_F(PhaseTest, SparklesPaintGreyAndRestore) {
  PhaseTitle &t = title();
  AtlasItem *pic = findAtlasItemIndexed("title_", 0);
  ASSERT_NE(pic, nullptr);
  t.eraseSparkles();
  std::vector<uint32_t> before;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) before.push_back(pic->getPixel(x, y));
  t.sparkDX = {-1, -1};  // moving left: drawn over everything
  // Shape 2 at (10, 10) covers x 10 to 14 on the row y 12, two below the given corner.
  t.plotSparkle(0, 2, 10, 10);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(pic->getPixel(10 + n, 12), kTitleGrey) << n;
  // The picture is 320 wide, so only columns 318 and 319 can take pixels. Anything that wrapped
  // round to another row and was not put back would show up in the comparison of the whole
  // picture.
  t.plotSparkle(1, 0, 318, 10);  // partly outside the picture
  t.eraseSparkles();
  std::vector<uint32_t> after;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) after.push_back(pic->getPixel(x, y));
  EXPECT_EQ(after, before);
}

// ---- HUD ----

TEST_F(PhaseTest, HudPositionsAndDigits) {
  play(3);
  score = 1234567;
  ObjectPlayer *p1 = nthPlayer(1);
  ASSERT_NE(p1, nullptr);
  p1->lives = 12;
  drawRec.reset();
  drawHud();
  // Keyed by x alone, which is enough because each picture is checked to lie on the row y 192.
  std::map<int, std::string> row;
  for (const DrawCall &c : drawRec.calls)
    if (c.kind == DrawCall::Kind::Picture) {
      EXPECT_EQ(c.y, 192);
      EXPECT_EQ(c.blend, Blend::Alpha);
      row[c.x] = c.name;
    }
  EXPECT_EQ(drawRec.calls.front(), drawFill(0, 192, 320, 8, kHudGrey));
  // The digits start at x 56 and are 8 apart, so the seventh lies at 104. The HUD uses the plain
  // character code, without the title's 128: '1' is "smb_49".
  const std::string digits = "1234567";
  for (size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(row[56 + 8 * static_cast<int>(i)], "smb_" + std::to_string(digits[i]));
  EXPECT_EQ(row[8], "smb_83") << "S of SCORE";
  EXPECT_EQ(row[168], "smb_63") << "player 1's icon";
  EXPECT_EQ(row[176], "smb_57") << "more than 9 lives shows 9";
  EXPECT_EQ(row.count(128), 0u) << "no second player";
  EXPECT_EQ(row[296], soundSwitchOn() ? "smb_94" : "smb_95");
  EXPECT_EQ(row[304], musicSwitchOn() ? "smb_93" : "smb_92");
  EXPECT_EQ(row[208], "smb_83") << "S of STAGE";
  EXPECT_EQ(row[256], "smb_51");

  score = 0;
  drawRec.reset();
  drawHud();
  row.clear();
  for (const DrawCall &c : drawRec.calls) row[c.x] = c.name;
  // A score of 0 is padded to six zeros at x 56 to 96. The seventh cell at 104 is used only by
  // longer scores and must stay empty.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(row[56 + 8 * i], "smb_48");
  EXPECT_EQ(row.count(104), 0u);
}

TEST_F(PhaseTest, TextFunctions) {
  struct Case {
    std::function<void()> draw;
    std::vector<DrawCall> expect;
  };
  // Cells are 8 pixels wide on a 320 by 200 screen. "AB" centred starts at (320 - 16) / 2 = 152,
  // and y -10 counts from the bottom, giving 190. Characters that draw nothing still take a cell:
  // twenty of them and an "A" are 168 wide, start at 76 and put the "A" at 76 + 160 = 236. The
  // literal "\xC1" "A" is split because the hex escape would otherwise swallow the A. The time
  // stop shows the last two digits, so 105 reads 05.
  const Case cases[] = {
      {[] { drawText(kCentre, -10, "AB"); },
       {drawPicture("smb_193", 152, 190, kWhite, Blend::Off), drawPicture("smb_194", 160, 190, kWhite, Blend::Off)}},
      {[] { drawText(0, kCentre, "\x01 \xC1" "A"); }, {drawPicture("smb_193", 24, 96, kWhite, Blend::Off)}},
      {[] { drawText(kCentre, 0, std::string(21, '\x01')); }, {}},
      {[] { drawText(kCentre, 0, std::string(20, '\x01') + "A"); }, {drawPicture("smb_193", 236, 0, kWhite, Blend::Off)}},
      {[] { drawStageText(0, 0, "9Z"); },
       {drawPicture("smb_9", 0, 0, kWhite, Blend::Off), drawPicture("smb_218", 8, 0, kWhite, Blend::Off)}},
      {[] { drawDigit(kCentre, kCentre, 7); }, {drawPicture("smb_7", 156, 96, kWhite, Blend::Off)}},
      {[] { drawDigit(0, 0, 10); }, {}},
      {[] { TimeStop = 40, drawTimeStop(), TimeStop = 0; }, {drawPicture("smb_4", 8, 16), drawPicture("smb_0", 16, 16)}},
      {[] { TimeStop = 105, drawTimeStop(), TimeStop = 0; }, {drawPicture("smb_0", 8, 16), drawPicture("smb_5", 16, 16)}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    drawRec.reset();
    cases[i].draw();
    EXPECT_EQ(drawRec.calls, cases[i].expect) << "case " << i;
  }
}

// ---- Play and pause ----

TEST_F(PhaseTest, PlayScrollsEverySecondTickAndStopsInTimeStop) {
  play(1);
  std::vector<int> scroll;
  for (int i = 0; i < 6; ++i) {
    frames(1);
    scroll.push_back(scrollPos);
  }
  // Six readings span five ticks. The difference is 3 only if the first reading falls on a tick
  // that does not scroll: s, s-1, s-1, s-2, s-2, s-3.
  EXPECT_EQ(scroll.front() - scroll.back(), 3);
  TimeStop = 2;
  const int held = scrollPos;
  frames(4);
  EXPECT_EQ(scrollPos, held);
}

// The play step's own rules: the guardian shortcut, the miss jingle across a pause, and the
// last stage's end that waits for the ordinary enemies.
TEST_F(PhaseTest, PlayStepRules) {
  // "todevil" far from the map's end: no more spawns and the screen near the top.
  play(1);
  cheatToDevil = true;
  frames(1);
  EXPECT_FALSE(cheatToDevil);
  EXPECT_EQ(spawnCursor, spawnList.size());
  // 96 is six map rows of 16 pixels; the same tick may already scroll one pixel on, to 95.
  EXPECT_GE(scrollPos, 95);
  EXPECT_LE(scrollPos, 96);
  // Close to the end (top row 6) it only clears the flag.
  toTitle();
  play(1);
  // 111 / 16 is 6, the last pixel of that row, so the jump to 96 must not happen: the position may
  // fall by one scroll step at most.
  scrollPos = 111;
  const uint32_t cursor = spawnCursor;
  cheatToDevil = true;
  frames(1);
  EXPECT_FALSE(cheatToDevil);
  EXPECT_GE(scrollPos, 110);
  EXPECT_LE(spawnCursor, cursor + 1) << "the spawn list goes on";

  // The miss jingle survives a pause and hands back to the stage tune when it ends.
  toTitle();
  play(1);
  soundRec.reset();
  missJingleHook(1);
  missJingleHook(1);
  EXPECT_EQ(soundRec.calls, std::vector<SoundCall>{soundMusic("miss", false)}) << "once while it plays";
  tap(qz::Key::F1);
  frames(1);
  tap(qz::Key::F1);
  frames(2);
  ASSERT_EQ(phases::current(), "StagePlaying");
  soundRec.reset();
  // Makes the sink report the tune as over, which is what hands the music back to the stage.
  soundRec.finished = 1;
  frames(1);
  EXPECT_TRUE(heard(soundMusic("bgm1", true)));
  soundRec.finished = 0;

  // Stage 8 ends only when the guardian is dead, the map is at its end and no ordinary enemy is left.
  toTitle();
  play(8);
  keepOnlyPlayers();
  spawnCursor = static_cast<uint32_t>(spawnList.size());
  spawnMonster(1, 60, 0, 0);
  devilSpawned = devilDead = endOfMap = true;
  scrollPos = 0;
  frames(1);
  EXPECT_EQ(phases::current(), "StagePlaying") << "an enemy is left";
  keepOnlyPlayers();
  // The cursor is put at the end again after the world is emptied, so that no fresh spawn can hold
  // the stage open in the next tick.
  spawnCursor = static_cast<uint32_t>(spawnList.size());
  frames(1);
  EXPECT_EQ(phases::current(), "EndStage");
}

TEST_F(PhaseTest, PauseSoundsAfterItsDelay) {
  play(1);
  tap(qz::Key::F1);
  frames(1);
  ASSERT_EQ(phases::current(), "Paused");
  EXPECT_TRUE(heard(soundKind(SoundCall::Kind::PauseMusic, true)));
  soundRec.reset();
  // The frame that entered the pause does not count: 100 more stay silent, the next one plays the
  // first sound, and the second follows 31 frames later.
  frames(100);
  EXPECT_TRUE(soundRec.calls.empty());
  frames(1);
  EXPECT_EQ(soundRec.calls, std::vector<SoundCall>{soundPlay(34, 160, 1)});
  frames(31);
  EXPECT_EQ(soundRec.calls.back(), soundPlay(35, 160, 1));
  soundRec.reset();
  tap(qz::Key::F1);
  frames(1);
  EXPECT_EQ(phases::current(), "StagePlaying");
  EXPECT_TRUE(heard(soundKind(SoundCall::Kind::PauseMusic, false)));
}

// ---- The stage warp after a game over ----

// The last player out of lives, the game-over screen left with Escape: a warp typed on the
// title starts the stage with a new player 1 (5 lives, 30 after the key sequence) and a score
// of 0, as a new game does. A warp with a living player keeps its score and lives.
TEST_F(PhaseTest, StageWarpAfterAGameOverStartsANewGame) {
  for (bool cheat : {false, true}) {
    SCOPED_TRACE(cheat ? "after the key sequence" : "plain");
    play(1);
    ObjectPlayer *p = nthPlayer(1);
    ASSERT_NE(p, nullptr);
    score = lastScore = 12345;
    // Zero lives together with the dead kind is the state in which the player's next think takes
    // it out of the game, which leads to the game over.
    p->lives = 0;
    p->kind = kind::PlayerDead;
    frames(3);
    ASSERT_EQ(phases::current(), "GameOver");
    tap(qz::Key::Escape);
    frames(1);
    ASSERT_EQ(phases::current(), "Title");
    titleCheat = cheat;
    cheatSetStage = 3;
    frames(1);
    tap(qz::Key::Space);
    frames(5);
    EXPECT_EQ(phases::current(), "StagePlaying");
    EXPECT_EQ(stagenum, 3);
    EXPECT_EQ(countPlayers(), 1);
    // Looked up again, because the pointer from before the game over need not be the player now in
    // the world.
    ObjectPlayer *fresh = nthPlayer(1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IAmKilled);
    EXPECT_EQ(fresh->lives, cheat ? 30 : 5);
    EXPECT_EQ(score, 0);
    toTitle();
  }
  // The flag is global and would give later new games 30 lives.
  titleCheat = false;

  play(1);
  nthPlayer(1)->lives = 3;
  score = lastScore = 4321;
  toTitle();
  cheatSetStage = 3;
  frames(1);
  tap(qz::Key::Space);
  frames(2);
  EXPECT_EQ(phases::current(), "StagePlaying");
  EXPECT_EQ(nthPlayer(1)->lives, 3);
  EXPECT_EQ(score, 4321);
}

// ---- A last life lost as the stage ends ----

// The player whose last life goes is out of the game only at its next think; a stage end, a
// stage change or a warp in between must not carry it into a stage with no lives. With nobody
// left it is GAME OVER (a warp starts a new game); a life owed in time, or another player still
// in the game, plays on, and the player out of lives stays out.
TEST_F(PhaseTest, LastLifeLostAsTheStageEndsIsLost) {
  const auto command = [](const char *text) {
    qz::concmd(text);
    runQueue();
  };
  const auto guardianDead = [] {
    keepOnlyPlayers();
    spawnCursor = static_cast<uint32_t>(spawnList.size());
    devilSpawned = devilDead = endOfMap = true;
    scrollPos = 0;
  };
  const auto tuneEnds = [] { soundRec.finished = 1; };
  // A failed ASSERT inside a lambda returns from the lambda only, so the case goes on to its own
  // checks.
  const auto onNextStage = [] {
    ASSERT_EQ(phases::current(), "StartNextStage");
    tap(qz::Key::Space);
    frames(2);
  };
  struct Case {
    const char *what;
    int stage;
    std::function<void()> sameTick;  // before the tick of the death
    std::function<void()> after;     // between that tick and the next, then on
    const char *expect;
    std::function<void()> check;
  };
  // `sameTick` makes the stage end fall in the very tick of the death, while `after` acts in the
  // gap before the next think. In the "powerup king" case the player drops from 1 life to 0 and
  // gets one back inside that gap, so it enters the next stage with 1.
  const Case cases[] = {
      {"\"powerup exit\"", 3, [&] { command("powerup exit"); }, [&] { tuneEnds(), frames(2); }, "GameOver", {}},
      {"\"stage_next\"", 3, {}, [&] { command("stage_next"), frames(1); }, "GameOver",
       [] { EXPECT_EQ(stagenum, 3); }},
      {"\"stage_prev\"", 3, {}, [&] { command("stage_prev"), frames(1); }, "GameOver",
       [] { EXPECT_EQ(stagenum, 3); }},
      {"the last stage's guardian dies", 8, guardianDead, [] { frames(2); }, "GameOver", {}},
      {"a guardian dies", 3, guardianDead,
       [&] {
         frames(1);
         ASSERT_EQ(phases::current(), "EndStage");
         EXPECT_EQ(nthPlayer(1)->kind, kind::PlayerDead) << "it does not walk out";
         tuneEnds(), frames(3);
       },
       "GameOver", {}},
      {"a warp", 3, {}, [] { cheatSetStage = 5, frames(1), tap(qz::Key::Space), frames(2); }, "StagePlaying",
       [] {
         EXPECT_EQ(stagenum, 5);
         EXPECT_EQ(nthPlayer(1)->lives, 5) << "a new game";
       }},
      {"\"powerup exit\", then \"powerup king\"", 3, [&] { command("powerup exit"); },
       [&] { command("powerup king"), tuneEnds(), frames(2), onNextStage(); }, "StagePlaying",
       [] { EXPECT_EQ(nthPlayer(1)->lives, 1); }},
      {"\"powerup exit\" with another player in the game", 3,
       [&] { ObjectPlayer::create(2), command("powerup exit"); }, [&] { tuneEnds(), frames(2), onNextStage(); },
       "StagePlaying",
       [] {
         EXPECT_EQ(nthPlayer(1)->kind, kind::PlayerDead) << "out of lives, not back in play";
         EXPECT_TRUE(nthPlayer(1)->IAmKilled);
         EXPECT_EQ(nthPlayer(2)->kind, kind::Player);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    toTitle();
    soundRec.finished = 0;
    // The hit has to cost a life here, so god mode must be off.
    cheatGod = false;
    play(c.stage);
    // `sameTick` and `check` may be empty, and calling an empty std::function throws; `after` is
    // called without a test, so each case must give one.
    if (c.sameTick) c.sameTick();
    ObjectPlayer *p = nthPlayer(1);
    ASSERT_NE(p, nullptr);
    p->lives = 1;
    p->kind = kind::PlayerHit;
    // This tick takes the life but does not yet mark the player as killed. The two assertions make
    // sure that `after` really starts inside that gap.
    frames(1);
    ASSERT_EQ(p->lives, 0);
    ASSERT_FALSE(p->IAmKilled) << "out only at its next think";
    c.after();
    EXPECT_EQ(phases::current(), c.expect);
    if (c.check) c.check();
  }
  soundRec.finished = 0;
}

}  // namespace
