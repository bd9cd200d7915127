/*
 * Splits console text into commands and words, and runs one command by looking its first word up
 * in the registry. nextCommand cuts text at separators and comments, conGetWord takes words off a
 * command, and execNested calls the entry's command object or recurses into an alias body. Two
 * process-wide strings carry state between calls: a decoded word lasts until the next conGetWord
 * call, and text left behind a "wait" stays until conSetDeferredText replaces it.
 * conExecuteCommand runs its text as a single command, so longer text has to go through
 * nextCommand first.
 */
#include "qz/cmdcon/cmdtext.h"

#include <new>
#include <string>

#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/convar.h"
#include "qz/cmdcon/internal.h"
#include "qz/cmdcon/outbuf.h"
#include "qz/cmdcon/registry.h"
#include "qz/common/fatal.h"
#include "qz/strex/strex.h"

namespace qz {

namespace {

constexpr size_t kWordBufStep = 16384;
constexpr size_t kWordMax = 536870911;
constexpr size_t kDeferredMax = 268435454;
constexpr size_t kAliasBytesMax = 262144;
constexpr int kAliasDepthMax = 128;

// Decoded quoted words; valid until the next word is read.
std::string &wordBuf() {
  static std::string *b = new std::string;
  return *b;
}

std::string &deferred() {
  static std::string *d = new std::string;
  return *d;
}

// Grows the buffer in whole steps rather than per byte: with 16384 bytes in use and no room left,
// need is 16385 and the reserve asks for (1 + 1) * 16384 = 32768.
void wordBufPut(char c) {
  std::string &b = wordBuf();
  if (b.size() + 1 > b.capacity()) {
    const size_t need = b.size() + 1;
    if (need > kWordMax) QZ_FATAL("oops: console command too long");
    try {
      b.reserve((need / kWordBufStep + 1) * kWordBufStep);
    } catch (const std::bad_alloc &) {
      QZ_FATAL("cmdcon: out of memory");
    }
  }
  b.push_back(c);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Index just past the quoted stretch that opens at `i`; never past the end of the text.
size_t skipQuoted(std::string_view t, size_t i) {
  const char q = t[i];
  size_t j = i + 1;
  while (j < t.size()) {
    const char c = t[j];
    if (c == q) return j + 1;
    if (c == '\\') {
      ++j;  // the backslash
      // An "\x" escape hides the x and the byte after it; the second hex digit then passes as
      // ordinary text. This has to agree with the escapes conGetWord decodes, or a command could
      // be split inside a quoted word.
      if (j < t.size() && (t[j] == 'x' || t[j] == 'X')) ++j;
      if (j < t.size()) ++j;  // the hidden byte
      continue;
    }
    ++j;
  }
  return t.size();
}

// Skips a comment that starts at the front (up to and including its newline).
void skipComment(std::string_view &t) {
  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"' || c == '\'') {
      i = skipQuoted(t, i);
      continue;
    }
    ++i;
    if (c == '\n') break;
  }
  t.remove_prefix(i);
}

void skipBlanksAndComments(std::string_view &t) {
  for (;;) {
    t = conTrimLeft(t);
    if (t.empty() || t.front() != '#') return;
    skipComment(t);
  }
}

// "wait" may be met once per alias level in one command: later deferred text joins the
// earlier one instead of replacing it, so nothing queued behind a "wait" is lost.
void deferText(std::string_view text) {
  std::string &d = deferred();
  // The extra 1 is the newline put between the pieces, which keeps the last command deferred
  // earlier apart from the first one of the new piece.
  const size_t total = d.empty() ? text.size() : d.size() + 1 + text.size();
  if (total > kDeferredMax) QZ_FATAL("console command too long");
  try {
    if (!d.empty()) d.push_back('\n');
    d.append(text);
  } catch (const std::bad_alloc &) {
    QZ_FATAL("out of memory in cmdcon");
  }
}

// Runs one command at depth 0, or the commands of an alias body at greater depths. aliasBytes sums
// the body sizes on the current chain of expansions, so aliases run one after the other do not add
// up. waitMet is set but never cleared here, so a nested "wait" still reaches conExecuteCommand.
void execNested(int depth, size_t aliasBytes, std::string_view text, bool &waitMet) {
  std::string_view rest = text;
  for (;;) {
    std::string_view cmd;
    if (depth == 0) {
      // The outermost text is taken whole and not split again. rest becomes empty, so a direct
      // "wait" has nothing to defer.
      cmd = rest;
      rest = {};
    } else {
      auto c = nextCommand(rest);
      if (!c) return;
      cmd = *c;
    }
    std::string_view args = cmd;
    auto w = conGetWord(args);
    if (w) {
      // Tested before the registry lookup, so an entry stored under this name is not reached from
      // here. The return ends this level alone: the level that expanded the alias goes on with its
      // next command.
      if (*w == "wait") {
        waitMet = true;
        std::string_view left = rest;
        skipBlanksAndComments(left);
        if (!left.empty()) deferText(left);
        return;
      }
      // The word may live in the shared buffer, which the command's own conGetWord calls
      // overwrite, so the name is copied before anything runs.
      const std::string name(*w);
      detail::RegEntry *e = detail::registryFind(name);
      if (!e) {
        conwrite("command ");
        conwriteQuoted(name);
        conwriteln(" not found");
      } else if (e->cmd) {
        e->cmd->exec(conTrimLeft(args));
      } else if (e->alias) {
        const std::string_view body = e->alias->get();
        if (!body.empty()) {
          // Both limits stop an alias that expands itself, directly or through others. A body at
          // depth 128 still runs, but an expansion from there throws. Bodies of 65535 bytes fail
          // sooner: four nested ones make 262140 bytes and a fifth would pass 262144.
          if (aliasBytes + body.size() > kAliasBytesMax || depth >= kAliasDepthMax) conThrow(ConErr::AliasTooDeep);
          // The body may redefine or remove its own alias while it runs: expand a copy.
          const std::string copy(body);
          execNested(depth + 1, aliasBytes + copy.size(), copy, waitMet);
        }
      } else {
        conwrite("command ");
        conwriteQuoted(name);
        conwriteln(" is of unknown type (internal error)");
      }
    } else if (depth == 0) {
      return;
    }
    if (depth == 0) return;
  }
}

// '$' expansion of one word of "echo".
void echoWord(std::string_view w) {
  // run marks the start of literal text not yet written, i the scan position. For "hp=$hp!" the
  // loop writes "hp=" and then the value of hp, and the tail "!" is written after the loop.
  size_t run = 0, i = 0;
  auto isNameByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (i < w.size()) {
    if (w[i] != '$') {
      ++i;
      continue;
    }
    if (i > run) conwrite(w.substr(run, i - run));
    if (i + 1 >= w.size()) {
      conwrite("$");
      run = i = w.size();
      break;
    }
    std::string_view name;
    if (w[i + 1] == '$') {
      conwrite("$");
      i += 2;
    } else if (w[i + 1] == '{') {
      const size_t close = w.find('}', i + 2);
      if (close == std::string_view::npos) {
        name = w.substr(i + 2);
        i = w.size();
      } else {
        name = w.substr(i + 2, close - (i + 2));
        i = close + 1;
      }
    } else {
      size_t j = i + 1;
      while (j < w.size() && isNameByte(w[j])) ++j;
      name = w.substr(i + 1, j - (i + 1));
      i = j;
    }
    if (!name.empty()) {
      detail::RegEntry *e = detail::registryFind(name);
      if (!e) {
        conwrite("${", name, "}");
      } else if (auto *v = dynamic_cast<ConVarBase *>(e->cmd.get())) {
        conwrite(v->strVal());
      } else {
        conwrite("${!", name, "}");
      }
    }
    run = i;
  }
  if (run < w.size()) conwrite(w.substr(run));
}

class EchoCommand final : public ConCommand {
public:
  EchoCommand() : ConCommand("echo", "write string to console") {}
  void exec(std::string_view args) override {
    if (isHelpRequest(args)) {
      showHelp();
      return;
    }
    if (!hasArgs(args)) {
      conwriteln();
      return;
    }
    // Words are joined by one space whatever blanks stood between them. Each is written before the
    // next is read, because a decoded word does not outlive the next conGetWord call.
    bool first = true;
    while (auto w = conGetWord(args)) {
      if (!first) conwrite(" ");
      first = false;
      echoWord(*w);
    }
    conwriteln();
  }
};

class AliasCommand final : public ConCommand {
public:
  AliasCommand() : ConCommand("alias", "set or remove alias") {}
  void exec(std::string_view args) override {
    if (isHelpRequest(args)) {
      showHelp();
      return;
    }
    auto w = conGetWord(args);
    if (!w || w->empty()) {
      conwriteln("alias what?");
      return;
    }
    // Reading the body reuses the word buffer: the name must be copied first.
    const std::string name(*w);
    if (name.size() > 128) {
      conwriteln("alias name too long: ", name);
      return;
    }
    auto b = conGetWord(args);
    // The body is one word, so several commands need quotes, as in alias foo "echo a; echo b".
    // Trimming makes a body of blanks count as empty, which removes an existing alias.
    const std::string body = b ? std::string(conTrim(*b)) : std::string();
    if (hasArgs(args)) {
      conwriteln("too many arguments to `alias` command");
      return;
    }
    detail::RegEntry *e = detail::registryFind(name);
    if (!e) {
      // The body is set before the alias is stored, so a body that is too big throws with nothing
      // registered.
      auto a = std::make_unique<ConAlias>();
      a->set(body);
      detail::registryStoreAlias(name, std::move(a));
    } else if (!e->alias) {
      conwriteln("can't change existing command/var to alias: ", name);
    } else if (body.empty()) {
      detail::registryRemove(name);
    } else {
      e->alias->set(body);
    }
  }
};

}  // namespace

