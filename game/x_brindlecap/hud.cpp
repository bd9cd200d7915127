/*
 * Draws text, numbers and the status bar glyph by glyph through the current draw sink. Two
 * low-level paths feed the rest: HUD text sends each byte straight out as a glyph number on one
 * fixed row, while screen text first resolves centred and bottom-relative positions. Nothing is
 * cached, so score, lives, timers and switches are read again at each draw.
 */
#include "game/x_brindlecap/hud.h"

#include <cstdio>
#include <string>

#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/draw.h"
#include "qz/cmdcon/cmdcon.h"

namespace brindle {

namespace {

constexpr int kHudY = 192;
constexpr int kGlyph = 8;

// Two digit glyphs of n mod 100, blended.
void drawTwoDigits(int x, int y, uint32_t n) {
  // Keeps both digits in 0 to 9: 107 is shown as 07.
  n %= 100;
  drawSprite("smb_", static_cast<int>(n / 10), x, y);
  drawSprite("smb_", static_cast<int>(n % 10), x + kGlyph, y);
}

// Centres by cell count: 19 characters take 152 pixels and start at (320 - 152) / 2 = 84.
int screenX(int x, size_t length) {
  return x == kCentre ? (320 - kGlyph * static_cast<int>(length)) / 2 : x;
}

int screenY(int y) {
  // Tested before the sign, because the centre marker is itself negative and would otherwise
  // become -466.
  if (y == kCentre) return 96;
  return y < 0 ? y + 200 : y;
}

void drawScreenText(int x, int y, std::string_view text, bool digitGlyphs) {
  x = screenX(x, text.size());
  y = screenY(y);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (digitGlyphs && c >= '0' && c <= '9') drawSpriteOpaque("smb_", c - '0', x, y);
    else if (c >= 0x21 && c <= 0x7F) drawSpriteOpaque("smb_", c + 128, x, y);
    x += kGlyph;
  }
}

bool switchOn(std::string_view name) {
  // The lock covers both the lookup and the read; an unregistered variable counts as off.
  qz::ConsoleLockGuard lock;
  qz::ConVarBase *v = qz::conFindVar(name);
  return v && v->intVal() != 0;
}

}  // namespace

bool soundSwitchOn() { return switchOn("snd_sound"); }
bool musicSwitchOn() { return switchOn("snd_music"); }

void drawHudText(int x, std::string_view text) {
  for (char ch : text) {
    // Without the cast, bytes above 127 would give negative glyph numbers where char is signed.
    drawSprite("smb_", static_cast<unsigned char>(ch), x, kHudY);
    x += kGlyph;
  }
}

void drawHudNumber(int x, uint32_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u", n);
  drawHudText(x, buf);
}

void drawPlayerLives(const ObjectPlayer &player, int p) {
  const char icon = static_cast<char>('>' + p);
  drawHudText(208 - 40 * p, std::string_view(&icon, 1));
  // Capped at 9 so the count stays one cell wide.
  drawHudNumber(216 - 40 * p, player.lives > 9 ? 9u : player.lives);
}

void drawLives() {
  forEachPlayerIndexed([](ObjectPlayer &player, int p) { drawPlayerLives(player, p); });
}

void drawHud() {
  if (DrawSink *sink = drawSink()) sink->fillRect(0, kHudY, 320, 8, kHudGrey);
  drawHudText(8, "SCORE");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06u", static_cast<uint32_t>(score));
  drawHudText(56, buf);
  drawLives();
  drawHudText(296, std::string(1, static_cast<char>(soundSwitchOn() ? 94 : 95)));
  drawHudText(304, std::string(1, static_cast<char>(musicSwitchOn() ? 93 : 92)));
  drawHudText(208, "STAGE ");
  // One glyph only, so this holds for stage numbers 0 to 9.
  drawHudText(256, std::string(1, static_cast<char>('0' + stagenum)));
}

void drawText(int x, int y, std::string_view text) { drawScreenText(x, y, text, false); }
void drawStageText(int x, int y, std::string_view text) { drawScreenText(x, y, text, true); }

void drawDigit(int x, int y, int d) {
  if (d < 0 || d > 9) return;
  drawSpriteOpaque("smb_", d, x == kCentre ? 156 : x, screenY(y));
}

void drawPowerTimers(const ObjectPlayer &player, int p) {
  // Player 1 gets x 8 at the left edge, player 2 gets x 296 at the right.
  const int x0 = (p - 1) * 288 + 8;
  if (player.invisible) drawTwoDigits(x0, 8, static_cast<uint32_t>(player.invisibleTimer));
  if (player.transformed) drawTwoDigits(x0, 24, static_cast<uint32_t>(player.transformTimer));
}

void drawTimeStop() {
  // Row 16 lies between the two power timer rows, 8 and 24, so the counters never overlap.
  if (TimeStop > 0) drawTwoDigits(8, 16, static_cast<uint32_t>(TimeStop));
}

}  // namespace brindle
