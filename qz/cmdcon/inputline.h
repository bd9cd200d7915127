#pragma once
// The console input line (4096 bytes with a cursor), its history and TAB completion.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qz {

class ConCommand;

constexpr uint32_t kConInputMax = 4096;

std::string_view conInputText();
uint32_t conInputCursor();
uint32_t conInputChangeCount();

// Applies one editing code: 1 older, 2 newer, 3 left, 4 right, 5 home, 6 end, 8 backspace,
// 9 TAB, 12 delete, 25 clear, 28 delete word left, 0x20..0x7F insert.
void conAddInputChar(uint32_t code);
// Inserts at the cursor; false (nothing inserted) for an empty text or no room. Signals
// no change by itself.
bool inputInsertText(std::string_view text);
void conClearInputLine(bool addToHistory);
// Counts a change, then calls the installed callback.
void conInputChanged();
void conSetInputChangedCallback(std::function<void()> cb);

// History, oldest first; index 0 of historyText is the newest entry.
void conHistoryAdd(std::string_view text);
std::string_view historyText(int32_t index);
int32_t historyFind(std::string_view text);
void historyTrim();
int32_t historyAllocSlot();
uint32_t conHistoryCount();

// The generic argument completer: completes the first argument of `cmd` from `list`.
void conCompleteFromList(ConCommand &cmd, std::span<const std::string_view> list);

namespace detail {
uint32_t &conHistMax();
void inputStartup();  // "r_conhistmax"
}

}  // namespace qz
