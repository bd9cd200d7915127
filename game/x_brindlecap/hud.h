#pragma once
// Text and the status bar. Every letter is an 8 by 8 glyph of the "smb_" font, picked by one
// of three conventions: HUD text uses the byte as the glyph number, screen text (title, stage
// start) the byte plus 128 for printable bytes only, and digits use glyphs 0 to 9. The HUD is
// the grey bar at the bottom: score, lives per player, the sound and music switches and the
// stage number; the play screen adds the power-up timers and the time-stop counter.
//
// Rules: main thread only; everything draws through the current draw sink. Positions are in
// the 320 by 200 logical screen; -666 as x centres a text, -666 as y means row 96, and a
// negative y counts from the bottom.

#include <cstdint>
#include <string_view>

namespace brindle {

class ObjectPlayer;

constexpr int kCentre = -666;
constexpr uint32_t kHudGrey = 0xFF555555u;  // one third of full intensity on each channel

void drawHudText(int x, std::string_view text);
void drawHudNumber(int x, uint32_t n);
void drawPlayerLives(const ObjectPlayer &player, int p);
void drawLives();
void drawHud();

// Screen text, blending off; bytes outside 0x21..0x7F draw nothing but take their cell.
void drawText(int x, int y, std::string_view text);
// The stage-start screen's text: the same, with the digits drawn as digit glyphs.
void drawStageText(int x, int y, std::string_view text);
void drawDigit(int x, int y, int d);

void drawPowerTimers(const ObjectPlayer &player, int p);
void drawTimeStop();

// The sound and music switches ("snd_sound", "snd_music").
bool soundSwitchOn();
bool musicSwitchOn();

}  // namespace brindle
