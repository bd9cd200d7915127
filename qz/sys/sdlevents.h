#pragma once
// Translation of SDL's events into the window's events: scan codes (the physical key, not the
// layout's symbol) to the key-name table's codes, SDL's modifier state to KeyMod bits, text to
// code points.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "qz/sys/window.h"

namespace qz {

// The key code of a physical key; 0 for a key the table has no name for.
int32_t keyCodeFromScancode(SDL_Scancode sc);
// KeyMod bits from SDL's modifier state (either side of a modifier sets its bit).
uint32_t keyModsFromSdl(uint16_t kmod);
// UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte and goes on.
std::u32string decodeUtf8(std::string_view s);

// Translates one SDL event for the window `windowId`. `lastWasKeyDown` carries whether the
// previous translated event was a key press, so that the text it produced is recognised.
// False for events the window does not handle.
bool translateSdlEvent(const SDL_Event &e, uint32_t windowId, bool &lastWasKeyDown, PlatformEvent &out);

}  // namespace qz
