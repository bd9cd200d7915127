#pragma once
// Command text: words with quotes and escapes, boolean words, splitting text into commands,
// executing one command (lookup, aliases, "wait"), and the alias objects.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Blank: any byte from 0x00 to 0x20.
constexpr bool conIsBlank(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }
std::string_view conTrimLeft(std::string_view s) noexcept;
std::string_view conTrim(std::string_view s) noexcept;

// Takes the next word off the front of `text`. No word (nullopt) when only blanks remain.
// A quoted word with escapes is decoded into a shared buffer that the next call reuses;
// `decoded` tells whether that happened. Throws ConParseError on a bad escape.
std::optional<std::string_view> conGetWord(std::string_view &text, bool *decoded = nullptr);

// Boolean words ("tan"/"ona" and friends; "0", "1", "-1", "42" with `allowNumbers`).
bool conParseBool(std::string_view word, bool allowNumbers, bool &ok);

// Takes the next command off the front of `text`; nullopt when none is left.
std::optional<std::string_view> nextCommand(std::string_view &text);

// Executes one command under the console lock; returns true when it met "wait".
// Errors of the command are reported on the console, never thrown.
bool conExecuteCommand(std::string_view command);

// An alias body, stored in the registry under the alias name.
class ConAlias {
public:
  // Throws "alias text too big" above 65535 bytes.
  void set(std::string_view text);
  std::string_view get() const { return std::string_view(buf_.data(), len_); }

private:
  std::string buf_;  // grows in the steps 4096..65536, never shrinks
  size_t len_ = 0;
};

// Text that "wait" inside an alias left behind, for the queue runner.
std::string_view conDeferredText();
void conSetDeferredText(std::string_view text);

namespace detail {
void cmdtextStartup();  // registers "echo" and "alias"
}

}  // namespace qz
