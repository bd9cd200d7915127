// Key codes from SDL's physical keys, modifier bits, text decoding and SDL event translation.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "qz/cmdcon/keybinds.h"
#include "qz/sys/sdlevents.h"

namespace {

using qz::KeyEvent;
using qz::KeyMod;

// Every physical key that has a name in the key-name table, with that name: the code the
// window reports must be the code the name parses to, so bindings by name see the key.
const std::vector<std::pair<SDL_Scancode, const char *>> kNamedKeys = {
    {SDL_SCANCODE_ESCAPE, "Escape"},     {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},             {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},             {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},             {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},             {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},           {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},           {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"}, {SDL_SCANCODE_PAUSE, "Pause"},
    {SDL_SCANCODE_GRAVE, "Grave"},       {SDL_SCANCODE_1, "N1"},
    {SDL_SCANCODE_2, "N2"},              {SDL_SCANCODE_3, "N3"},
    {SDL_SCANCODE_4, "N4"},              {SDL_SCANCODE_5, "N5"},
    {SDL_SCANCODE_6, "N6"},              {SDL_SCANCODE_7, "N7"},
    {SDL_SCANCODE_8, "N8"},              {SDL_SCANCODE_9, "N9"},
    {SDL_SCANCODE_0, "N0"},              {SDL_SCANCODE_MINUS, "Dash"},
    {SDL_SCANCODE_EQUALS, "Equals"},     {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_HOME, "Home"},         {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DELETE, "Delete"},     {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"}, {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_DOWN, "Down"},         {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},       {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_Q, "Q"},               {SDL_SCANCODE_W, "W"},
    {SDL_SCANCODE_E, "E"},               {SDL_SCANCODE_R, "R"},
    {SDL_SCANCODE_T, "T"},               {SDL_SCANCODE_Y, "Y"},
    {SDL_SCANCODE_U, "U"},               {SDL_SCANCODE_I, "I"},
    {SDL_SCANCODE_O, "O"},               {SDL_SCANCODE_P, "P"},
    {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"}, {SDL_SCANCODE_A, "A"},
    {SDL_SCANCODE_S, "S"},               {SDL_SCANCODE_D, "D"},
    {SDL_SCANCODE_F, "F"},               {SDL_SCANCODE_G, "G"},
    {SDL_SCANCODE_H, "H"},               {SDL_SCANCODE_J, "J"},
    {SDL_SCANCODE_K, "K"},               {SDL_SCANCODE_L, "L"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    {SDL_SCANCODE_RETURN, "Enter"},      {SDL_SCANCODE_LSHIFT, "Shift"},
    {SDL_SCANCODE_Z, "Z"},               {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_C, "C"},               {SDL_SCANCODE_V, "V"},
    {SDL_SCANCODE_B, "B"},               {SDL_SCANCODE_N, "N"},
    {SDL_SCANCODE_M, "M"},               {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},     {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_RSHIFT, "Shift_r"},    {SDL_SCANCODE_LCTRL, "Ctrl"},
    {SDL_SCANCODE_LGUI, "Windows"},      {SDL_SCANCODE_LALT, "Alt"},
    {SDL_SCANCODE_SPACE, "Space"},       {SDL_SCANCODE_RALT, "Alt_r"},
    {SDL_SCANCODE_RGUI, "Windows_r"},    {SDL_SCANCODE_APPLICATION, "Menu"},
    {SDL_SCANCODE_RCTRL, "Ctrl_r"},      {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_KP_DIVIDE, "Divide"},  {SDL_SCANCODE_KP_MULTIPLY, "Multiply"},
    {SDL_SCANCODE_KP_MINUS, "Minus"},    {SDL_SCANCODE_KP_PLUS, "Plus"},
    {SDL_SCANCODE_KP_ENTER, "PadEnter"}, {SDL_SCANCODE_KP_1, "Pad1"},
    {SDL_SCANCODE_KP_2, "Pad2"},         {SDL_SCANCODE_KP_3, "Pad3"},
    {SDL_SCANCODE_KP_4, "Pad4"},         {SDL_SCANCODE_KP_5, "Pad5"},
    {SDL_SCANCODE_KP_6, "Pad6"},         {SDL_SCANCODE_KP_7, "Pad7"},
    {SDL_SCANCODE_KP_8, "Pad8"},         {SDL_SCANCODE_KP_9, "Pad9"},
    {SDL_SCANCODE_KP_0, "Pad0"},         {SDL_SCANCODE_KP_PERIOD, "PadDot"},
};

// Checks the list and the key-name table against each other in both directions. The first loop
// turns each listed scancode into its code and compares that with what parseKeyName makes of the
// name. The codes gathered in seen then serve the second loop, which looks up each table entry. A
// name added to the table without a row in kNamedKeys therefore fails here.
TEST(KeyCodes, EveryNamedKeyReportsTheCodeItsNameParsesTo) {
  std::vector<int32_t> seen;
  for (const auto &[sc, name] : kNamedKeys) {
    int32_t code = qz::keyCodeFromScancode(sc);
    // Zero is what an unnamed key reports, and without this line two zeros would satisfy the
    // comparison below.
    EXPECT_NE(code, 0) << name;
    EXPECT_EQ(code, qz::parseKeyName(name)) << name;
    seen.push_back(code);
  }
  // Every name of the table is reachable from some physical key.
  for (const qz::KeyNameEntry &e : qz::keyNameTable()) {
    bool found = false;
    for (int32_t c : seen) found = found || c == e.code;
    EXPECT_TRUE(found) << e.name;
  }
}

// Keys that carry the same label or do the same job must keep separate codes, so that a binding on
// Enter does not also catch the keypad's Enter. Keys with no name must give exactly 0, not the
// code of a similar key.
TEST(KeyCodes, LeftRightAndKeypadStayApartAndUnnamedKeysAreZero) {
  EXPECT_NE(qz::keyCodeFromScancode(SDL_SCANCODE_LSHIFT), qz::keyCodeFromScancode(SDL_SCANCODE_RSHIFT));
  EXPECT_NE(qz::keyCodeFromScancode(SDL_SCANCODE_RETURN), qz::keyCodeFromScancode(SDL_SCANCODE_KP_ENTER));
  EXPECT_NE(qz::keyCodeFromScancode(SDL_SCANCODE_UP), qz::keyCodeFromScancode(SDL_SCANCODE_KP_8));
  EXPECT_NE(qz::keyCodeFromScancode(SDL_SCANCODE_MINUS), qz::keyCodeFromScancode(SDL_SCANCODE_KP_MINUS));
  // SDL_SCANCODE_MENU is not the key named Menu: that name belongs to SDL_SCANCODE_APPLICATION.
  // Likewise SDL_SCANCODE_NONUSBACKSLASH must not report the code of Backslash.
  for (SDL_Scancode sc : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_NONUSBACKSLASH,
                          SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_MENU})
    EXPECT_EQ(qz::keyCodeFromScancode(sc), 0) << SDL_GetScancodeName(sc);
}

// Modifier bits, unlike key codes, do not tell left from right: either Shift key gives the one
// Shift bit, and both Ctrl keys held together still give a single Ctrl bit.
TEST(KeyCodes, ModifierBitsFromSdlState) {
  struct Case {
    uint16_t kmod;
    uint32_t bits;
  };
  // Held modifiers must come out as the matching bits joined together, while KMOD_MODE and
  // KMOD_SCROLL must contribute nothing.
  const Case cases[] = {
      {KMOD_NONE, 0},
      {KMOD_LSHIFT, KeyMod::Shift},
      {KMOD_RSHIFT, KeyMod::Shift},
      {KMOD_LCTRL | KMOD_RCTRL, KeyMod::Ctrl},
      {KMOD_RALT, KeyMod::Alt},
      {KMOD_LGUI, KeyMod::Windows},
      {KMOD_CAPS, KeyMod::CapsLock},
      {KMOD_NUM, KeyMod::NumLock},
      {KMOD_LALT | KMOD_NUM | KMOD_LSHIFT, KeyMod::Alt | KeyMod::NumLock | KeyMod::Shift},
      {KMOD_MODE | KMOD_SCROLL, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(qz::keyModsFromSdl(c.kmod), c.bits) << std::hex << c.kmod;
}

// In these cases each byte that belongs to no valid sequence turns into one U+FFFD of its own, and
// decoding resumes at the next byte. The bytes ED A0 80 would spell a surrogate, so they give
// three replacements, not one. In C3 followed by a parenthesis, only C3 is replaced and the
// parenthesis survives.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  // In the last row the literal is split in two because a hexadecimal escape takes in all the hex
  // digits after it, and the letter a is one; written together it would no longer be the byte FF.
  const Case cases[] = {
      {"", U""},
      {"echo hi", U"echo hi"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x82\xAC!", U"\u20AC!"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC3", U"\uFFFD"},                      // cut short
      {"\xC3(", U"\uFFFD("},                    // bad continuation
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF" "a", U"\uFFFDa"},
  };
  for (const Case &c : cases) EXPECT_EQ(qz::decodeUtf8(c.in), c.out);
}

// Only the scancode and the modifier state describe the key; keysym.sym is not set. The default
// window 7 is the id the tests pass to the translator as their own.
SDL_Event keyEvent(Uint32 type, SDL_Scancode sc, uint16_t mod, Uint32 window = 7) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

// The text is copied into the event's fixed array, cut if too long and still null-terminated, so
// test strings have to be short.
SDL_Event textEvent(const char *s, Uint32 window = 7) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  SDL_strlcpy(e.text.text, s, sizeof e.text.text);
  return e;
}

TEST(SdlTranslation, KeysCarryCodeScanCodeAndModifiers) {
  // The caller keeps this flag from one call to the next; it is what links a text event to the key
  // press before it.
  bool lastKeyDown = false;
  qz::PlatformEvent ev;
  ASSERT_TRUE(qz::translateSdlEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, KMOD_LALT), 7, lastKeyDown, ev));
  EXPECT_EQ(ev.type, qz::PlatformEvent::Type::Key);
  EXPECT_EQ(ev.key.key, qz::Key::Grave);
  EXPECT_EQ(ev.key.hwcode, SDL_SCANCODE_GRAVE);
  EXPECT_TRUE(ev.key.pressed);
  EXPECT_EQ(ev.key.mods, KeyMod::Alt);
  // A key event carries no character and holds 0xFFFF here; what was typed arrives in a text
  // event.
  EXPECT_EQ(ev.key.ch, 0xFFFFu);
  // The same ev is filled again, so pressed must be overwritten with false. NumLock does not
  // change the key: keypad 8 stays Pad8.
  ASSERT_TRUE(qz::translateSdlEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_KP_8, KMOD_NUM), 7, lastKeyDown, ev));
  EXPECT_FALSE(ev.key.pressed);
  EXPECT_EQ(ev.key.key, qz::Key::Pad8);
  EXPECT_EQ(ev.key.mods, KeyMod::NumLock);
  // Another window's events are not ours.
  EXPECT_FALSE(qz::translateSdlEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 9), 7, lastKeyDown, ev));
}

