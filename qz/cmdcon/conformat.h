#pragma once
// Formatted console output: conprintf with the console's format language, conwriteln and
// conwrite. Values are typed at the call site: immutable text (string literals, std::string),
// a borrowed text range (std::string_view), 32- and 64-bit unsigned integers and doubles.
// Signed numbers, booleans, characters and floats are turned into text by the caller.

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace qz {

class ConArg {
public:
  enum class Kind : uint8_t { Str, Range, U32, U64, Double };

  ConArg(const char *s) : kind_(Kind::Str), s_(s ? std::string_view(s) : std::string_view()) {}
  ConArg(const std::string &s) : kind_(Kind::Str), s_(s) {}
  ConArg(std::string_view s) : kind_(Kind::Range), s_(s) {}
  ConArg(double d) : kind_(Kind::Double), d_(d) {}
  template <std::unsigned_integral U>
    requires(!std::same_as<U, bool> && !std::same_as<U, char> && !std::same_as<U, char8_t>)
  ConArg(U v) : kind_(sizeof(U) <= 4 ? Kind::U32 : Kind::U64), u_(v) {}
  template <typename T>
    requires(std::signed_integral<T> || std::same_as<T, bool> || std::same_as<T, char> || std::same_as<T, float>)
  ConArg(T) = delete;  // turn these into text (or an unsigned value) first

  Kind kind() const { return kind_; }
  std::string_view text() const { return s_; }
  uint64_t uval() const { return u_; }
  double dval() const { return d_; }

private:
  Kind kind_;
  std::string_view s_;
  uint64_t u_ = 0;
  double d_ = 0;
};

void conprintfArgs(std::string_view format, std::span<const ConArg> args);

template <typename... A> void conprintf(std::string_view format, const A &...args) {
  const std::array<ConArg, sizeof...(A)> list{ConArg(args)...};
  conprintfArgs(format, list);
}
// All values in their default conversion, back to back, then a newline.
template <typename... A> void conwriteln(const A &...args) { conprintf("%|\n", args...); }
// The same without the newline.
template <typename... A> void conwrite(const A &...args) { conprintf("%|", args...); }

// The value writers, for callers that format pieces of their own. `align`: ' ' right,
// '-' left, '+' centred.
void conPutPadded(std::string_view text, char align, char lfill, char rfill, int32_t width, int32_t prec);
void conPutUint64(uint64_t v, char align, char lfill, char rfill, int32_t width, int32_t prec);
void conPutHex64(uint64_t v, bool upper, char align, char lfill, char rfill, int32_t width, int32_t prec);
void conPutFloat(double v, char align, char lfill, char rfill, int32_t width, int32_t prec);

}  // namespace qz
