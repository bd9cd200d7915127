/*
 * Key names are turned into key codes by a linear scan of one constant table, and the same table
 * is handed out as a span for callers that need the names. The scan runs on the bare name, after
 * one leading sign has been split off and reported through the flag. No state is kept, so calls
 * need no lock and no start-up step.
 */
#include "qz/cmdcon/keybinds.h"

#include <array>

#include "qz/strex/strex.h"

namespace qz {

namespace {

// The array size is fixed: an extra name fails to compile, while a removed one leaves a trailing
// entry with an empty name and code 0 unless the size is lowered too.
constexpr std::array<KeyNameEntry, 104> kKeyNames{{
    {"Escape", 0x1B},
    {"F1", 0x70}, {"F2", 0x71}, {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"PrintScreen", 0x2C},
    {"ScrollLock", Key::ScrollLock},
    {"Pause", Key::Pause},
    {"Grave", 0xC0},
    {"N1", 0x31}, {"N2", 0x32}, {"N3", 0x33}, {"N4", 0x34}, {"N5", 0x35},
    {"N6", 0x36}, {"N7", 0x37}, {"N8", 0x38}, {"N9", 0x39},
    {"N0", 0x30},
    {"Dash", 0xBD},
    {"Equals", 0xBB},
    {"Backslash", 0xDC},
    {"Backspace", 0x08},
    {"Insert", 0x2D},
    {"Home", 0x24},
    {"PageUp", 0x21},
    {"Delete", 0x2E},
    {"End", 0x23},
    {"PageDown", 0x22},
    {"Up", 0x26},
    {"Down", 0x28},
    {"Left", 0x25},
    {"Right", 0x27},
    {"Tab", 0x09},
    {"Q", 'Q'}, {"W", 'W'}, {"E", 'E'}, {"R", 'R'}, {"T", 'T'},
    {"Y", 'Y'}, {"U", 'U'}, {"I", 'I'}, {"O", 'O'}, {"P", 'P'},
    {"LeftBracket", 0xDB},
    {"RightBracket", 0xDD},
    {"CapsLock", 0x14},
    {"A", 'A'}, {"S", 'S'}, {"D", 'D'}, {"F", 'F'}, {"G", 'G'},
    {"H", 'H'}, {"J", 'J'}, {"K", 'K'}, {"L", 'L'},
    {"Semicolon", 0xBA},
    {"Apostrophe", 0xDE},
    {"Enter", 0x0D},
    {"Shift", 0x10},
    {"Z", 'Z'}, {"X", 'X'}, {"C", 'C'}, {"V", 'V'}, {"B", 'B'}, {"N", 'N'}, {"M", 'M'},
    {"Comma", 0xBC},
    {"Period", 0xBE},
    {"Slash", 0xBF},
    {"Shift_r", Key::ShiftR},
    {"Ctrl", 0x11},
    {"Windows", 0x5B},
    {"Alt", Key::Alt},
    {"Space", 0x20},
    {"Alt_r", Key::AltR},
    {"Windows_r", Key::WindowsR},
    {"Menu", 0x5D},
    {"Ctrl_r", Key::CtrlR},
    {"NumLock", 0x90},
    {"Divide", 0x6F},
    {"Multiply", 0x6A},
    {"Minus", 0x6D},
    {"Plus", 0x6B},
    {"PadEnter", Key::PadEnter},
    {"Pad1", Key::Pad1}, {"Pad2", Key::Pad2}, {"Pad3", Key::Pad3}, {"Pad4", Key::Pad4},
    {"Pad5", Key::Pad5}, {"Pad6", Key::Pad6}, {"Pad7", Key::Pad7}, {"Pad8", Key::Pad8},
    {"Pad9", Key::Pad9}, {"Pad0", Key::Pad0},
    {"PadDot", Key::PadDot},
}};

}  // namespace

std::span<const KeyNameEntry> keyNameTable() { return kKeyNames; }

// The flag is set before the name is looked up, so it reports the sign even when the result is 0.
// Just one sign is taken off: "+Tab" gives flag 1 and 0x09, while "+-Tab" gives flag 1 and 0,
// since "-Tab" is no name.
int32_t parseKeyName(std::string_view name, int *flag) {
  if (flag) *flag = 0;
  if (!name.empty() && name.front() == '+') {
    if (flag) *flag = 1;
    name.remove_prefix(1);
  } else if (!name.empty() && name.front() == '-') {
    if (flag) *flag = 2;
    name.remove_prefix(1);
  }
  if (name.empty()) return 0;
  for (const KeyNameEntry &e : kKeyNames) {
    if (strEqualCI(name, e.name)) return e.code;
  }
  return 0;
}

}  // namespace qz
