#pragma once
// The mounted drivers and the archive detectors, mounting, and opening files by name.
//
// Lookup order for a name: a ".gz" name is tried as a gzip file on disk first; then the mounted
// drivers, newest first; then the disk, where "archive:member" mounts the archive as a temporary
// driver (dropped after 5 seconds without use) and opens the member through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qz/vfs/vfile.h"

namespace qz {

using VFSDriverId = int32_t;  // 0: no driver

// A named property of a directory entry.
struct PropertyValue {
  enum Tag : uint8_t { Empty = 0, Bool = 1, Int = 2, Long = 3, Float = 4, Double = 5, String = 6 };
  union Value {
    bool b;
    int32_t i;
    int64_t l;
    float f;
    double d;
  };

  Value value{.l = 0};
  std::string text;
  uint8_t tag = Empty;

  static PropertyValue ofBool(bool v);
  static PropertyValue ofInt(int32_t v);
  static PropertyValue ofLong(int64_t v);
  static PropertyValue ofString(std::string_view v);

  bool empty() const noexcept { return tag == Empty; }
  // "(empty)", "true"/"false", the number, or the text itself.
  std::string toString() const;
};

struct DriverDirEntry {
  uint32_t reserved = 0;
  int32_t index = 0;
  std::string name;
  int64_t size = 0;

  DriverDirEntry() = default;
  DriverDirEntry(int32_t index, std::string name, int64_t size) : index(index), name(std::move(name)), size(size) {}
};

// An archive driver: opens members by their full names (mount prefix + member name).
class VFSDriver {
public:
  VFSDriver() = default;
  virtual ~VFSDriver() = default;
  VFSDriver(const VFSDriver &) = delete;
  VFSDriver &operator=(const VFSDriver &) = delete;

  // A closed handle when there is no such member.
  virtual VFile tryOpen(std::string_view name, bool ignoreCase) = 0;
  virtual uint32_t entryCount() { return 0; }
  virtual DriverDirEntry entry(uint32_t) { return {}; }
  virtual PropertyValue property(uint32_t, std::string_view) { return {}; }
  // When true, opens whose mode is not binary read-only skip this driver.
  virtual bool ignoredForWriting() { return false; }
};

// Recognises an archive format: a driver over the file, or null when the file is not of it.
class VFSDriverDetector {
public:
  VFSDriverDetector() = default;
  virtual ~VFSDriverDetector() = default;
  VFSDriverDetector(const VFSDriverDetector &) = delete;
  VFSDriverDetector &operator=(const VFSDriverDetector &) = delete;

  // The base body throws "not implemented for abstract driver".
  virtual std::unique_ptr<VFSDriver> tryOpen(VFile archive, std::string_view prefix) = 0;
};

// Refuses every name with "can't open file '<name>'".
class VFSDriverAlwaysFail final : public VFSDriver {
public:
  VFile tryOpen(std::string_view name, bool ignoreCase) override;
};

// The file system's own start-up (the list lock). Runs once; call before any registration.
void vfsStartup();

// ---- registry. Registering while a list walk is running (for example from inside a driver's
// tryOpen) fails with "can't register drivers in list operations"; the object is then destroyed.
void vfsAddDetector(std::unique_ptr<VFSDriverDetector> detector);
// Null gives 0 and registers nothing.
VFSDriverId vfsAddDriver(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix);
// Searched before every ordinary driver.
VFSDriverId vfsAddDriverFirst(std::unique_ptr<VFSDriver> driver, std::string_view fname, std::string_view prefix);
// Asks the detectors in registration order and registers the first driver permanently. Fails
// with "can't open pak file '<fname>'" ("can't open pak file" for an empty fname).
VFSDriverId vfsMountArchive(const VFile &archive, std::string_view fname, std::string_view prefix);
// Opens `fname` (disk and drivers) and mounts it, temporarily or permanently.
VFSDriverId mountTempArchive(std::string_view fname, std::string_view prefix);
VFSDriverId vfsMountArchiveByName(std::string_view fname, std::string_view prefix);
// The newest permanent driver mounted with exactly this fname and prefix; 0 when none.
VFSDriverId vfsFindDriverId(std::string_view fname, std::string_view prefix);
PropertyValue vfsDriverProperty(VFSDriverId id, uint32_t index, std::string_view name);

// ---- opening by name
//
// Mode letters: the C library's "r", "w", "a", "b", "t", "+" (upper-case R, W, A count as r, w,
// a); "i"/"I" case-insensitive/exact member names (default: insensitive); "x"/"X" allow/forbid
// "archive:member" disk names; "z"/"Z" allow/forbid gzip. An empty mode reads binary.
struct OpenMode {
  int32_t ignoreCase = -1;  // -1 the default, 0 off, 1 on
  bool allowArchivePaths = true;
  bool allowGz = true;
  bool notBinaryReadOnly = false;
  bool writing = false;
  char cmode[16] = {};
  uint32_t cmodeLen = 0;

  // "invalid mode '<mode>' (too long)" when the C letters would exceed 15.
  static OpenMode parse(std::string_view mode);
  std::string_view cMode() const noexcept { return {cmode, cmodeLen}; }
  // The mode handed to the C library: only r, w, a, b, t, + with the access letter first.
  std::string libcMode() const;
  bool resolvedIgnoreCase() const noexcept;
};

VFile vfsOpenFile(std::string_view name, std::string_view mode = {});

// ---- test hooks
namespace vfstest {
// The monotonic clock of temporary drivers, in milliseconds; null restores the real clock.
void setClock(std::function<int64_t()> nowMs);
// Destroys every driver and detector so each test starts from empty lists.
void clearLists();
size_t driverCount();
size_t tempDriverCount();
}  // namespace vfstest

}  // namespace qz
