/*
 * Gives the console typed variables: text typed after a variable's name is parsed, checked against
 * the range, passed through the hooks and stored, and with no text the value is printed. Each
 * ConVar<T> reads and writes through get() and set(), which prefer the getter and setter and
 * otherwise use the variable pointed to. exec() is the console path with read-only check, clamping
 * and hooks, while the setXxxValue() methods go straight to set(). The integer parsers share
 * parseMagnitude() and consume text from the front of the caller's view. Registration hands the
 * object to the command registry, which owns it from then on; convarStartup() adds the two
 * commands that create and remove user variables.
 */
#include "qz/cmdcon/convar.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "qz/cmdcon/cmdtext.h"
#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/inputline.h"
#include "qz/cmdcon/internal.h"
#include "qz/cmdcon/outbuf.h"
#include "qz/common/fatal.h"
#include "qz/strex/strex.h"

namespace qz {

namespace {

// Types that get() and set() access through std::atomic_ref; the others are read and written
// plainly, so they need the same thread or outside locking.
template <typename T> constexpr bool kAtomic = std::is_same_v<T, bool> || std::is_same_v<T, ConDump>;
// Types for which exec() accepts the word "toggle". For a string, a char or a ConDump that word
// goes to the ordinary parser instead.
template <typename T>
constexpr bool kNumeric = std::is_same_v<T, bool> || std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> ||
                          std::is_same_v<T, float> || std::is_same_v<T, double>;

// Value of a digit in bases up to 36. Anything else gives 99, which is above every radix used
// here, so callers need only the one test against the radix.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The magnitude of an integer at the front of `t`; `neg` tells whether a '-' came first.
uint64_t parseMagnitude(std::string_view &t, bool allowNeg, bool &neg) {
  // The view is consumed as parsing goes on, so after a throw the caller's text may already be
  // partly eaten. On success it starts at the first character that is not part of the number:
  // "12abc" gives 12 and leaves "abc".
  neg = false;
  t = conTrimLeft(t);
  if (t.empty()) conThrow(ConErr::InvalidInteger);
  if (t.front() == '+') {
    t.remove_prefix(1);
  } else if (t.front() == '-') {
    // A '-' is refused before any digit is read, so even "-0" is an error for the unsigned
    // parsers.
    if (!allowNeg) conThrow(ConErr::InvalidInteger);
    neg = true;
    t.remove_prefix(1);
  }
  if (t.empty()) conThrow(ConErr::InvalidInteger);
  unsigned radix = 10;
  bool haveDigit = false;
  if (t.front() == '0') {
    t.remove_prefix(1);
    if (t.empty()) return 0;
    const char p = t.front();
    if (p == 'b' || p == 'B') radix = 2;
    else if (p == 'o' || p == 'O') radix = 8;
    else if (p == 'd' || p == 'D') radix = 10;
    else if (p == 'x' || p == 'X') radix = 16;
    if (p == 'b' || p == 'B' || p == 'o' || p == 'O' || p == 'd' || p == 'D' || p == 'x' || p == 'X') {
      t.remove_prefix(1);
      // A radix prefix needs a real digit right behind it: "0x1F" gives 31, while "0x", "0x_1" and
      // "0b2" are errors.
      if (t.empty() || static_cast<unsigned>(digitValue(t.front())) >= radix) conThrow(ConErr::InvalidInteger);
    } else {
      if (p != '_' && !(p >= '0' && p <= '9')) conThrow(ConErr::InvalidInteger);
      // With that zero counted as a digit, an underscore may follow it, so "0_7" is 7.
      haveDigit = true;  // the leading zero
    }
  } else if (static_cast<unsigned>(digitValue(t.front())) >= radix) {
    conThrow(ConErr::InvalidInteger);
  }
  uint64_t v = 0;
  bool lastUnderscore = false;
  while (!t.empty()) {
    const char c = t.front();
    if (c == '_') {
      // An underscore may only stand between digits: one before the first digit or two in a row is
      // an error, and the test after the loop rejects one at the end.
      if (lastUnderscore || !haveDigit) conThrow(ConErr::InvalidInteger);
      lastUnderscore = true;
      t.remove_prefix(1);
      continue;
    }
    const auto d = static_cast<unsigned>(digitValue(c));
    if (d >= radix) break;
    // Tests before multiplying, since the product itself would wrap unnoticed. With v =
    // 1844674407370955161 in decimal, a next digit of 5 gives exactly the 64-bit maximum and
    // passes; for 6 the limit drops to 1844674407370955160 and the parser throws.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / radix) conThrow(ConErr::Overflow);
    v = v * radix + d;
    lastUnderscore = false;
    haveDigit = true;
    t.remove_prefix(1);
  }
  if (lastUnderscore) conThrow(ConErr::InvalidInteger);
  return v;
}

// Turns a missing word into an exception. The view returned may lie in the shared word buffer, so
// use or copy it before reading the next word.
std::string_view nextWordOrThrow(std::string_view &args) {
  auto w = conGetWord(args);
  if (!w) conThrow(ConErr::ArgumentExpected);
  return *w;
}

// Decimal floating point: optional sign, digits, fraction, exponent; nothing else.
double parseDecimalDouble(std::string_view w) {
  // The whole word is checked against the grammar before strtod sees it, because strtod would also
  // take "inf", "nan" and hexadecimal, and would stop quietly at trailing junk.
  size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  size_t digits = 0;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i, ++digits;
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point are enough: "1." and ".5" pass, "." alone does not.
  if (digits == 0) conThrow(ConErr::InvalidNumber);
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    size_t j = i + 1;
    if (j < w.size() && (w[j] == '+' || w[j] == '-')) ++j;
    size_t ed = 0;
    while (j < w.size() && w[j] >= '0' && w[j] <= '9') ++j, ++ed;
    // An 'e' must be followed by at least one digit, so "1e" and "1e+" are errors rather than 1.
    if (ed == 0) conThrow(ConErr::InvalidNumber);
    i = j;
  }
  if (i != w.size()) conThrow(ConErr::InvalidNumber);
  // strtod needs a terminating zero, which a string_view does not promise. A value too large for a
  // double, such as "1e999", comes back as infinity.
  const std::string s(w);
  return std::strtod(s.c_str(), nullptr);
}

// Tries the word as a boolean first, so a floating-point variable also takes the boolean words, as
// 1 or 0. Only a word that conParseBool() turns down has to be a decimal number.
double parseFloating(std::string_view &args) {
  const std::string_view w = nextWordOrThrow(args);
  bool ok = false;
  const bool b = conParseBool(w, false, ok);
  if (ok) return b ? 1.0 : 0.0;
  return parseDecimalDouble(w);
}

// Picks the parser at compile time. The last branch is for ConDump, the one type of ConVarType not
// named above it.
template <typename T> T parseArg(std::string_view &args) {
  if constexpr (std::is_same_v<T, bool>) return parseBoolArg(args);
  else if constexpr (std::is_same_v<T, uint32_t>) return parseUintArg(args);
  else if constexpr (std::is_same_v<T, int32_t>) return parseIntArg(args);
  else if constexpr (std::is_same_v<T, float>) return parseFloatArg(args);
  else if constexpr (std::is_same_v<T, double>) return parseDoubleArg(args);
  else if constexpr (std::is_same_v<T, std::string>) return parseStringArgCopy(args);
  else if constexpr (std::is_same_v<T, char>) return parseCharArg(args);
  else return parseConDumpArg(args);
}

const char *dumpName(ConDump d) {
  switch (d) {
    case ConDump::None: return "none";
    case ConDump::Stdout: return "stdout";
    case ConDump::Stderr: return "stderr";
  }
  // Reached only by a value outside the enum, which a module can put in its variable by a cast.
  // strVal() tests for the null and prints the number.
  return nullptr;
}

// Nearest 64-bit integer of a double, saturating; NaN gives 0.
int64_t roundToInt64Sat(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // 2^63 is exact as a double but the largest int64_t is not, so the upper test is >= 2^63. The
  // lower limit, -2^63, is exact and in range, hence the plain <.
  if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// ---- user variables

template <typename T> void createUserVar(const std::string &name, T init) {
  auto *v = new ConVar<T>(std::make_unique<T>(std::move(init)), name, "");
  // Written to the field directly because setAttrs() masks the User bit out. This is the only
  // place here that sets it, and uvar_remove relies on it.
  v->attrs = ConVarAttr::User;
  cmdlistStore(std::unique_ptr<ConCommand>(v));
}

// Creates a variable that owns its storage. Missing or empty arguments end the command without a
// message; a taken name or an unknown type prints one.
class UvarCreateCommand final : public ConCommand {
public:
  UvarCreateCommand()
      : ConCommand("uvar_create",
                   "create user convar: userconvar \"<type> <name>\"; type is <int|str|bool|float|double>") {}
  void exec(std::string_view args) override {
    if (isHelpRequest(args)) {
      showHelp();
      return;
    }
    if (!hasArgs(args)) return;
    auto t = conGetWord(args);
    if (!t || t->empty()) return;
    // Reading the name reuses the word buffer: copy the type first.
    const std::string type(*t);
    auto n = conGetWord(args);
    if (!n || n->empty()) return;
    const std::string name(*n);
    // The test covers every console command, not just variables, so a user variable cannot take
    // the place of a built-in command.
    if (conHasCommand(name)) {
      conwriteln("console variable '", name, "' already exists");
      return;
    }
    // New float and double variables start as NaN, the others as 0, false or an empty string.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (type == "int") createUserVar<int32_t>(name, 0);
    else if (type == "str") createUserVar<std::string>(name, std::string());
    else if (type == "bool") createUserVar<bool>(name, false);
    else if (type == "float") createUserVar<float>(name, std::numeric_limits<float>::quiet_NaN());
    else if (type == "double") createUserVar<double>(name, nan);
    else conwriteln("can't create console variable '", std::string_view(name), "' of unknown type '", std::string_view(type), "'");
  }
};

// Removes a variable only after three checks, each with its own message: the name exists, it is a
// variable, and it carries the User bit. Variables registered by modules therefore stay.
class UvarRemoveCommand final : public ConCommand {
public:
  UvarRemoveCommand() : ConCommand("uvar_remove", "remove user convar: killuserconvar \"<name>\"") {}
  void exec(std::string_view args) override {
    if (isHelpRequest(args)) {
      showHelp();
      return;
    }
    if (!hasArgs(args)) return;
    auto n = conGetWord(args);
    if (!n || n->empty()) return;
    const std::string name(*n);
    detail::RegEntry *e = detail::registryFind(name);
    if (!e) {
      conwriteln("console variable '", name, "' doesn't exist");
      return;
    }
    // A plain command in the registry is no ConVarBase, so the cast gives null for it.
    auto *v = dynamic_cast<ConVarBase *>(e->cmd.get());
    if (!v) {
      conwriteln("console command '", name, "' is not a var");
      return;
    }
    if (!v->isUserVar()) {
      conwriteln("console command '", name, "' is not a uservar");
      return;
    }
    // The entry may be gone after this, so neither e nor v is used again.
    detail::registryRemove(name);
  }
};

}  // namespace

// ---- number parsers

uint64_t parseUlong(std::string_view &text) {
  bool neg = false;
  return parseMagnitude(text, false, neg);
}

int64_t parseLong(std::string_view &text) {
  bool neg = false;
  const uint64_t m = parseMagnitude(text, true, neg);
  if (neg) {
    // A negative magnitude may be one larger than a positive one, 2^63 against 2^63 - 1.
    if (m > 9223372036854775808ull) conThrow(ConErr::Overflow);
    // The magnitude 2^63 has no positive int64_t to negate, so it is mapped to the minimum by
    // hand.
    return m == 9223372036854775808ull ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(m);
  }
  if (m > 9223372036854775807ull) conThrow(ConErr::Overflow);
  return static_cast<int64_t>(m);
}

uint32_t parseUint(std::string_view &text) {
  const uint64_t v = parseUlong(text);
  if (v > 0xFFFFFFFFull) conThrow(ConErr::Overflow);
  return static_cast<uint32_t>(v);
}

int32_t parseInt(std::string_view &text) {
  const int64_t v = parseLong(text);
  // Parsing in 64 bits first lets out-of-range input be reported as Overflow instead of being cut:
  // "2147483648" throws and "-2147483648" passes.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) conThrow(ConErr::Overflow);
  return static_cast<int32_t>(v);
}

// ---- console parsers

float parseFloatArg(std::string_view &args) { return static_cast<float>(parseFloating(args)); }
double parseDoubleArg(std::string_view &args) { return parseFloating(args); }

std::string parseStringArgCopy(std::string_view &args) {
  const std::string_view w = nextWordOrThrow(args);
  // Text stuck to the end of the word is an error, so it cannot be taken for a separate argument.
  // At the end of the line there is nothing to check.
  if (!args.empty() && !conIsBlank(args.front())) conThrow(ConErr::InvalidString);
  return std::string(w);
}

char parseCharArg(std::string_view &args) {
  const std::string_view w = nextWordOrThrow(args);
  // Both an empty word and one of two or more bytes end here; the length is counted in bytes.
  if (w.size() != 1) conThrow(ConErr::ArgumentExpected);
  if (!args.empty() && !conIsBlank(args.front())) conThrow(ConErr::InvalidString);
  return w.front();
}

ConDump parseConDumpArg(std::string_view &args) {
  const std::string_view w = nextWordOrThrow(args);
  // Exact names are tried first, then names in any letter case, and last the numbers 0 to 2.
  for (int i = 0; i < 3; ++i) {
    if (w == dumpName(static_cast<ConDump>(i))) return static_cast<ConDump>(i);
  }
  for (int i = 0; i < 3; ++i) {
    if (strEqualCI(w, dumpName(static_cast<ConDump>(i)))) return static_cast<ConDump>(i);
  }
  // Must come before the number branch, which looks at the first character.
  if (w.empty()) conThrow(ConErr::InvalidEnum);
  std::string_view t = w;
  int64_t v = -1;
  try {
    // Only a leading '-' needs the signed parser. Other numbers are read unsigned and capped at 3,
    // so a huge value such as 18446744073709551615 does not turn into -1 in the cast; 3 is already
    // outside the enum and is refused below.
    if (t.front() == '-') v = parseLong(t);
    else v = static_cast<int64_t>(std::min<uint64_t>(parseUlong(t), 3));
  } catch (const ConParseError &) {
    conThrow(ConErr::InvalidEnum);
  }
  // The number must use up the whole word, so "1x" is refused although it begins with a valid
  // value.
  if (!t.empty() || v < 0 || v > 2) conThrow(ConErr::InvalidEnum);
  return static_cast<ConDump>(v);
}

int64_t conDoubleToInt64(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // From 2^63 up the value is taken as unsigned; beyond 2^64 it saturates.
  if (r >= 18446744073709551616.0) return static_cast<int64_t>(std::numeric_limits<uint64_t>::max());
  // Keeps the unsigned bit pattern: 2^63 comes back as the most negative int64_t, and a caller
  // that casts the result to uint64_t has 2^63 again.
  if (r >= 9223372036854775808.0) return static_cast<int64_t>(static_cast<uint64_t>(r));
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Wraps instead of saturating at 32 bits: 4294967297.0 gives 1 and -1.0 gives 0xFFFFFFFF.
uint32_t conDoubleToUint32Low(double v) { return static_cast<uint32_t>(static_cast<uint64_t>(conDoubleToInt64(v))); }

// ---- completers

void toggleArgCompleter(ConCommand &) {
  // Only the text left of the cursor counts. The command word is skipped, and what remains is the
  // argument typed so far.
  std::string_view line = conInputText().substr(0, conInputCursor());
  line = conTrimLeft(line);
  size_t i = 0;
  while (i < line.size() && !conIsBlank(line[i])) ++i;
  line = conTrimLeft(line.substr(i));
  if (line.empty()) {
    conwriteln("  toggle?");
    return;
  }
  constexpr std::string_view kToggle = "toggle";
  // True when the typed text is a prefix of "toggle". After "to" the loop adds "ggle" and then a
  // blank; after the full word only the blank is added.
  if (line.size() <= kToggle.size() && kToggle.substr(0, line.size()) == line) {
    const size_t typed = line.size();
    for (size_t k = typed; k < kToggle.size(); ++k) conAddInputChar(static_cast<unsigned char>(kToggle[k]));
    conAddInputChar(' ');
  }
}

void conDumpArgCompleter(ConCommand &cmd) {
  static constexpr std::string_view kNames[] = {"none", "stdout", "stderr"};
  conCompleteFromList(cmd, kNames);
}

// ---- ConVarBase

void ConVarBase::setReadOnly(bool on) {
  if (on) attrs |= ConVarAttr::ReadOnly;
  else attrs &= ~static_cast<uint32_t>(ConVarAttr::ReadOnly);
}

// ---- ConVar<T>

template <ConVarType T> ConVar<T>::ConVar(T *var, std::string_view name, std::string_view help) : ConVarBase(name, help), var_(var) {
  // These three types are clamped by exec(), so without an explicit range they get their full one
  // and the clamp changes nothing. For the other types min_ and max_ stay at T{} and exec() does
  // not look at them.
  if constexpr (std::is_same_v<T, uint32_t>) {
    min_ = 0;
    max_ = std::numeric_limits<uint32_t>::max();
  } else if constexpr (std::is_same_v<T, int32_t>) {
    min_ = std::numeric_limits<int32_t>::min();
    max_ = std::numeric_limits<int32_t>::max();
  } else if constexpr (std::is_same_v<T, ConDump>) {
    min_ = ConDump::None;
    max_ = ConDump::Stderr;
  }
}

// minv must not exceed maxv: exec() applies the lower bound first and the upper one second, so
// with crossed bounds every assignment would end at maxv.
template <ConVarType T>
ConVar<T>::ConVar(T *var, T minv, T maxv, std::string_view name, std::string_view help)
    : ConVarBase(name, help), var_(var), min_(minv), max_(maxv) {}

template <ConVarType T>
ConVar<T>::ConVar(std::unique_ptr<T> cell, std::string_view name, std::string_view help) : ConVar(cell.get(), name, help) {
  // Moving the unique_ptr does not move the cell, so the var_ set by the delegated constructor
  // stays valid for the life of the object.
  owned_ = std::move(cell);
}

template <ConVarType T> ConVar<T>::~ConVar() = default;

// A getter wins over the variable. With neither, the result is T{}: 0, false or an empty string.
template <ConVarType T> T ConVar<T>::get() {
  if (getter) return getter(*this);
  if (!var_) return T{};
  // Relaxed order makes just this one value free of tearing and data races. It does not make other
  // data written before it visible to the reader.
  if constexpr (kAtomic<T>) return std::atomic_ref<T>(*var_).load(std::memory_order_relaxed);
  else return *var_;
}

// The raw store behind both the console path and the programmatic setters: no clamping, no hooks,
// no read-only test. Without a setter and without a variable the value is dropped.
template <ConVarType T> void ConVar<T>::set(T v) {
  if (setter) {
    setter(*this, std::move(v));
    return;
  }
  if (!var_) return;
  if constexpr (kAtomic<T>) std::atomic_ref<T>(*var_).store(v, std::memory_order_relaxed);
  else *var_ = std::move(v);
}

// Console entry point: help, then printing, then assignment. Parse errors leave as exceptions
// before a hook has run or the value has changed.
template <ConVarType T> void ConVar<T>::exec(std::string_view args) {
  if (isHelpRequest(args)) {
    showHelp();
    return;
  }
  if (!hasArgs(args)) {
    printValue();
    return;
  }
  // Comes after help and printing, so a read-only variable can still be shown. The attempted
  // assignment is ignored without a message.
  if (isReadOnly()) return;
  if constexpr (kNumeric<T>) {
    args = conTrim(args);
    if (args == "toggle") {
      // The hook may veto, so it runs before the old value is even read.
      if (beforeChange && !beforeChange(*this, "toggle")) return;
      // The value is read once, so the new value and the one reported to onChanged agree even if a
      // getter would answer differently next time. Any non-zero number, NaN included, toggles to
      // 0, and 0 toggles to 1.
      const T old = get();
      T nv;
      if constexpr (std::is_same_v<T, bool>) nv = !old;
      else nv = (old == 0) ? T(1) : T(0);
      set(nv);
      if (onChanged) onChanged(*this, old, nv);
      if (afterChange) afterChange(*this, "toggle");
      return;
    }
  }
  std::string_view rest = args;
  T v = parseArg<T>(rest);
  // Exactly one value is allowed. The test stands before the hooks, so "5 6" changes nothing.
  if (hasArgs(rest)) conThrow(ConErr::TooManyArguments);
  if constexpr (ConRangeType<T>) {
    // Out-of-range input is pulled to the nearest bound instead of refused: with a range of 30 to
    // 600, 10 stores 30 and 9999 stores 600.
    if (v < min_) v = min_;
    if (v > max_) v = max_;
  }
  if (beforeChange && !beforeChange(*this, args)) return;
  T old{};
  // Fetched only when someone will receive it, since get() may run a getter or copy a string.
  if (onChanged) old = get();
  set(v);
  // Receives the parsed and clamped value, not a fresh read, so a setter that stores something
  // else is not reflected here.
  if (onChanged) onChanged(*this, old, v);
  if (afterChange) afterChange(*this, args);
}

template <ConVarType T> void ConVar<T>::printValue() {
  if constexpr (std::is_same_v<T, std::string>) {
    const std::string v = get();
    conwrite(name, " ");
    conwriteQuoted(v);
    conwriteln();
  } else if constexpr (std::is_same_v<T, char>) {
    const char c = get();
    const auto u = static_cast<unsigned char>(c);
    conwrite(name, " ");
    // Control bytes, the blank, DEL, the quote and the backslash go through the quoting writer.
    // Everything else, bytes above 0x7F included, is written as it is between plain quotes.
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '\\') {
      conwriteQuoted(std::string_view(&c, 1));
    } else {
      conwrite("\"", std::string_view(&c, 1), "\"");
    }
    conwriteln();
  } else if constexpr (std::is_same_v<T, bool>) {
    conwriteln(name, " ", get() ? "tan" : "ona");
  } else {
    conwriteln(name, " ", strVal());
  }
}

template <ConVarType T> bool ConVar<T>::isString() const { return std::is_same_v<T, std::string>; }

// Formatted types share text_, so a second call on the same variable overwrites the view from the
// first. Names and booleans point to constant text instead.
template <ConVarType T> std::string_view ConVar<T>::strVal() {
  int n = -1;
  if constexpr (std::is_same_v<T, bool>) {
    return get() ? "tan" : "ona";
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    const auto v = static_cast<unsigned long long>(get());
    // Hexadecimal is padded to six digits, the width of an rrggbb colour: 0xFF prints as 0x0000ff.
    // Larger values use more digits and are not cut.
    n = std::snprintf(text_, sizeof text_, isHex() ? "0x%06llx" : "%llu", v);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    n = std::snprintf(text_, sizeof text_, "%lld", static_cast<long long>(get()));
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    n = std::snprintf(text_, sizeof text_, "%g", static_cast<double>(get()));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (getter) {
      // A getter hands back a fresh string: keep what fits in the text buffer.
      const std::string v = get();
      n = std::snprintf(text_, sizeof text_, "%s", v.c_str());
    } else {
      // Points straight into the module's own string, so the view is good only until that string
      // changes.
      return var_ ? std::string_view(*var_) : std::string_view();
    }
  } else if constexpr (std::is_same_v<T, char>) {
    // A single byte without a terminator, so use the view's length and not C string functions.
    text_[0] = get();
    return std::string_view(text_, 1);
  } else {
    const ConDump d = get();
    if (const char *nm = dumpName(d)) return nm;
    n = std::snprintf(text_, sizeof text_, "%lld", static_cast<long long>(static_cast<int32_t>(d)));
  }
  if (n < 0 || static_cast<size_t>(n) >= sizeof text_) return "?";
  return std::string_view(text_, static_cast<size_t>(n));
}

// Each type has an integer reading, and a string's is 0. A char counts as an unsigned byte, so
// 0xE9 gives 233 and not -23.
template <ConVarType T> int64_t ConVar<T>::intVal() {
  if constexpr (std::is_same_v<T, bool>) return get() ? 1 : 0;
  else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) return conDoubleToInt64(static_cast<double>(get()));
  else if constexpr (std::is_same_v<T, std::string>) return 0;
  else if constexpr (std::is_same_v<T, char>) return static_cast<unsigned char>(get());
  else if constexpr (std::is_same_v<T, ConDump>) return static_cast<int32_t>(get());
  else return static_cast<int64_t>(get());
}