TEST(SdlTranslation, TextRightAfterAKeyPressIsMarkedAsItsText) {
  bool lastKeyDown = false;
  qz::PlatformEvent ev;
  ASSERT_TRUE(qz::translateSdlEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, KMOD_LALT), 7, lastKeyDown, ev));
  ASSERT_TRUE(qz::translateSdlEvent(textEvent("`"), 7, lastKeyDown, ev));
  EXPECT_EQ(ev.type, qz::PlatformEvent::Type::Text);
  EXPECT_EQ(ev.text, U"`");
  EXPECT_TRUE(ev.fromKeyPress);
  // Text after a release or after other text has no key press of its own.
  ASSERT_TRUE(qz::translateSdlEvent(textEvent("x"), 7, lastKeyDown, ev));
  EXPECT_FALSE(ev.fromKeyPress);
  // A release in between must not make the next text count as the product of a press.
  ASSERT_TRUE(qz::translateSdlEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_GRAVE, 0), 7, lastKeyDown, ev));
  ASSERT_TRUE(qz::translateSdlEvent(textEvent("y"), 7, lastKeyDown, ev));
  EXPECT_FALSE(ev.fromKeyPress);
}

TEST(SdlTranslation, WindowAndMouseEvents) {
  bool lastKeyDown = false;
  qz::PlatformEvent ev;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = 7;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_TRUE(qz::translateSdlEvent(e, 7, lastKeyDown, ev));
  EXPECT_EQ(ev.type, qz::PlatformEvent::Type::Focus);
  EXPECT_FALSE(ev.focused);
  // SDL puts the new width in data1 and the new height in data2 for this event.
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 640;
  e.window.data2 = 480;
  ASSERT_TRUE(qz::translateSdlEvent(e, 7, lastKeyDown, ev));
  EXPECT_EQ(ev.type, qz::PlatformEvent::Type::Resize);
  EXPECT_EQ(ev.width, 640);
  EXPECT_EQ(ev.height, 480);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_TRUE(qz::translateSdlEvent(e, 7, lastKeyDown, ev));
  EXPECT_EQ(ev.type, qz::PlatformEvent::Type::CloseRequest);

  // A second event is used because SDL_Event is a union, in which the button fields share storage
  // with the window fields set above.
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.windowID = 7;
  m.button.button = SDL_BUTTON_RIGHT;
  // SDL counts clicks in a row, and a count of 2 is what must show up as doubleClick.
  m.button.clicks = 2;
  m.button.x = 12;
  m.button.y = 34;
  ASSERT_TRUE(qz::translateSdlEvent(m, 7, lastKeyDown, ev));
  EXPECT_EQ(ev.mouse.kind, qz::MouseEvent::Kind::Press);
  EXPECT_EQ(ev.mouse.button, 3u);
  EXPECT_TRUE(ev.mouse.doubleClick);
  EXPECT_EQ(ev.mouse.x, 12);
  EXPECT_EQ(ev.mouse.y, 34);
}

}  // namespace
