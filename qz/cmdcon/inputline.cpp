/*
 * Holds the single line of console input with its cursor and edits it one code at a time, with a
 * history of entered lines and completion of names and arguments. All functions share one
 * InputState. conAddInputChar dispatches each code to a helper that changes the buffer silently;
 * the caller then reports the change through conInputChanged. The history is stored oldest first
 * but addressed from the newest, so index 0 is the latest line. A tab completes the first word
 * from the registered names, and hands later words to the command's own completer, which can use
 * conCompleteFromList.
 */
#include "qz/cmdcon/inputline.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qz/cmdcon/cmdtext.h"
#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/convar.h"
#include "qz/cmdcon/registry.h"
#include "qz/strex/strex.h"

namespace qz {

namespace {

constexpr size_t kHistInline = 256;
constexpr size_t kHistTextMax = 65536;

// A history entry keeps short texts inline; once it has a heap text, it keeps using it.
struct ConHistoryItem {
  char inl[kHistInline] = {};
  std::unique_ptr<char[]> heap;
  size_t len = 0;
  size_t heapSize = 0;

  // The view points into the item itself, so storing a new text or moving entries about
  // invalidates it.
  std::string_view text() const { return std::string_view(heap ? heap.get() : inl, len); }

  void store(std::string_view t) {
    if (t.size() > kHistTextMax) t = t.substr(0, kHistTextMax);
    if (!heap) {
      if (t.size() <= kHistInline) {
        std::memcpy(inl, t.data(), t.size());
        len = t.size();
        return;
      }
      // Without memory for the full text, the entry keeps its first 256 bytes inline instead of
      // failing.
      heap.reset(new (std::nothrow) char[t.size()]);
      if (!heap) {
        std::memcpy(inl, t.data(), kHistInline);
        len = kHistInline;
        return;
      }
      heapSize = t.size();
    } else if (t.size() > heapSize) {
      // The larger buffer is allocated before the old one is released, so on failure the old one
      // survives and the text is cut to fit it.
      std::unique_ptr<char[]> nh(new (std::nothrow) char[t.size()]);
      if (nh) {
        heap = std::move(nh);
        heapSize = t.size();
      } else {
        t = t.substr(0, heapSize);
      }
    }
    std::memcpy(heap.get(), t.data(), t.size());
    len = t.size();
  }
};

struct InputState {
  char line[kConInputMax] = {};
  uint32_t len = 0;
  uint32_t cursor = 0;
  std::atomic<uint32_t> changes{1};
  std::function<void()> callback;
  std::vector<ConHistoryItem> history;  // its size is the allotted count, oldest first
  // Entries 0 to used - 1 hold texts; the rest of the vector is allotted but free.
  uint32_t used = 0;
  // History index of the recalled line, or -1 when none is being browsed.
  int32_t histPos = -1;
  uint32_t tabCount = 0;
};

// Allocated on first use and not freed, so the state stays valid even while static objects are
// being destroyed.
InputState &st() {
  static InputState *s = new InputState;
  return *s;
}

// Puts the cursor at the end and cuts text that is too long. The text must not lie inside the line
// buffer, because memcpy does not allow overlap.
void replaceLine(std::string_view t) {
  InputState &s = st();
  if (t.size() > kConInputMax) t = t.substr(0, kConInputMax);
  std::memcpy(s.line, t.data(), t.size());
  s.len = s.cursor = static_cast<uint32_t>(t.size());
}

// Needs from <= to <= len. The cursor stays where it was, so a caller that erases text before it
// must move it back.
void eraseRange(uint32_t from, uint32_t to) {
  InputState &s = st();
  std::memmove(s.line + from, s.line + to, s.len - to);
  s.len -= to - from;
}

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// With all set, typed is ignored and names starting with a letter or underscore are listed. The
// dashed rule appears only once a name matches.
void listNames(std::string_view typed, bool all) {
  bool first = true;
  for (const std::string &n : conSortedNames()) {
    const bool match = all ? (!n.empty() && isNameStart(n.front())) : n.starts_with(typed);
    if (!match) continue;
    if (first) conwriteln("----------------");
    first = false;
    conwriteln(n);
  }
}

void tabComplete() {
  InputState &s = st();
  if (s.cursor == 0) {
    // Any code other than tab resets the count, so a lone tab at the start of the line prints
    // nothing and the next one lists the names.
    if (++s.tabCount >= 2) listNames({}, true);
    return;
  }
  // Finds where the word at the cursor starts. Position 0 means the command name is being typed;
  // anything later is treated as an argument.
  uint32_t ws = s.cursor;
  while (ws > 0 && !conIsBlank(s.line[ws - 1])) --ws;
  if (ws != 0) {
    uint32_t p = 0;
    while (p < s.cursor && conIsBlank(s.line[p])) ++p;
    if (p == s.cursor) return;
    uint32_t e = p;
    while (e < s.len && !conIsBlank(s.line[e])) ++e;
    const std::string name(s.line + p, e - p);
    ConCommand *cmd = conFindCommand(name);
    if (cmd && cmd->argCompleter) {
      const ConArgCompleter completer = cmd->argCompleter;  // the completer may re-register it
      completer(*cmd);
    }
    return;
  }
  const std::string typed(s.line, s.cursor);
  const std::vector<std::string> names = conSortedNames();
  const std::string *longest = nullptr;
  for (const std::string &n : names) {
    if (n.size() >= typed.size() && n.starts_with(typed) && (!longest || n.size() > longest->size())) longest = &n;
  }
  // Shortens the longest match to the prefix shared by all matches. For typed "ma" with "map" and
  // "mapinfo", the result is "map" and "p" is inserted.
  if (longest) {
    std::string_view result = *longest;
    for (const std::string &n : names) {
      if (n.size() < typed.size() || !n.starts_with(typed)) continue;
      size_t k = 0;
      while (k < result.size() && k < n.size() && result[k] == n[k]) ++k;
      result = result.substr(0, k);
    }
    if (result.size() > kConInputMax) result = result.substr(0, kConInputMax);
    bool did = false;
    if (inputInsertText(result.substr(typed.size()))) {
      did = true;
      // The full length survives only if no differing name matched, so the name is settled. A
      // command then gets a space for its arguments, or the cursor steps over a blank already
      // there.
      if (result.size() == longest->size() && conHasCommand(*longest)) {
        if (s.cursor < s.len && conIsBlank(s.line[s.cursor])) ++s.cursor;
        else inputInsertText(" ");
      }
      conInputChanged();
    }
    // Nothing was inserted, either because the matches share no more than what was typed or
    // because the line is full, so the candidates are listed instead.
    if (did) return;
  }
  listNames(typed, false);
}

}  // namespace

namespace detail {
uint32_t &conHistMax() {
  static uint32_t m = 128;
  return m;
}
void inputStartup() {
  conRegVar(conHistMax(), 1, 8192, "r_conhistmax", "maximum commands in console input history");
}
}  // namespace detail

std::string_view conInputText() { return std::string_view(st().line, st().len); }
uint32_t conInputCursor() { return st().cursor; }
uint32_t conInputChangeCount() { return st().changes.load(std::memory_order_relaxed); }

// The count rises before the callback runs, so a callback that reads it sees the new value.
void conInputChanged() {
  InputState &s = st();
  s.changes.fetch_add(1, std::memory_order_relaxed);
  if (s.callback) s.callback();
}

void conSetInputChangedCallback(std::function<void()> cb) { st().callback = std::move(cb); }

// Inserts all of the text or none of it, and leaves the cursor behind it. Reporting the change is
// left to the caller, which lets tabComplete insert a name and a space under one notice.
bool inputInsertText(std::string_view text) {
  InputState &s = st();
  if (text.empty() || s.len + text.size() > kConInputMax) return false;
  const auto n = static_cast<uint32_t>(text.size());
  std::memmove(s.line + s.cursor + n, s.line + s.cursor, s.len - s.cursor);
  std::memcpy(s.line + s.cursor, text.data(), n);
  s.len += n;
  s.cursor += n;
  return true;
}

void conAddInputChar(uint32_t code) {
  InputState &s = st();
  if (code != 9) s.tabCount = 0;
  switch (code) {
    case 1: {
      // Steps to an older entry. At the oldest one the position stays put; the line being replaced
      // is not saved.
      const int32_t pos = s.histPos + 1;
      if (pos >= 0 && static_cast<uint32_t>(pos) < s.used) {
        s.histPos = pos;
        replaceLine(historyText(pos));
        conInputChanged();
      }
      break;
    }
    case 2: {
      const int32_t pos = s.histPos - 1;
      // At -1 there is nothing newer, so a line being typed is left alone. Stepping from 0 to -1
      // empties the line.
      if (pos < -1) break;
      // The position moves even without an entry there: after the history shrank it may
      // lie beyond the oldest entry, and "newer" must still lead back.
      s.histPos = pos;
      if (pos == -1) {
        s.len = s.cursor = 0;
        conInputChanged();
      } else if (static_cast<uint32_t>(pos) < s.used) {
        replaceLine(historyText(pos));
        conInputChanged();
      }
      break;
    }
    case 3:
      if (s.cursor > 0) {
        --s.cursor;
        conInputChanged();
      }
      break;
    case 4:
      if (s.cursor < s.len) {
        ++s.cursor;
        conInputChanged();
      }
      break;
    case 5:
      if (s.cursor > 0) {
        s.cursor = 0;
        conInputChanged();
      }
      break;
    case 6:
      if (s.cursor < s.len) {
        s.cursor = s.len;
        conInputChanged();
      }
      break;
    case 8:
      if (s.cursor > 0) {
        eraseRange(s.cursor - 1, s.cursor);
        --s.cursor;
        conInputChanged();
      }
      break;
    case 9: tabComplete(); break;
    case 12:
      if (s.cursor < s.len) {
        eraseRange(s.cursor, s.cursor + 1);
        conInputChanged();
      }
      break;
    case 25:
      if (s.len > 0) {
        s.len = s.cursor = 0;
        conInputChanged();
      }
      break;
    case 28: {
      // Skips blanks to the left, then the word before them. With the cursor at the end of "set
      // foo  ", p goes from 9 to 7 to 4, leaving "set ".
      uint32_t p = s.cursor;
      while (p > 0 && conIsBlank(s.line[p - 1])) --p;
      while (p > 0 && !conIsBlank(s.line[p - 1])) --p;
      if (p < s.cursor) {
        eraseRange(p, s.cursor);
        s.cursor = p;
        conInputChanged();
      }
      break;
    }
    default:
      if (code >= 0x20 && code <= 0x7F) {
        const char c = static_cast<char>(code);
        if (inputInsertText(std::string_view(&c, 1))) conInputChanged();
      }
      break;
  }
}

void conClearInputLine(bool addToHistory) {
  InputState &s = st();
  if (s.len > 0) {
    if (addToHistory) conHistoryAdd(conInputText());
    s.len = s.cursor = 0;
    conInputChanged();
  }
  // Browsing restarts at the newest entry after a line is entered, even an empty one. Clearing
  // without adding keeps the position.
  if (addToHistory) s.histPos = -1;
}

// ---- history

uint32_t conHistoryCount() { return st().used; }

// With three entries used, index 0 reads slot 2 and index 2 reads slot 0. An index out of range
// gives an empty text.
std::string_view historyText(int32_t index) {
  InputState &s = st();
  if (index < 0 || static_cast<uint32_t>(index) >= s.used) return {};
  return s.history[s.used - 1 - static_cast<uint32_t>(index)].text();
}

// Compares without surrounding blanks and returns an index counted from the newest entry, or -1
// for a blank or unknown text.
int32_t historyFind(std::string_view text) {
  InputState &s = st();
  const std::string_view t = conTrim(text);
  if (t.empty()) return -1;
  for (uint32_t i = 0; i < s.used; ++i) {
    if (conTrim(s.history[i].text()) == t) return static_cast<int32_t>(s.used - 1 - i);
  }
  return -1;
}

void historyTrim() {
  InputState &s = st();
  const uint32_t maxEntries = detail::conHistMax();
  if (s.history.size() <= maxEntries) return;
  if (s.used > maxEntries) {
    const uint32_t drop = s.used - maxEntries;
    // Brings the newest entries to the front before the tail is cut off. With five used and a
    // limit of three, a b c d e becomes c d e a b, and a and b are dropped.
    std::rotate(s.history.begin(), s.history.begin() + drop, s.history.begin() + s.used);
    s.used = maxEntries;
  }
  s.history.resize(maxEntries);
  if (maxEntries == 0) s.history.shrink_to_fit();
}

// Returns a storage position, not a history index, and already counts it as used; the caller must
// fill it. -1 means there is no room at all.
int32_t historyAllocSlot() {
  InputState &s = st();
  historyTrim();
  const uint32_t maxEntries = detail::conHistMax();
  const auto allotted = static_cast<uint32_t>(s.history.size());
  if (s.used == allotted && allotted < maxEntries) {
    try {
      // Grows by up to 64 entries at a time within the limit. If memory runs out, the code below
      // makes do with the entries it has.
      s.history.resize(std::min<size_t>(static_cast<size_t>(allotted) + 64, maxEntries));
    } catch (const std::bad_alloc &) {
    }
  }
  if (s.used < s.history.size()) return static_cast<int32_t>(s.used++);
  if (s.history.empty()) return -1;
  if (s.history.size() == 1) return 0;
  // All entries are in use, so the oldest moves to the end to be overwritten as the newest, and
  // its heap buffer is reused.
  std::rotate(s.history.begin(), s.history.begin() + 1, s.history.begin() + s.used);
  return static_cast<int32_t>(s.used - 1);
}

void conHistoryAdd(std::string_view text) {
  InputState &s = st();
  if (conTrim(text).empty()) return;
  const int32_t found = historyFind(text);
  if (found == 0) return;
  if (found > 0) {
    // A repeated line moves to the newest place instead of being stored twice. With four used and
    // found 2, at is 1 and a b c d becomes a c d b. The old spelling of its blanks is kept.
    const uint32_t at = s.used - 1 - static_cast<uint32_t>(found);
    std::rotate(s.history.begin() + at, s.history.begin() + at + 1, s.history.begin() + s.used);
    return;
  }
  const int32_t slot = historyAllocSlot();
  if (slot < 0) return;
  s.history[static_cast<size_t>(slot)].store(text);
}

// ---- completion from a list

void conCompleteFromList(ConCommand &cmd, std::span<const std::string_view> list) {
  if (list.empty()) return;
  // A copy, because the characters typed further down change the buffer that conInputText views.
  const std::string line(conInputText().substr(0, conInputCursor()));
  std::string_view rest = conTrimLeft(line);
  size_t i = 0;
  while (i < rest.size() && !conIsBlank(rest[i])) ++i;
  rest = conTrimLeft(rest.substr(i));
  if (rest.empty()) {
    conwriteln(cmd.name, ":");
    for (std::string_view item : list) conwriteln("  ", item);
    return;
  }
  if (rest.front() == '"' || rest.front() == '\'') return;
  std::string_view after = rest;
  auto w = conGetWord(after);
  if (!w || hasArgs(after)) return;
  const std::string typed(*w);
  std::vector<std::string_view> matches;
  for (std::string_view item : list) {
    if (item.size() >= typed.size() && strEqualCI(item.substr(0, typed.size()), typed)) matches.push_back(item);
  }
  std::string_view prefix;
  if (!matches.empty()) {
    prefix = matches.front();
    for (std::string_view m : matches) {
      size_t k = 0;
      while (k < prefix.size() && k < m.size() && prefix[k] == m[k]) ++k;
      prefix = prefix.substr(0, k);
    }
  }
  // Items match regardless of case, but their common prefix is compared exactly. Typed "re"
  // matches both "Red" and "rest", yet their prefix is empty, so nothing can be added.
  if (matches.empty() || prefix.size() < typed.size()) {
    conwriteln(cmd.name, ": ???");
    return;
  }
  // Only the part after the typed text is added, so typed letters keep their case: "re" with the
  // single item "RED" becomes "reD".
  const std::string toType(prefix.substr(typed.size()));
  for (char c : toType) conAddInputChar(static_cast<unsigned char>(c));
  // A single match is complete, so a space makes way for the next argument. With several, the
  // candidates that share the prefix are listed.
  if (matches.size() == 1) {
    conAddInputChar(' ');
    return;
  }
  conwriteln(cmd.name, ":");
  for (std::string_view item : list) {
    if (item.starts_with(prefix)) conwriteln("  ", item);
  }
}

}  // namespace qz