// A string has no numeric reading and gives NaN, which a caller can tell apart from a real 0.
template <ConVarType T> double ConVar<T>::doubleVal() {
  if constexpr (std::is_same_v<T, bool>) return get() ? 1.0 : 0.0;
  else if constexpr (std::is_same_v<T, std::string>) return std::numeric_limits<double>::quiet_NaN();
  else if constexpr (std::is_same_v<T, char>) return static_cast<unsigned char>(get());
  else if constexpr (std::is_same_v<T, ConDump>) return static_cast<int32_t>(get());
  else return static_cast<double>(get());
}

template <ConVarType T> void ConVar<T>::setIntValue(int64_t v, bool isSigned) {
  if constexpr (std::is_same_v<T, bool>) {
    set(v != 0);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    set(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  } else if constexpr (std::is_same_v<T, int32_t>) {
    set(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    set(static_cast<T>(static_cast<uint64_t>(v)));
  } else if constexpr (std::is_same_v<T, std::string>) {
    // The signed flag matters only for text: the same bits of -1 become "-1" or
    // "18446744073709551615".
    char buf[32];
    if (isSigned) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    set(std::string(buf));
  } else if constexpr (std::is_same_v<T, char>) {
    set(static_cast<char>(static_cast<uint64_t>(v) & 0xFF));
  } else {
    // A number outside the enum is reported and the old value stays.
    if (v >= 0 && v <= 2) set(static_cast<ConDump>(v));
    else conwriteln("invalid enum value '", static_cast<uint64_t>(v), "' for variable '", name, "'");
  }
}

template <ConVarType T> void ConVar<T>::setDoubleValue(double v) {
  if constexpr (std::is_same_v<T, bool>) {
    set(v != 0);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    set(conDoubleToUint32Low(v));
  } else if constexpr (std::is_same_v<T, int32_t>) {
    // Saturates where the uint32_t branch wraps: 3e9 becomes 2147483647 here, and NaN becomes 0.
    const int64_t r = roundToInt64Sat(v);
    set(static_cast<int32_t>(std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    set(static_cast<T>(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    char buf[64];
    // %g keeps six significant digits, so 1234567.0 is stored as "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    set(std::string(buf));
  } else if constexpr (std::is_same_v<T, char>) {
    set(static_cast<char>(static_cast<uint64_t>(conDoubleToInt64(v)) & 0xFF));
  } else {
    // Exact comparison means 1.5 and NaN are refused instead of rounded, and the cast below only
    // sees values that fit.
    if (v == 0.0 || v == 1.0 || v == 2.0) set(static_cast<ConDump>(static_cast<int32_t>(v)));
    else conwriteln("invalid enum value '", v, "' for variable '", name, "'");
  }
}

template <ConVarType T> void ConVar<T>::setStrValue(std::string_view s) {
  if constexpr (std::is_same_v<T, std::string>) {
    set(std::string(s));
  } else if constexpr (std::is_same_v<T, ConDump>) {
    std::string_view t = s;
    // A caller outside the console gets no exception for a bad name; it is reported as a line of
    // output and the value stays.
    try {
      const ConDump d = parseConDumpArg(t);
      if (hasArgs(t)) conThrow(ConErr::InvalidEnum);
      set(d);
    } catch (const ConParseError &) {
      conwriteln("invalid enum value '", s, "' for variable '", name, "'");
    }
  }
}

// setStrValue() keeps no reference to the caller's text, since it builds its own string or parses
// a value, so the copying form needs nothing more.
template <ConVarType T> void ConVar<T>::setStrValueCopy(std::string_view s) { setStrValue(s); }

// The member definitions are in this file alone, and the header declares these same instantiations
// extern. A new value type needs a line in both places, besides the ConVarType concept.
template class ConVar<bool>;
template class ConVar<uint32_t>;
template class ConVar<int32_t>;
template class ConVar<float>;
template class ConVar<double>;
template class ConVar<std::string>;
template class ConVar<char>;
template class ConVar<ConDump>;

// ---- registration

namespace detail {

// Only bool and ConDump get a completer here; other types keep the one they have. It is set before
// the next step gives the object away.
void regVarFinish(ConVarBase *v) {
  if (dynamic_cast<ConVar<bool> *>(v)) v->argCompleter = toggleArgCompleter;
  else if (dynamic_cast<ConVar<ConDump> *>(v)) v->argCompleter = conDumpArgCompleter;
  cmdlistStore(std::unique_ptr<ConCommand>(v));
}

// Until this has run, the console has no commands for making or removing user variables.
void convarStartup() {
  cmdlistStore(std::make_unique<UvarCreateCommand>());
  cmdlistStore(std::make_unique<UvarRemoveCommand>());
}

}  // namespace detail

ConVar<uint32_t> *conRegVarGetSetBits(std::string_view name, std::string_view help,
                                      std::function<uint32_t(ConVar<uint32_t> &)> getter,
                                      std::function<void(ConVar<uint32_t> &, uint32_t)> setter, uint32_t attrs) {
  QZ_ASSERT(getter && setter, "cmdcon: both getter and setter should be defined for convar");
  if (name.empty()) return nullptr;
  // With no variable behind it, every read and write of this object goes through the two functions
  // set next.
  auto *v = new ConVar<uint32_t>(nullptr, name, help);
  v->getter = std::move(getter);
  v->setter = std::move(setter);
  // A User bit in attrs is dropped here, so uvar_remove will refuse this variable.
  v->setAttrs(attrs);
  detail::regVarFinish(v);
  // Ownership went to the registry in the call above, so the caller must not delete this pointer.
  return v;
}

}  // namespace qz
