#pragma once
// Key codes of the window's key events and the table of key names.

#include <cstdint>
#include <span>
#include <string_view>

namespace qz {

// Modifier bits of a key event.
struct KeyMod {
  enum : uint32_t {
    Shift = 0x4u,
    Ctrl = 0x8u,
    Alt = 0x100u,
    Windows = 0x200u,
    CapsLock = 0x400u,
    NumLock = 0x800u,
  };
};

// A key press or release as the window delivers it.
struct KeyEvent {
  int32_t key = 0;          // a code of the key-name table; 0 unknown
  uint8_t hwcode = 0;       // keyboard scan code
  bool pressed = false;     // press (auto-repeat included) or release
  uint32_t ch = 0xFFFF;     // characters arrive as separate events; 0xFFFF: unset
  uint32_t mods = 0;        // KeyMod bits
  void *window = nullptr;   // the window the event belongs to
};

// Codes that differ from the key's Windows virtual-key code, and the common keys.
namespace Key {
constexpr int32_t Backspace = 0x08, Tab = 0x09, Enter = 0x0D, Shift = 0x10, Ctrl = 0x11, CapsLock = 0x14,
                  Escape = 0x1B, Space = 0x20, PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24,
                  Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, PrintScreen = 0x2C, Insert = 0x2D,
                  Delete = 0x2E, Windows = 0x5B, Menu = 0x5D, Multiply = 0x6A, Plus = 0x6B, Minus = 0x6D,
                  Divide = 0x6F, F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73, F5 = 0x74, F6 = 0x75, F7 = 0x76,
                  F8 = 0x77, F9 = 0x78, F10 = 0x79, F11 = 0x7A, F12 = 0x7B, NumLock = 0x90, Semicolon = 0xBA,
                  Equals = 0xBB, Comma = 0xBC, Dash = 0xBD, Period = 0xBE, Slash = 0xBF, Grave = 0xC0,
                  LeftBracket = 0xDB, Backslash = 0xDC, RightBracket = 0xDD, Apostrophe = 0xDE;
constexpr int32_t ScrollLock = -2, Pause = -3, ShiftR = -4, Alt = -5, WindowsR = -6, CtrlR = -7, PadEnter = -8,
                  AltR = 0xFFEA;
constexpr int32_t Pad7 = 0xFF95, Pad4 = 0xFF96, Pad8 = 0xFF97, Pad6 = 0xFF98, Pad2 = 0xFF99, Pad9 = 0xFF9A,
                  Pad3 = 0xFF9B, Pad1 = 0xFF9C, Pad5 = 0xFF9D, Pad0 = 0xFF9E, PadDot = 0xFF9F;
}  // namespace Key

struct KeyNameEntry {
  std::string_view name;
  int32_t code;
};

// The 104 names in lookup order.
std::span<const KeyNameEntry> keyNameTable();

// A key name, optionally after one "+" (flag 1) or "-" (flag 2), to its code; 0 when it
// names no key. Names compare with ASCII case folded.
int32_t parseKeyName(std::string_view name, int *flag = nullptr);

}  // namespace qz
