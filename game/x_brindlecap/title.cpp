/*
 * Prepares the title picture, animates it step by step and hands over to a new game. setup splits
 * the picture into a base and two white overlays kept in the atlas. Afterwards onStep runs the
 * blink timers and writes the sparkles straight into the pixels of the base picture, and onDraw
 * lays the lit overlays over it. Each step undoes the sparkle pixels of the step before, so the
 * saved pixels and the atlas picture must stay in agreement. Space leads to the GameStart phase,
 * which clears the game state and requests the next stage.
 */
#include "game/x_brindlecap/title.h"

#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/draw.h"
#include "game/tatlas/png.h"
#include "game/sinks/sound.h"
#include "game/tatlas/tatlas.h"
#include "game/x_brindlecap/hud.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/common/fatal.h"
#include "qz/prng/seeder.h"
#include "qz/vfs/vfile.h"

namespace brindle {

namespace {

constexpr int64_t kTitleFileMax = 33554432;
constexpr int kScreenW = 320, kScreenH = 200;

// Pixel offsets of the five sparkle pixels, frames 0 to 4; frames 5 to 7 run 3, 2, 1 again.
constexpr int kSparkleFrames[5][5][2] = {
    {{1, 0}, {1, 1}, {2, 2}, {3, 0}, {3, 1}},
    {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}},
    {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}},
    {{0, 3}, {1, 3}, {2, 2}, {3, 3}, {4, 3}},
    {{1, 3}, {1, 4}, {2, 2}, {3, 3}, {3, 4}},
};

std::vector<uint8_t> readWholeFile(const qz::VFile &fl) {
  const int64_t size = fl.size();
  // The limit of 32 MiB is checked before the buffer is allocated, so an oversized file never gets
  // that far.
  QZ_ASSERT(size <= kTitleFileMax, "title image too big");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  qz::rawReadExact(fl, std::span<uint8_t>(bytes));
  return bytes;
}

// The picture split into its highlight overlays (white where the picture has that colour)
// and the picture with both highlight colours painted over with the background.
void addTitlePictures(const PngPicture &pic, uint32_t bg, uint32_t a, uint32_t b) {
  const size_t n = pic.pixels.size();
  std::vector<uint32_t> ovlA(n, 0), ovlB(n, 0), base(pic.pixels);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = pic.pixels[i];
    // Two separate tests: when a and b are the same colour, the pixel belongs to both overlays.
    if (p == a) ovlA[i] = kWhite;
    if (p == b) ovlB[i] = kWhite;
    if (p == a || p == b) base[i] = bg;
  }
  addAtlasImageIndexed("titleovl_", 0, ovlA, pic.width, pic.height);
  addAtlasImageIndexed("titleovl_", 1, ovlB, pic.width, pic.height);
  addAtlasImageIndexed("title_", 0, base, pic.width, pic.height);
}

}  // namespace

// The result can be null, so the sparkle code tests it before touching pixels.
AtlasItem *PhaseTitle::picture() const { return findAtlasItemIndexed("title_", 0); }

void PhaseTitle::setup() {
  PngPicture pic;
  {
    const qz::VFile fl("title.png");
    pic = decodePng(readWholeFile(fl));
  }
  // The top left pixel defines the background. The rest of the top row supplies the highlights: a
  // is the first other colour from the left, b the first from the right. Black, red, black, blue,
  // black gives red and blue.
  bgColour = pic.pixels.empty() ? 0 : pic.pixels[0];
  uint32_t a = 0, b = 0;
  for (int x = 1; x < pic.width; ++x)
    if (pic.pixels[static_cast<size_t>(x)] != bgColour) {
      a = pic.pixels[static_cast<size_t>(x)];
      break;
    }
  for (int x = pic.width - 1; x >= 1; --x)
    if (pic.pixels[static_cast<size_t>(x)] != bgColour) {
      b = pic.pixels[static_cast<size_t>(x)];
      break;
    }
  addTitlePictures(pic, bgColour, a, b);
  // The base picture is fresh, so pixels saved from an earlier one must not be written back into
  // it.
  savedPixels.fill(SavedPixel{});
  sparkX = {2560, 1600};
  sparkY = {640, 800};
  sparkDX = {44, 14};
  sparkDY = {3, -3};
  titleRng.seed(qz::getSeed64(), 42);
}

void PhaseTitle::onEnter() {
  startRequested = false;
  stopTune();
  stopEffect();
  seqIndex = 0;
  resetKeys();
  tickCounter = 1;
}

void PhaseTitle::onKey(const qz::KeyEvent &ev) {
  if (!ev.pressed) return;
  switch (ev.key) {
    case qz::Key::Escape: qz::concmd("quit"); return;
    case qz::Key::Space:
      if (startRequested) {
        stopTune();
        stopEffect();
        phases::request("GameStart");
      } else {
        startRequested = true;
        playTune("start", false);
      }
      return;
    case '1':
    case qz::Key::F2: qz::concmd("snd_sound toggle"); return;
    case '2':
    case qz::Key::F3: qz::concmd("snd_music toggle"); return;
    default: break;
  }
  ActionKey action{};
  // A wrong action drops the progress to 0 and does not count as a new first key: after Up, Up, a
  // third Up leaves seqIndex at 0, not 1. Space, Escape and the switch keys return earlier and
  // keep the progress.
  if (keyEvent(ev, &action) && action == titleSequence[seqIndex]) {
    if (++seqIndex == titleSequence.size()) {
      titleCheat = true;
      Sound(19, 160);
      seqIndex = 0;
    }
  } else {
    seqIndex = 0;
  }
}

