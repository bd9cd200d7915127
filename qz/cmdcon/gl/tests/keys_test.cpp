// The toolkit's key-name matcher.

#include <gtest/gtest.h>

#include "qz/cmdcon/gl/glwindow.h"
#include "qz/cmdcon/keybinds.h"

namespace {

using qz::KeyEvent;
using qz::KeyMod;

// The modifiers must equal the named set exactly: one too many fails just as one too few does.
// Naming a modifier twice, as in "C-C-Q", sets the same bit again and changes nothing.
TEST(KeyNameMatch, ModifierWordsAndKeyName) {
  auto key = [](int32_t code, uint32_t mods, bool pressed = true) {
    KeyEvent e;
    e.key = code;
    e.mods = mods;
    e.pressed = pressed;
    return e;
  };
  struct Case {
    const char *name;
    KeyEvent ev;
    bool match;
  };
  // In "C-" the dash ends the text, so the whole of it is looked up as a key name and fails.
  // "-Tab" fails earlier, because the word before its dash is empty, and "Ctrl-Q" because its
  // modifier word is longer than one letter.
  const Case cases[] = {
      {"M-Grave", key(qz::Key::Grave, KeyMod::Alt), true},
      {"M-Grave", key(qz::Key::Grave, KeyMod::Alt, false), true},  // releases match too
      {"m-grave", key(qz::Key::Grave, KeyMod::Alt), true},
      {"M-Grave  ", key(qz::Key::Grave, KeyMod::Alt), true},
      {"M-Grave", key(qz::Key::Grave, 0), false},
      {"M-Grave", key(qz::Key::Grave, KeyMod::Alt | KeyMod::Shift), false},
      // Lock states are not modifiers of the name.
      {"M-Grave", key(qz::Key::Grave, KeyMod::Alt | KeyMod::NumLock | KeyMod::CapsLock), true},
      {"Grave", key(qz::Key::Grave, 0), true},
      {"Grave", key(qz::Key::Grave, KeyMod::Alt), false},
      {"C-Q", key('Q', KeyMod::Ctrl), true},
      {"C-Q", key('Q', 0), false},
      {"S-C-M-H-F1", key(qz::Key::F1, KeyMod::Shift | KeyMod::Ctrl | KeyMod::Alt | KeyMod::Windows), true},
      {"C-C-Q", key('Q', KeyMod::Ctrl), true},
      {"X-Q", key('Q', 0), false},  // not a modifier word
      {"Ctrl-Q", key('Q', KeyMod::Ctrl), false},
      {"C-Nope", key(0, KeyMod::Ctrl), false},  // names no key: never matches, even code 0
      {"", key(0, 0), false},
      {"C-", key(0, KeyMod::Ctrl), false},
      {"-Tab", key(qz::Key::Tab, 0), false},
      {"Q", key('Q', 0), true},
  };
  // The name is printed in quotes so that trailing blanks and the empty name can be seen in a
  // failure.
  for (const Case &c : cases) EXPECT_EQ(qz::keyNameMatch(c.ev, c.name), c.match) << '"' << c.name << '"';
}

}  // namespace
