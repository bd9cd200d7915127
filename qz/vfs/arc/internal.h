#pragma once
// The directory code every archive driver shares: entries read once at mount, a name hash table
// with one slot per entry, the name folding and comparison rules, and the lookup order that makes
// a later entry of the same name win.

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "qz/vfs/error.h"
#include "qz/vfs/inflate.h"  // FunctionRef
#include "qz/vfs/koi8.h"
#include "qz/vfs/main.h"
#include "qz/vfs/memstream.h"
#include "qz/vfs/util.h"
#include "qz/vfs/vfile.h"

namespace qz {

// What every archive detector answers: the driver when its constructor accepts the file, "not
// this format" (null) for any other failure, so the next detector is asked. Running out of
// memory is never mistaken for a foreign file.
template <typename Driver>
std::unique_ptr<VFSDriver> tryOpenArchiveDriver(VFile archive, std::string_view prefix) {
  try {
    return std::make_unique<Driver>(prefix, archive);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (const std::exception &) {
    return nullptr;
  }
}


struct HashTableEntry {
  uint32_t hash = 0;           // 0: a free slot (no name hashes to 0)
  uint32_t prev = 0xFFFFFFFF;  // next slot of the same chain; all ones ends it
  uint32_t idx = 0xFFFFFFFF;   // index into the directory
};

// Stored names are KOI8-U and fold through its lower-case table; requested names are taken as
// cp1251 and converted to KOI8-U first. ASCII letters fold to lower case either way.
uint32_t arcStoredNameHash(std::string_view stored) noexcept;
uint32_t arcRequestedNameHash(std::string_view requested) noexcept;
bool arcNamesEqual(std::string_view stored, std::string_view requested, bool ignoreCase) noexcept;

// Fills `table` (one slot per name) with coalesced chains, inserting the last name first so that
// a walk from a home slot meets later entries of the same name before earlier ones. Linear in
// the number of names, however many share a slot.
void arcBuildNameHashTable(std::vector<HashTableEntry> &table, size_t count,
                           FunctionRef<std::string_view(size_t)> nameOf);
// The highest index whose name matches, or -1.
int64_t arcLookupName(const std::vector<HashTableEntry> &table, size_t count, std::string_view name,
                      bool ignoreCase, FunctionRef<std::string_view(size_t)> nameOf);

// Whether any "/"-separated component of the name is "__MACOSX".
bool isMacOSXPath(std::string_view name) noexcept;

// What the GRP, WAD and PAK directory readers check before and while reading (the LTAR reader
// needs only the entry rules of appendSimpleEntry, without the range check).
// The archive's size; "file too big" unless it is known and below 2^32 bytes.
uint64_t arcCheckedArchiveSize(const VFile &archive);
// Whether `size` bytes at `ofs` lie inside an archive of `archiveSize` bytes (an empty record
// may sit exactly at the end).
bool arcRecordInRange(uint64_t ofs, uint64_t size, uint64_t archiveSize) noexcept;

// The entry of the formats whose members are stored uncompressed.
struct SimpleFileInfo {
  uint64_t size = 0;
  uint64_t ofs = 0;
  std::string name;
};

// The shared driver body over the format's entry type (which has at least `name`, and `size`
// for the listing). The format's constructor reads the directory into `dir`, calls
// buildNameHashTable, and then keeps its reference to the archive in `fl`.
template <typename FileInfo> class VFSSimpleArchiveDriverMixin : public VFSDriver {
public:
  VFile tryOpen(std::string_view fname, bool ignoreCase) override {
    if (fname.empty() || dir.empty()) return VFile();
    auto nameOf = [this](size_t i) -> std::string_view { return dir[i].name; };
    int64_t idx;
    if (htable.size() == dir.size()) {
      idx = arcLookupName(htable, dir.size(), fname, ignoreCase, nameOf);
    } else {
      idx = -1;
      for (size_t i = dir.size(); i-- > 0;) {
        if (arcNamesEqual(dir[i].name, fname, ignoreCase)) {
          idx = static_cast<int64_t>(i);
          break;
        }
      }
    }
    if (idx < 0) return VFile();
    return openEntry(static_cast<uint32_t>(idx));
  }

  uint32_t entryCount() override { return static_cast<uint32_t>(dir.size()); }

  DriverDirEntry entry(uint32_t idx) override {
    if (idx >= dir.size()) return {};
    return DriverDirEntry(static_cast<int32_t>(idx), dir[idx].name, static_cast<int64_t>(dir[idx].size));
  }

  // The property set of the uncompressed formats; the ZIP driver has its own.
  PropertyValue property(uint32_t idx, std::string_view key) override {
    if (idx >= dir.size()) return {};
    const FileInfo &e = dir[idx];
    if (key == "arcname") return PropertyValue::ofString(arcName());
    if (key == "packed") return PropertyValue::ofBool(false);
    if constexpr (requires { e.ofs; }) {
      if (key == "pksize") return PropertyValue::ofLong(static_cast<int64_t>(e.size));
      if (key == "offset") return PropertyValue::ofLong(static_cast<int64_t>(e.ofs));
      if (key == "size") return PropertyValue::ofLong(static_cast<int64_t>(e.size));
    }
    return {};
  }

protected:
  virtual VFile openEntry(uint32_t idx) {
    if constexpr (requires(FileInfo f) { f.ofs; }) {
      const FileInfo &e = dir.at(idx);
      return makePartialVFile(fl, static_cast<int64_t>(e.ofs), static_cast<int64_t>(e.size), e.name);
    } else {
      return VFile();
    }
  }
  virtual std::string_view arcName() const { return {}; }

  // One record of a GRP, WAD, LTAR or PAK directory: `name` is the mount prefix followed by the
  // member's name as the format builds it. Records outside the archive end the reading with
  // "invalid archive directory" (checked also for records that are then dropped); a record
  // without a member name, or whose name ends in "/", is not kept; all others are appended in
  // directory order, repeated names included.
  void appendSimpleEntry(std::string name, size_t prefixLength, uint64_t ofs, uint64_t size, uint64_t archiveSize,
                         bool checkRange = true)
    requires requires(FileInfo f) { f.ofs; }
  {
    if (checkRange && !arcRecordInRange(ofs, size, archiveSize)) QZ_VFS_THROW_ARC("invalid archive directory");
    if (name.size() <= prefixLength || name.back() == '/') return;
    dir.push_back(FileInfo{size, ofs, std::move(name)});
  }

  void buildNameHashTable() {
    arcBuildNameHashTable(htable, dir.size(), [this](size_t i) -> std::string_view { return dir[i].name; });
  }

  VFile fl;
  std::vector<FileInfo> dir;
  std::vector<HashTableEntry> htable;
};

}  // namespace qz
