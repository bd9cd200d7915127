// The driver and detector lists, mounting, and driver queries.

#include "qz/vfs/main.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <vector>

#include "qz/common/fatal.h"
#include "qz/vfs/driverlist.h"

namespace qz {

namespace {

// One mounted driver with its bookkeeping. fname and pfxpath are kept so that a later lookup can
// match them, and usedMs has a meaning only while temp is true.
struct DriverInfo {
  enum Mode : int32_t { Normal = 0, First = 1 };
  int32_t mode = Normal;
  std::unique_ptr<VFSDriver> driver;
  std::string fname;
  std::string pfxpath;
  VFSDriverId id = 0;
  bool temp = false;
  int64_t usedMs = 0;
};

struct DetectorInfo {
  enum Mode : int32_t { Normal = 0, Last = 2 };
  int32_t mode = Normal;
  std::unique_ptr<VFSDriverDetector> detector;
};

// The state that the functions below share, guarded by mtx. The mutex is recursive because a
// driver or detector called during a walk may come back into the lists on the same thread; ops
// then tells how deep that nesting is.
struct Lists {
  std::recursive_mutex mtx;
  std::atomic<int32_t> ops{0};  // list operations in progress (lock holders)
  std::vector<DriverInfo> drivers;
  std::vector<DetectorInfo> detectors;
  // Equals the number of entries in drivers whose temp is true. Insertion and purging keep it in
  // step, and a zero lets the purge return without scanning.
  uint32_t tempCount = 0;
  VFSDriverId lastId = 0;
  std::function<int64_t()> clock;  // test hook
};

// The function-local static is built on the first call, so the lists can be used during static
// initialization too.
Lists &lists() {
  static Lists l;
  return l;
}

constexpr const char *kRegisterInWalk = "can't register drivers in list operations";
constexpr int64_t kTempIdleMs = 5000;

// Lookups walk the vector from its back, so later entries win. First entries stay together at the
// tail and an ordinary driver goes just below them: with [A, B, F], adding C gives [A, B, C, F],
// searched as F, C, B, A.
void insertDriver(DriverInfo &&info) {
  auto &drv = lists().drivers;
  if (info.mode == DriverInfo::First) {
    drv.push_back(std::move(info));
    return;
  }
  auto at = drv.end();
  while (at != drv.begin() && (at - 1)->mode == DriverInfo::First) --at;
  drv.insert(at, std::move(info));
}

// Ids are handed out under the list lock; the first is 1.
VFSDriverId nextDriverId() { return ++lists().lastId; }

VFSDriverId registerDriver(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix,
                           int32_t mode, bool temp) {
  // A null driver returns before the lock is taken, so it neither throws during a walk nor uses up
  // an id.
  if (!driver) return 0;
  ListGuard guard = lockDriverLists(kRegisterInWalk);
  // Purging comes before the insertion, while this call's guard is the single one counted, so idle
  // temporary drivers go whenever something is registered.
  purgeTempDrivers();
  DriverInfo info;
  info.mode = mode;
  info.driver = std::move(driver);
  info.fname = fname;
  info.pfxpath = prefix;
  info.id = nextDriverId();
  info.temp = temp;
  if (temp) info.usedMs = vfsNowMs();
  // The id is copied out because info is moved from on the next line.
  VFSDriverId id = info.id;
  insertDriver(std::move(info));
  if (temp) ++lists().tempCount;
  return id;
}

[[noreturn]] void throwPakError(std::string_view fname, std::exception_ptr cause) {
  std::string msg = fname.empty() ? std::string("can't open pak file") : "can't open pak file '" + std::string(fname) + "'";
  QZ_VFS_THROW_CAUSE(msg, cause);
}

}  // namespace

// ---- internal

int64_t vfsNowMs() {
  auto &hook = lists().clock;
  if (hook) return hook();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes the mutex and counts the caller as a list user. With a message, a nested call on the same
// thread is refused; with null, nesting is allowed. Since ops changes only under the mutex, a
// nonzero value seen here comes from this thread's own outer calls.
ListGuard lockDriverLists(const char *msg) {
  Lists &l = lists();
  l.mtx.lock();
  if (msg != nullptr && l.ops.load() != 0) {
    // No guard exists yet at this point, so the mutex has to be released by hand before throwing.
    l.mtx.unlock();
    QZ_VFS_THROW(msg);
  }
  l.ops.fetch_add(1);
  return ListGuard(1);
}

void ListGuard::unlock() {
  QZ_ASSERT(state_ >= 0, "vfs: internal error");
  // State 0 means already released, which makes a second unlock harmless. The count drops before
  // the mutex is released, so the next thread to lock doesn't see this holder's count.
  if (state_ == 0) return;
  state_ = 0;
  Lists &l = lists();
  l.ops.fetch_sub(1);
  l.mtx.unlock();
}

void purgeTempDrivers() {
  Lists &l = lists();
  // Only the caller's own guard may be counted: an outer walk (a driver's tryOpen opening more
  // files) may still be using the entries.
  if (l.tempCount == 0 || l.ops.load() != 1) return;
  int64_t now = vfsNowMs();
  // Walking backwards keeps the indexes still to be visited valid after an erase, and the loop
  // ends early once no temporary entry is left.
  for (size_t i = l.drivers.size(); i-- > 0 && l.tempCount > 0;) {
    DriverInfo &d = l.drivers[i];
    // Idle time is compared in whole seconds: 4999 ms gives 4 and the driver stays, 5000 ms gives
    // 5 and it is dropped.
    if (!d.temp || (now - d.usedMs) / 1000 < kTempIdleMs / 1000) continue;
    l.drivers.erase(l.drivers.begin() + static_cast<ptrdiff_t>(i));
    --l.tempCount;
  }
}

size_t driverListSize() { return lists().drivers.size(); }

// Hides one level of the count for the lifetime of the object so that a registration nested in the
// caller's own walk is accepted. The mutex stays held, so other threads still can't enter.
CounterDip::CounterDip() { lists().ops.fetch_sub(1); }
CounterDip::~CounterDip() { lists().ops.fetch_add(1); }

VFile driverTryOpen(size_t index, std::string_view name, bool ignoreCase, bool notBinaryReadOnly) {
  DriverInfo &d = lists().drivers[index];
  if (notBinaryReadOnly && d.driver->ignoredForWriting()) return {};
  VFile res = d.driver->tryOpen(name, ignoreCase);
  // The entry is looked up again by index, with a bounds check, instead of through d, because the
  // vector may have changed while the driver was running. Only a successful open renews a
  // temporary driver's idle time.
  if (res.isOpen() && lists().drivers.size() > index && lists().drivers[index].temp) {
    lists().drivers[index].usedMs = vfsNowMs();
  }
  return res;
}

// Reports whether a driver is mounted under exactly this prefix. A temporary match also gets its
// idle time renewed, so it isn't purged just before the caller uses it.
bool touchDriverWithPrefix(std::string_view prefix) {
  for (DriverInfo &d : lists().drivers) {
    if (d.pfxpath == prefix) {
      if (d.temp) d.usedMs = vfsNowMs();
      return true;
    }
  }
  return false;
}

namespace {
VFSDriverId mountArchiveFile(const VFile &archive, std::string_view fname, std::string_view prefix, bool temp) {
  if (!archive.isOpen()) throwPakError(fname, nullptr);
  // Taken outside the try block, so the refusal to register during a walk reaches the caller with
  // its own message instead of being wrapped as a pak error.
  ListGuard guard = lockDriverLists(kRegisterInWalk);
  try {
    auto &dets = lists().detectors;
    for (size_t i = 0; i < dets.size(); ++i) {
      // An earlier detector may have read from the archive, so each one starts again at offset 0.
      archive.seek(0);
      std::unique_ptr<VFSDriver> drv = dets[i].detector->tryOpen(archive, prefix);
      if (!drv) continue;
      // Registration locks the lists again with a message, which would fail on this function's own
      // count. The dip takes ops from 1 to 0, registration raises it to 1 and back, and the dip's
      // destructor restores 1 before guard is released.
      CounterDip dip;
      return temp ? addTempDriver(std::move(drv), fname, prefix) : vfsAddDriver(std::move(drv), fname, prefix);
    }
  } catch (...) {
    throwPakError(fname, std::current_exception());
  }
  throwPakError(fname, nullptr);
}

void initDriverListMutex() { (void)lists(); }
}  // namespace

VFSDriverId addTempDriver(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix) {
  return registerDriver(std::move(driver), fname, prefix, DriverInfo::Normal, true);
}

VFSDriverId mountTempArchiveFile(const VFile &archive, std::string_view fname, std::string_view prefix) {
  return mountArchiveFile(archive, fname, prefix, true);
}

// ---- public

VFile VFSDriverAlwaysFail::tryOpen(std::string_view name, bool) {
  QZ_VFS_THROW("can't open file '" + std::string(name) + "'");
}

std::unique_ptr<VFSDriver> VFSDriverDetector::tryOpen(VFile, std::string_view) {
  QZ_VFS_THROW("not implemented for abstract driver");
}

void vfsStartup() { initDriverListMutex(); }

void vfsAddDetector(std::unique_ptr<VFSDriverDetector> detector) {
  if (!detector) return;
  ListGuard guard = lockDriverLists(kRegisterInWalk);
  auto &dets = lists().detectors;
  // Detectors are asked from the front, so a new one goes after the earlier ordinary detectors but
  // ahead of the group marked Last.
  auto at = dets.end();
  while (at != dets.begin() && (at - 1)->mode == DetectorInfo::Last) --at;
  dets.insert(at, DetectorInfo{DetectorInfo::Normal, std::move(detector)});
}

VFSDriverId vfsAddDriver(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix) {
  return registerDriver(std::move(driver), fname, prefix, DriverInfo::Normal, false);
}

VFSDriverId vfsAddDriverFirst(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix) {
  return registerDriver(std::move(driver), fname, prefix, DriverInfo::First, false);
}

VFSDriverId vfsMountArchive(const VFile &archive, std::string_view fname, std::string_view prefix) {
  return mountArchiveFile(archive, fname, prefix, false);
}

VFSDriverId vfsFindDriverId(std::string_view fname, std::string_view prefix) {
  ListGuard guard = lockDriverLists(nullptr);
  auto &drv = lists().drivers;
  for (size_t i = drv.size(); i-- > 0;) {
    if (!drv[i].temp && drv[i].fname == fname && drv[i].pfxpath == prefix) return drv[i].id;
  }
  return 0;
}

PropertyValue vfsDriverProperty(VFSDriverId id, uint32_t index, std::string_view name) {
  if (id == 0) return {};
  ListGuard guard = lockDriverLists(nullptr);
  // Runs before the search, so an expired temporary driver gives an empty value. Asking for a
  // property doesn't renew the idle time.
  purgeTempDrivers();
  auto &drv = lists().drivers;
  for (size_t i = drv.size(); i-- > 0;) {
    if (drv[i].id == id) return drv[i].driver->property(index, name);
  }
  return {};
}

// ---- PropertyValue

PropertyValue PropertyValue::ofBool(bool v) {
  PropertyValue p;
  p.value.b = v;
  p.tag = Bool;
  return p;
}

PropertyValue PropertyValue::ofInt(int32_t v) {
  PropertyValue p;
  p.value.i = v;
  p.tag = Int;
  return p;
}

PropertyValue PropertyValue::ofLong(int64_t v) {
  PropertyValue p;
  p.value.l = v;
  p.tag = Long;
  return p;
}

PropertyValue PropertyValue::ofString(std::string_view v) {
  PropertyValue p;
  p.text = v;
  p.tag = String;
  return p;
}

// The tag selects which union member is read, so the two must be set together, as the factories
// above do. Floating-point values print with six decimals: 0.5 becomes "0.500000".
std::string PropertyValue::toString() const {
  char buf[256];
  switch (tag) {
    case Bool: return value.b ? "true" : "false";
    case Int: std::snprintf(buf, sizeof buf, "%d", value.i); return buf;
    case Long: std::snprintf(buf, sizeof buf, "%" PRId64, value.l); return buf;
    case Float: std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value.f)); return buf;
    case Double: std::snprintf(buf, sizeof buf, "%f", value.d); return buf;
    case String: return text;
    default: return "(empty)";
  }
}

// ---- test hooks

namespace vfstest {

void setClock(std::function<int64_t()> nowMs) {
  std::lock_guard<std::recursive_mutex> g(lists().mtx);
  lists().clock = std::move(nowMs);
}

void clearLists() {
  // The old entries are swapped into these locals, which outlive the inner block, so the
  // destructors of drivers and detectors run after the mutex is released.
  std::vector<DriverInfo> drivers;
  std::vector<DetectorInfo> detectors;
  {
    std::lock_guard<std::recursive_mutex> g(lists().mtx);
    drivers.swap(lists().drivers);
    detectors.swap(lists().detectors);
    lists().tempCount = 0;
  }
}

size_t driverCount() {
  std::lock_guard<std::recursive_mutex> g(lists().mtx);
  return lists().drivers.size();
}

size_t tempDriverCount() {
  std::lock_guard<std::recursive_mutex> g(lists().mtx);
  return lists().tempCount;
}

}  // namespace vfstest
}  // namespace qz
