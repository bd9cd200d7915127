/*
 * Names are looked up in a map whose entries hold either a command object or an alias, while a
 * second list keeps the names in case-blind order for display. Storing enters a name in the list
 * first and then in the map. The argument parsers take one word at a time off the front of a view
 * and report bad input by throwing through conThrow. Registry and lock are both made on first use,
 * so conStartup can register variables before it reaches the lock.
 */
#include "qz/cmdcon/registry.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "qz/cmdcon/cmdtext.h"
#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/convar.h"
#include "qz/cmdcon/inputline.h"
#include "qz/cmdcon/internal.h"
#include "qz/cmdcon/outbuf.h"
#include "qz/cmdcon/queue.h"
#include "qz/strex/strex.h"

namespace qz {

namespace {

// Map keys compare byte by byte, so names that differ in case are separate entries, though they
// sort next to each other in the list. std::less<> allows lookup by string_view without building a
// string.
struct Registry {
  std::map<std::string, detail::RegEntry, std::less<>> map;
  std::vector<std::string> sorted;
};

// Never destroyed: commands may still run from other threads while the process exits.
Registry &reg() {
  static Registry *r = new Registry;
  return *r;
}

// Recursive, since code that holds the console lock calls functions that take it again, as
// conRunQueue does with concmdPrepend.
std::recursive_mutex &conMutex() {
  static std::recursive_mutex *m = new std::recursive_mutex;
  return *m;
}

void sortNames() { std::stable_sort(reg().sorted.begin(), reg().sorted.end(), nameLessCI); }

void cmdlistCommand() {
  const Registry &r = reg();
  // The column is as wide as the longest name, capped at 64: with names of 3 and 10 characters the
  // first gets 7 spaces, and a name of 70 gets none.
  size_t width = 0;
  for (const std::string &n : r.sorted) {
    if (r.map.count(n)) width = std::max(width, std::min<size_t>(n.size(), 64));
  }
  for (const std::string &n : r.sorted) {
    auto it = r.map.find(n);
    if (it == r.map.end()) continue;
    conwrite(n);
    for (size_t i = n.size(); i < width; ++i) conwrite(" ");
    if (it->second.cmd) {
      conwriteln(" -- ", it->second.cmd->help);
    } else {
      conwriteln(" -- alias");
    }
  }
}

}  // namespace

// ---- errors

const char *conErrMessage(ConErr e) noexcept {
  switch (e) {
    case ConErr::InvalidNumber: return "invalid number";
    case ConErr::InvalidString: return "invalid string";
    case ConErr::InvalidBoolean: return "invalid boolean";
    case ConErr::InvalidInteger: return "invalid integer number";
    case ConErr::InvalidEnum: return "invalid enumeration value";
    case ConErr::Overflow: return "overflow in integral conversion";
    case ConErr::InvalidHexEscape: return "invalid hex escape";
    case ConErr::InvalidEscapeChar: return "invalid escape char";
    case ConErr::ArgumentExpected: return "argument expected";
    case ConErr::TooManyArguments: return "too many arguments";
    case ConErr::UnparsableType: return "can't parse given argument type (internal error)";
    case ConErr::AliasTooBig: return "alias text too big";
    case ConErr::AliasTooDeep: return "alias expansion too deep";
  }
  return "?";
}

void conThrow(ConErr e) { throw ConParseError(conErrMessage(e)); }

// ---- commands

ConCommand::ConCommand(std::string_view n, std::string_view h) : name(n), help(h) {}
ConCommand::~ConCommand() = default;

void ConCommand::showHelp() { conwriteln(name, " -- ", help); }

// Just the first word is looked at, so "? x" shows the help here, while isHelpRequest refuses it.
void ConCommand::exec(std::string_view args) {
  auto w = conGetWord(args);
  if (w && *w == "?") showHelp();
}

// ---- lock

void consoleLock() { conMutex().lock(); }
void consoleUnlock() { conMutex().unlock(); }

// ---- registry

bool nameLessCI(std::string_view a, std::string_view b) noexcept {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes compare as unsigned, so those above 0x7F sort after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(asciiToLower(a[i]));
    const auto cb = static_cast<unsigned char>(asciiToLower(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// The duplicate check looks in the map, not in the list. It must therefore run before the name is
// stored in the map, or the name would never be listed, and each call needs a store after it.
void cmdlistAddName(std::string_view name) {
  if (name.empty()) return;
  Registry &r = reg();
  if (r.map.find(name) != r.map.end()) return;
  r.sorted.emplace_back(name);
  sortNames();
}

ConCommand *cmdlistStore(std::unique_ptr<ConCommand> cmd) {
  if (!cmd || cmd->name.empty()) return nullptr;
  cmdlistAddName(cmd->name);
  ConCommand *raw = cmd.get();
  detail::RegEntry &e = reg().map[raw->name];
  // An alias or command already under this name is destroyed here, so pointers to the old object
  // do not outlive this call.
  e.alias.reset();
  e.cmd = std::move(cmd);
  return raw;
}

bool conHasCommand(std::string_view name) { return detail::registryFind(name) != nullptr; }

ConCommand *conFindCommand(std::string_view name) {
  detail::RegEntry *e = detail::registryFind(name);
  return e ? e->cmd.get() : nullptr;
}

// Null for an unknown name, an alias and a plain command alike: dynamic_cast passes a null pointer
// through as null.
ConVarBase *conFindVar(std::string_view name) { return dynamic_cast<ConVarBase *>(conFindCommand(name)); }

ConAlias *conFindAlias(std::string_view name) {
  detail::RegEntry *e = detail::registryFind(name);
  return e ? e->alias.get() : nullptr;
}

// A copy, so the caller may loop over it while names are added or removed.
std::vector<std::string> conSortedNames() { return reg().sorted; }

void conSetArgCompleter(std::string_view name, ConArgCompleter completer) {
  if (ConCommand *c = conFindCommand(name)) c->argCompleter = std::move(completer);
}

void conSetVarReadOnly(std::string_view name) {
  ConsoleLockGuard lock;
  if (ConVarBase *v = conFindVar(name)) v->setReadOnly(true);
}

// The part after the last dot or colon: "a::b.c" gives "c", and a name without either comes back
// whole.
std::string_view ConIdent::name() const {
  const size_t p = qualified.find_last_of(".:");
  return p == std::string_view::npos ? qualified : qualified.substr(p + 1);
}

namespace detail {

RegEntry *registryFind(std::string_view name) {
  Registry &r = reg();
  auto it = r.map.find(name);
  return it == r.map.end() ? nullptr : &it->second;
}

void registryStoreAlias(std::string_view name, std::unique_ptr<ConAlias> alias) {
  cmdlistAddName(name);
  RegEntry &e = reg().map[std::string(name)];
  e.cmd.reset();
  e.alias = std::move(alias);
}

// The name is read again after the map entry is erased, so it must not view text owned by that
// entry.
void registryRemove(std::string_view name) {
  Registry &r = reg();
  auto it = r.map.find(name);
  if (it == r.map.end()) return;
  r.map.erase(it);
  auto s = std::find(r.sorted.begin(), r.sorted.end(), name);
  if (s != r.sorted.end()) r.sorted.erase(s);
}

void funcArgParseError(const ConCommand &cmd, uint32_t argNo) {
  conwriteln("error parsing argument #", argNo, " for command '", cmd.name, "'");
}

void funcArgMissing(const ConCommand &cmd, uint32_t argNo) {
  conwriteln("required argument #", argNo, " for command '", cmd.name, "' is missing");
}

void funcTooManyArgs(const ConCommand &cmd) { conwriteln("too many args for command '", cmd.name, "'"); }

}  // namespace detail

// ---- argument parsers

bool isHelpRequest(std::string_view args) {
  args = conTrimLeft(args);
  if (args.empty() || args.front() != '?') return false;
  return conTrimLeft(args.substr(1)).empty();
}

bool hasArgs(std::string_view args) {
  return std::any_of(args.begin(), args.end(), [](char c) { return !conIsBlank(c); });
}

std::string parseStringArg(std::string_view &args) {
  auto w = conGetWord(args);
  if (!w) conThrow(ConErr::ArgumentExpected);
  // The word must be followed by a blank or the end; text stuck to it is an error rather than the
  // next argument.
  if (!args.empty() && !conIsBlank(args.front())) conThrow(ConErr::InvalidString);
  return std::string(*w);
}

bool parseBoolArg(std::string_view &args) {
  auto w = conGetWord(args);
  if (!w) conThrow(ConErr::ArgumentExpected);
  bool ok = false;
  const bool v = conParseBool(*w, true, ok);
  if (!ok) conThrow(ConErr::InvalidBoolean);
  return v;
}

namespace {

// A boolean word stands for 1 or 0; anything else must be a number to its end.
template <typename T>
T parseNumberArg(std::string_view &args, T (*parse)(std::string_view &)) {
  auto w = conGetWord(args);
  if (!w) conThrow(ConErr::ArgumentExpected);
  bool ok = false;
  const bool b = conParseBool(*w, false, ok);
  if (ok) return b ? 1 : 0;
  // The number parser moves the front of t past what it read, so a rest such as the x of "12x"
  // makes the argument invalid.
  std::string_view t = *w;
  const T v = parse(t);
  if (!t.empty()) conThrow(ConErr::InvalidNumber);
  return v;
}

}  // namespace

int32_t parseIntArg(std::string_view &args) { return parseNumberArg(args, parseInt); }

uint32_t parseUintArg(std::string_view &args) { return parseNumberArg(args, parseUint); }

// ---- start-up

void conStartup() {
  // The flag is set before the steps, so a nested call returns at once. It is a plain bool, so the
  // first call must finish before other threads call this.
  static bool done = false;
  if (done) return;
  done = true;
  detail::consoleDumpStartup();                                      // 1. "console_dump"
  conMutex();                                                        // 2. the console lock
  detail::outbufStartup();                                           // 3, 4. buffer, "con_bufsize", "con_bufmaxsize"
  /* 5. parse errors carry static messages: nothing to create */
  detail::cmdtextStartup();                                          // 6. "echo", "alias"
  detail::convarStartup();                                           //    "uvar_create", "uvar_remove"
  conRegFunc(cmdlistCommand, "cmdlist", "list all known commands and variables");  // 7.
  detail::inputStartup();                                            // 8. "r_conhistmax"
  detail::queueStartup();                                            // 9. the command queue
  detail::queueExecStartup();                                        // 10. "exec"
}

}  // namespace qz
