#pragma once
// Inside the file system: the list lock with its walk counter, and the list operations that
// opening by name shares with the registry. Not for other modules.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qz/vfs/main.h"

namespace qz {

// Holds the list lock and counts as one list operation until unlocked or destroyed.
class ListGuard {
public:
  ~ListGuard() { unlock(); }
  ListGuard(const ListGuard &) = delete;
  ListGuard &operator=(const ListGuard &) = delete;
  void unlock();

private:
  friend ListGuard lockDriverLists(const char *msg);
  explicit ListGuard(int state) noexcept : state_(state) {}
  int state_;  // 1 while held
};

// Takes the list lock. With a message, refuses (throws it) when another list operation is
// already running on this thread: registrations pass one, walks none.
ListGuard lockDriverLists(const char *msg);
// Releases the lock early; a second unlock (or the guard's destruction) does nothing.
inline void unlockDriverLists(ListGuard &guard) { guard.unlock(); }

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

// Registers a driver that is dropped after 5 seconds without use.
VFSDriverId addTempDriver(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix);
// vfsMountArchive with the driver registered by addTempDriver.
VFSDriverId mountTempArchiveFile(const VFile &archive, std::string_view fname, std::string_view prefix);

}  // namespace qz
