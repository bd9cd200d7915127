#pragma once
// The command queue, its runner, "exec" and the conversion of the command line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Appends `text` as a new line of the queue (under the console lock), then signals an
// input change.
void concmd(std::string_view text);
// Caller holds the console lock.
void queueAppendLine(std::string_view text);
void concmdPrepend(std::string_view text);
bool conQueueEmpty();

// Runs queued commands; `budget` bounds how much newly queued text further passes may run
// (0: one pass). False when the queue was empty on entry, otherwise whether it is empty now.
bool conRunQueue(uint32_t budget);

// Turns "+command args..." groups of the argument list into queued commands and runs them,
// removing them from the list (element 0 is the program name). True when a group ran.
bool conProcessArgs(std::vector<std::string> &args);
// The same over main's argument vector, compacted in place; `argc` is updated.
bool conProcessArgs(int &argc, char **argv);

namespace detail {
void queueStartup();       // the queue with its first capacity
void queueExecStartup();   // "exec"
std::string_view queueText();  // the queued bytes, for tests
}

}  // namespace qz