void PhaseTitle::onStep() {
  keyFrameEnd();
  updateBlinkTimers();
  animateSparkles();
  if (startRequested && tuneEnds() > 0) phases::request("GameStart");
  ++tickCounter;
}

// A positive timer counts down the dark wait, 8 to 71 steps; a negative one counts up through the
// lit time, 3 to 6 steps, during which onDraw shows the overlay. A timer at 1 drops to 0 and
// becomes, say, -5; five steps later it is 0 again, and the next step picks a new wait.
void PhaseTitle::updateBlinkTimers() {
  for (int &t : blinkTimer) {
    if (t == 0) {
      t = 8 + static_cast<int>(titleRng.front() & 63u);
      titleRng.popFront();
    } else if (t > 0) {
      if (--t == 0) {
        t = -3 - static_cast<int>(titleRng.front() & 3u);
        titleRng.popFront();
      }
    } else {
      ++t;
    }
  }
}

void PhaseTitle::animateSparkles() {
  AtlasItem *item = picture();
  if (!item) return;
  eraseSparkles();
  for (int i = 0; i < 2; ++i) {
    // Positions are in sixteenths of a pixel: a sparkX of 2560 is column 160.
    plotSparkle(i, tickCounter & 7, sparkX[i] >> 4, sparkY[i] >> 4);
    sparkX[i] += sparkDX[i];
    sparkY[i] += sparkDY[i];
    const uint32_t r = titleRng.front();
    titleRng.popFront();
    // The vertical speed flips outside 480 to 1280, which is rows 30 to 80, and now and then at
    // random.
    if (r % 100 == 1 || sparkY[i] > 1280 || sparkY[i] < 480) sparkDY[i] = -sparkDY[i];
    // The speed changes by 1 each step towards x 2512, column 157, so the sparkle swings from side
    // to side around it.
    if (sparkX[i] < 2512) ++sparkDX[i];
    else --sparkDX[i];
  }
  if (DrawSink *sink = drawSink()) sink->pictureChanged(*item);
}

void PhaseTitle::eraseSparkles() {
  AtlasItem *item = picture();
  // Last plotted goes first. Where two sparkles overlap, the later slot may have saved the grey of
  // the earlier one; going backwards, the earlier slot writes the true colour last.
  for (int slot = 9; slot >= 0; --slot) {
    SavedPixel &s = savedPixels[static_cast<size_t>(slot)];
    if (item) item->putPixel(s.x, s.y, s.colour);
    s = SavedPixel{};
  }
}

void PhaseTitle::plotSparkle(int i, int frame, int x, int y) {
  const int row = frame <= 4 ? frame : 8 - frame;
  for (int n = 0; n < 5; ++n) plotPixel(i, n, x + kSparkleFrames[row][n][0], y + kSparkleFrames[row][n][1]);
}

void PhaseTitle::plotPixel(int i, int n, int x, int y) {
  if (x < 0 || x >= kScreenW || y < 0 || y >= kScreenH) return;
  AtlasItem *item = picture();
  if (!item) return;
  SavedPixel &slot = savedPixels[static_cast<size_t>(i * 5 + n)];
  const uint32_t old = item->getPixel(x, y);
  // A sparkle moving right passes behind everything that is not background, and one moving left
  // passes in front, so it seems to circle the picture.
  if (old != bgColour && sparkDX[i] >= 0) {
    slot = SavedPixel{};
    return;
  }
  item->putPixel(x, y, kTitleGrey);
  slot = SavedPixel{x, y, old};
}

void PhaseTitle::onDraw() {
  drawSpriteOpaque("title_", 0, 0, 0);
  if (!startRequested) {
    // The two leading blanks leave room for the digit. Nine characters of 8 pixels end at 120 + 72
    // = 192, where the N or FF continues the word.
    drawText(120, 164, "  SOUND O");
    drawDigit(120, 164, 1);
    drawText(192, 164, soundSwitchOn() ? "N" : "FF");
    drawText(120, 174, "  MUSIC O");
    drawDigit(120, 174, 2);
    drawText(192, 174, musicSwitchOn() ? "N" : "FF");
    drawText(kCentre, -10, "press SPACE to start");
  }
  for (int i = 0; i < 2; ++i)
    if (blinkTimer[static_cast<size_t>(i)] < 0) drawSprite("titleovl_", i, 0, 0);
}

void resetGame() {
  stagenum = 0;
  paused = false;
  tickCounter = 1;
  spawnCountdown = 0;
  TimeStop = 0;
  endOfMap = false;
  score = 0;
  lastScore = 0;
  ExitToNextStage = false;
  devilSpawned = false;
  devilDead = false;
  quake = 0;
  clearEntities();
}

void PhaseGameStart::onEnter() {
  // The reset precedes the request, so the stage start finds the cleared state.
  resetGame();
  phases::request("StartNextStage");
}

void PhaseGameStart::onDraw() {
  if (DrawSink *sink = drawSink()) sink->clear();
}

}  // namespace brindle