std::string_view conTrimLeft(std::string_view s) noexcept {
  size_t i = 0;
  while (i < s.size() && conIsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view conTrim(std::string_view s) noexcept {
  s = conTrimLeft(s);
  size_t n = s.size();
  while (n > 0 && conIsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

// Plain words and quoted words without escapes are views into the caller's text, which must
// outlive them; a decoded word is a view into the shared buffer. An empty quoted word comes back
// as an empty view, not as nullopt.
std::optional<std::string_view> conGetWord(std::string_view &text, bool *decoded) {
  wordBuf().clear();
  if (decoded) *decoded = false;
  text = conTrimLeft(text);
  if (text.empty()) return std::nullopt;
  const char q = text.front();
  if (q != '"' && q != '\'') {
    size_t i = 0;
    while (i < text.size() && !conIsBlank(text[i])) ++i;
    const std::string_view w = text.substr(0, i);
    text.remove_prefix(i);
    return w;
  }
  size_t j = 1;
  while (j < text.size() && text[j] != q && text[j] != '\\') ++j;
  if (j >= text.size() || text[j] == q) {
    const std::string_view w = text.substr(1, j - 1);
    text.remove_prefix(j < text.size() ? j + 1 : j);
    return w;
  }
  if (decoded) *decoded = true;
  for (size_t i = 1; i < j; ++i) wordBufPut(text[i]);
  size_t k = j;
  while (k < text.size() && text[k] != q) {
    const char c = text[k];
    if (c != '\\' || k + 1 >= text.size()) {
      wordBufPut(c);
      ++k;
      continue;
    }
    const char e = text[k + 1];
    k += 2;
    switch (e) {
      case '"': case '\'': case '\\': wordBufPut(e); break;
      case '0': wordBufPut('\0'); break;
      case 'a': wordBufPut('\a'); break;
      case 'b': wordBufPut('\b'); break;
      case 'e': wordBufPut('\x1b'); break;
      case 'f': wordBufPut('\f'); break;
      case 'n': wordBufPut('\n'); break;
      case 'r': wordBufPut('\r'); break;
      case 't': wordBufPut('\t'); break;
      case 'v': wordBufPut('\v'); break;
      case 'x':
      case 'X': {
        // Both hex digits have to be there: "\x41" gives 4 * 16 + 1 = 65, the letter A, while in
        // "\x4" the second digit is the closing quote, hexDigit returns -1 and the word is
        // refused.
        if (k + 1 >= text.size()) conThrow(ConErr::InvalidHexEscape);
        const int hi = hexDigit(text[k]), lo = hexDigit(text[k + 1]);
        if (hi < 0 || lo < 0) conThrow(ConErr::InvalidHexEscape);
        wordBufPut(static_cast<char>(hi * 16 + lo));
        k += 2;
        break;
      }
      default: conThrow(ConErr::InvalidEscapeChar);
    }
  }
  if (k < text.size()) ++k;  // the closing quote
  text.remove_prefix(k);
  return std::string_view(wordBuf());
}

bool conParseBool(std::string_view word, bool allowNumbers, bool &ok) {
  ok = false;
  word = conTrim(word);
  if (word.size() > 5) return false;
  char low[6] = {};
  for (size_t i = 0; i < word.size(); ++i) low[i] = asciiToLower(word[i]);
  const std::string_view w(low, word.size());
  for (std::string_view f : {"f", "n", "no", "off", "ona", "false"}) {
    if (w == f) {
      ok = true;
      return false;
    }
  }
  for (std::string_view t : {"t", "y", "on", "tan", "yes", "true"}) {
    if (w == t) {
      ok = true;
      return true;
    }
  }
  if (allowNumbers) {
    if (w == "0") {
      ok = true;
      return false;
    }
    if (w == "1" || w == "-1" || w == "42") {
      ok = true;
      return true;
    }
  }
  return false;
}

std::optional<std::string_view> nextCommand(std::string_view &text) {
  for (;;) {
    size_t i = 0;
    while (i < text.size() && (conIsBlank(text[i]) || text[i] == ';')) ++i;
    // With leading blanks and separators dropped, a returned command is never empty: "; ;echo a"
    // yields "echo a" at once.
    text.remove_prefix(i);
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') {
      skipComment(text);
      if (text.empty()) return std::nullopt;
      continue;
    }
    break;
  }
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = skipQuoted(text, i);
      continue;
    }
    if (c == ';' || c == '\n') {
      const std::string_view cmd = text.substr(0, i);
      text.remove_prefix(i + 1);
      return cmd;
    }
    if (c == '#') {
      const std::string_view cmd = text.substr(0, i);
      // The '#' stays in text, so the next call finds it in front and skips the comment. A ';' or
      // newline is consumed with the cut instead.
      text.remove_prefix(i);
      return cmd;
    }
    ++i;
  }
  const std::string_view cmd = text;
  text = {};
  return cmd;
}

bool conExecuteCommand(std::string_view command) {
  ConsoleLockGuard lock;
  // The command runs from its own copy: it may queue text (moving the queue) and the
  // error report below still needs the text.
  const std::string copy(command);
  bool waitMet = false;
  try {
    execNested(0, 0, copy, waitMet);
  } catch (...) {
    conwriteln("error executing console command:");
    conwriteln(" ", copy);
  }
  return waitMet;
}

void ConAlias::set(std::string_view text) {
  if (text.size() > 65535) conThrow(ConErr::AliasTooBig);
  if (text.size() > buf_.size()) {
    // Capacity doubles from 4096, so 5000 bytes get 8192 and the largest accepted text, 65535,
    // gets 65536. Shorter text set later leaves old bytes behind it in buf_; len_ alone marks the
    // end.
    size_t cap = 4096;
    while (cap < text.size()) cap *= 2;
    try {
      buf_.resize(cap);
    } catch (const std::bad_alloc &) {
      QZ_FATAL("out of memory for alias");
    }
  }
  text.copy(buf_.data(), text.size());
  len_ = text.size();
}

std::string_view conDeferredText() { return deferred(); }

void conSetDeferredText(std::string_view text) {
  // Replaces the text where deferText appends, so an empty argument clears it.
  std::string &d = deferred();
  if (text.size() > kDeferredMax) QZ_FATAL("console command too long");
  d.assign(text);
}

namespace detail {
void cmdtextStartup() {
  cmdlistStore(std::make_unique<EchoCommand>());
  cmdlistStore(std::make_unique<AliasCommand>());
}
}  // namespace detail

}  // namespace qz
