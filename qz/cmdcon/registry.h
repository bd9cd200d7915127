#pragma once
// The process-wide registry of console commands, variables and aliases, the console lock,
// the parse-error exception and the typed argument parsers of function commands.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qz {

class ConCommand;
class ConVarBase;
class ConAlias;

using ConArgCompleter = std::function<void(ConCommand &)>;

// Base of every command and variable.
class ConCommand {
public:
  ConArgCompleter argCompleter;  // TAB completion inside this command's arguments
  std::string name;
  std::string help;

  ConCommand(std::string_view name, std::string_view help);
  virtual ~ConCommand();
  ConCommand(const ConCommand &) = delete;
  ConCommand &operator=(const ConCommand &) = delete;

  // name, " -- ", help, newline.
  virtual void showHelp();
  // `args`: the rest of the command line after the name, leading blanks removed.
  virtual void exec(std::string_view args);
};

class ConFuncBase : public ConCommand {
public:
  using ConCommand::ConCommand;
};

// A console parse failure. Messages are static texts, so throwing one copies no string.
class ConParseError : public std::exception {
public:
  explicit ConParseError(const char *msg) noexcept : msg_(msg) {}
  const char *what() const noexcept override { return msg_; }

private:
  const char *msg_;
};

// The console's own parse failures, each with its fixed message.
enum class ConErr {
  InvalidNumber,         // "invalid number"
  InvalidString,         // "invalid string"
  InvalidBoolean,        // "invalid boolean"
  InvalidInteger,        // "invalid integer number"
  InvalidEnum,           // "invalid enumeration value"
  Overflow,              // "overflow in integral conversion"
  InvalidHexEscape,      // "invalid hex escape"
  InvalidEscapeChar,     // "invalid escape char"
  ArgumentExpected,      // "argument expected"
  TooManyArguments,      // "too many arguments"
  UnparsableType,        // "can't parse given argument type (internal error)"
  AliasTooBig,           // "alias text too big"
  AliasTooDeep,          // "alias expansion too deep"
};
const char *conErrMessage(ConErr e) noexcept;
[[noreturn]] void conThrow(ConErr e);

// Attribute bits of console variables.
struct ConVarAttr {
  enum : uint32_t {
    None = 0,
    Hex = 2u,               // unsigned values display in hex
    User = 0x40000000u,     // made by "uvar_create"
    ReadOnly = 0x80000000u, // console assignments do nothing
  };
};

// ---- console lock: one re-entrant mutex for queue, buffer, formatted output and lookups.
void consoleLock();
void consoleUnlock();
struct ConsoleLockGuard {
  ConsoleLockGuard() { consoleLock(); }
  ~ConsoleLockGuard() { consoleUnlock(); }
  ConsoleLockGuard(const ConsoleLockGuard &) = delete;
  ConsoleLockGuard &operator=(const ConsoleLockGuard &) = delete;
};

// ---- start-up of the console core (the registry, output buffer, built-in commands and
// variables, command queue). Runs its steps once; later calls do nothing.
void conStartup();

// ---- registry
// Order of the sorted name list: ASCII case folded, shorter prefix first.
bool nameLessCI(std::string_view a, std::string_view b) noexcept;
void cmdlistAddName(std::string_view name);
// Stores `cmd` under its name, replacing an earlier entry (the name is added to the sorted
// list first). Returns the stored object.
ConCommand *cmdlistStore(std::unique_ptr<ConCommand> cmd);
bool conHasCommand(std::string_view name);
// Null when the name is not registered or is an alias (resp. not a variable).
ConCommand *conFindCommand(std::string_view name);
ConVarBase *conFindVar(std::string_view name);
ConAlias *conFindAlias(std::string_view name);
// Every registered name in `nameLessCI` order (a copy).
std::vector<std::string> conSortedNames();
void conSetArgCompleter(std::string_view name, ConArgCompleter completer);
void conSetVarReadOnly(std::string_view name);

// The identifier of a variable or function as written at the call site (see QZ_CON_VAR).
struct ConIdent {
  std::string_view qualified;
  // The text after the last '.' or ':' of the qualified name.
  std::string_view name() const;
};

// ---- argument parsers: each removes what it consumed from the front of `args`.
bool isHelpRequest(std::string_view args);
bool hasArgs(std::string_view args);
std::string parseStringArg(std::string_view &args);
bool parseBoolArg(std::string_view &args);
int32_t parseIntArg(std::string_view &args);
uint32_t parseUintArg(std::string_view &args);

