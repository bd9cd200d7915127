#pragma once
// The on-screen console: the newest console lines with word wrap, the input line with prompt
// and cursor, and a faint star, rendered in software into a window-sized pixel buffer and
// drawn as one translucent textured quad over the top "r_conheight" rows of the window.

#include <cstdint>
#include <functional>
#include <span>

#include "qz/cmdcon/keybinds.h"

namespace qz {

// Console variables of the overlay.
extern bool rConsoleVisible;      // "r_console"
extern int32_t rConsoleHeight;    // "r_conheight"
extern uint32_t rConTextColor;    // "r_contextcolor"
extern uint32_t rConCursorColor;  // "r_concursorcolor"
extern uint32_t rConInputColor;   // "r_coninputcolor"
extern uint32_t rConPromptColor;  // "r_conpromptcolor"
extern uint32_t rConStarColor;    // "r_constarcolor"
extern char rPromptChar;          // "r_conpromptchar"
extern float rConAlpha;           // "r_conalpha"

// Overlay size; the height is 0 until the window's first show.
extern int32_t glconWidth, glconHeight, glconScale;
extern int32_t glconScrollRows;  // text rows scrolled back from the newest

// Called when the console becomes visible or hidden (none installed by the program).
extern std::function<void()> glconOnShow, glconOnHide;

// Module start-up: the overlay's variables and "quit". A second call fails fatally.
void glconInit();

bool glconVisible();
// Ignored unless width and height are 64..4096 and scale 1..64.
void glconResize(int32_t width, int32_t height, int32_t scale);
// Draws the overlay over the current frame; needs a current OpenGL context.
void glconDraw();
// One control code (7/11 page, 26/27 row, 13 enter) or input-line code; 0 does nothing.
void glconCharInput(uint32_t code);
void glconCheckVisibility();
// The input-line code of a key press, or 0 (the character of a key arrives separately).
uint32_t glconKeyToInputCode(const KeyEvent &ev);

// ---- the software side, usable without a window
// Makes the pixel buffer for the current size; true when a new one was made.
bool glconEnsureBuffer();
// Renders text, input line and star into the buffer; true when it re-rendered.
bool glconRenderText(bool force);
// The buffer (0xAARRGGBB, row 0 at the top) and the size it was made for.
std::span<const uint32_t> glconBuffer();
int32_t glconBufferWidth();
int32_t glconBufferHeight();

namespace detail {
// Hidden console, no scrolling, nothing remembered of earlier redraws.
void glconOverlayResetForTests();
}

}  // namespace qz
