#pragma once
// Inside the file system: the list lock with its walk counter, and the list operations that
// opening by name shares with the registry. Not for other modules.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qz/vfs/main.h"

namespace qz {

// Holds the list lock and counts as one list operation. With a message, refuses (throws it) when
// another list operation is already running on this thread: registrations pass one, walks none.
class ListGuard {
public:
  explicit ListGuard(const char *msg);
  ~ListGuard() { unlock(); }
  ListGuard(const ListGuard &) = delete;
  ListGuard &operator=(const ListGuard &) = delete;
  void unlock();

private:
  int state_ = 0;
};

// Lowers the walk counter while a lock holder mounts an archive itself, and raises it again
// however the mount ends.
class CounterDip {
public:
  CounterDip();
  ~CounterDip();
  CounterDip(const CounterDip &) = delete;
  CounterDip &operator=(const CounterDip &) = delete;
};

// The monotonic clock of temporary drivers, in milliseconds.
int64_t vfsNowMs();

// All of these run with a ListGuard held.
// Drops temporary drivers idle for 5 seconds or more, unless an outer walk is running.
void purgeTempDrivers();
size_t driverListSize();
// Asks the driver at `index` (a temporary one is marked used when it finds the name). Drivers
// that do not serve writers are skipped for non-binary or non-read-only modes.
VFile driverTryOpen(size_t index, std::string_view name, bool ignoreCase, bool notBinaryReadOnly);
// Marks the first driver mounted with this prefix as used; false when there is none.
bool touchDriverWithPrefix(std::string_view prefix);

// Asks the detectors and registers the driver (temporarily or permanently).
VFSDriverId mountArchiveFile(const VFile &archive, std::string_view fname, std::string_view prefix, bool temp);

}  // namespace qz