template <typename T> struct ConArgParser;
template <> struct ConArgParser<std::string> {
  static std::string parse(std::string_view &a) { return parseStringArg(a); }
};
template <> struct ConArgParser<bool> {
  static bool parse(std::string_view &a) { return parseBoolArg(a); }
};
template <> struct ConArgParser<int32_t> {
  static int32_t parse(std::string_view &a) { return parseIntArg(a); }
};
template <> struct ConArgParser<uint32_t> {
  static uint32_t parse(std::string_view &a) { return parseUintArg(a); }
};

namespace detail {
void funcArgParseError(const ConCommand &cmd, uint32_t argNo);
void funcArgMissing(const ConCommand &cmd, uint32_t argNo);
void funcTooManyArgs(const ConCommand &cmd);

template <typename T> struct FnTraits : FnTraits<decltype(&T::operator())> {};
template <typename R, typename... A> struct FnTraits<R (*)(A...)> {
  using Params = std::tuple<std::decay_t<A>...>;
};
template <typename R, typename... A> struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A> struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A> struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <typename R, typename... A> struct FnTraits<std::function<R(A...)>> : FnTraits<R (*)(A...)> {};
}  // namespace detail

// A function turned into a command. Parameters are text, bool, int32 or uint32; the last
// ones may have defaults.
template <typename... P>
class ConFunc final : public ConFuncBase {
public:
  using Defaults = std::tuple<std::optional<P>...>;
  ConFunc(std::string_view name, std::string_view help, std::function<void(P...)> fn, Defaults defs)
      : ConFuncBase(name, help), fn_(std::move(fn)), defs_(std::move(defs)) {}

  void exec(std::string_view args) override {
    if (isHelpRequest(args)) {
      showHelp();
      return;
    }
    std::tuple<P...> vals;
    if (!parseAll(args, vals, std::index_sequence_for<P...>{})) return;
    if (hasArgs(args)) {
      detail::funcTooManyArgs(*this);
      return;
    }
    std::apply(fn_, std::move(vals));
  }

private:
  template <size_t I> bool parseOne(std::string_view &args, std::tuple<P...> &vals) {
    using T = std::tuple_element_t<I, std::tuple<P...>>;
    if (hasArgs(args)) {
      try {
        std::get<I>(vals) = ConArgParser<T>::parse(args);
      } catch (const ConParseError &) {
        detail::funcArgParseError(*this, static_cast<uint32_t>(I + 1));
        return false;
      }
      return true;
    }
    if (std::get<I>(defs_)) {
      std::get<I>(vals) = *std::get<I>(defs_);
      return true;
    }
    detail::funcArgMissing(*this, static_cast<uint32_t>(I + 1));
    return false;
  }
  template <size_t... I> bool parseAll(std::string_view &args, std::tuple<P...> &vals, std::index_sequence<I...>) {
    return (parseOne<I>(args, vals) && ...);
  }

  std::function<void(P...)> fn_;
  Defaults defs_;
};

namespace detail {
template <typename... P, typename Fn, typename... D>
void regFunc(std::string_view name, std::string_view help, Fn &&fn, std::tuple<P...> *, D &&...defaults) {
  static_assert(sizeof...(D) <= sizeof...(P), "more defaults than parameters");
  if (name.empty()) return;
  typename ConFunc<P...>::Defaults defs;
  constexpr size_t first = sizeof...(P) - sizeof...(D);
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((std::get<first + I>(defs) = std::tuple_element_t<first + I, std::tuple<P...>>(std::forward<D>(defaults))), ...);
  }(std::index_sequence_for<D...>{});
  cmdlistStore(std::make_unique<ConFunc<P...>>(name, help, std::function<void(P...)>(std::forward<Fn>(fn)), std::move(defs)));
}
}  // namespace detail

// Registers `fn` (a function or closure) as command `name`. Trailing `defaults` are the
// default values of the last parameters, as with C++ default arguments. An empty name
// registers nothing (use QZ_CON_FUNC to default to the function's identifier).
template <typename Fn, typename... D>
void conRegFunc(Fn &&fn, std::string_view name, std::string_view help, D &&...defaults) {
  using Params = typename detail::FnTraits<std::decay_t<Fn>>::Params;
  detail::regFunc(name, help, std::forward<Fn>(fn), static_cast<Params *>(nullptr), std::forward<D>(defaults)...);
}
template <typename Fn, typename... D>
void conRegFunc(ConIdent id, Fn &&fn, std::string_view name, std::string_view help, D &&...defaults) {
  conRegFunc(std::forward<Fn>(fn), name.empty() ? id.name() : name, help, std::forward<D>(defaults)...);
}

}  // namespace qz

// Registration that names the command or variable after its identifier when the name is "".
#define QZ_CON_FUNC(fn, ...) ::qz::conRegFunc(::qz::ConIdent{#fn}, fn, __VA_ARGS__)
#define QZ_CON_VAR(var, ...) ::qz::conRegVar(::qz::ConIdent{#var}, var, __VA_ARGS__)
