#include "qz/vfs/arc/internal.h"

namespace qz {

namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;

inline uint32_t nonZero(uint32_t h) noexcept { return h ? h : 1; }

inline uint32_t homeSlot(uint32_t h, size_t n) noexcept {
  return static_cast<uint32_t>((uint64_t{h} * n) >> 32);
}
}  // namespace

uint32_t arcStoredNameHash(std::string_view stored) noexcept {
  Murmur3Hasher h(0);
  for (char c : stored) h.put(koi8Lower(static_cast<uint8_t>(c)));
  return nonZero(h.result());
}

uint32_t arcRequestedNameHash(std::string_view requested) noexcept {
  Murmur3Hasher h(0);
  for (char c : requested) h.put(koi8Lower(cp1251ToKoi8(static_cast<uint8_t>(c))));
  return nonZero(h.result());
}

bool arcNamesEqual(std::string_view stored, std::string_view requested, bool ignoreCase) noexcept {
  if (stored.size() != requested.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    uint8_t a = static_cast<uint8_t>(stored[i]);
    uint8_t b = cp1251ToKoi8(static_cast<uint8_t>(requested[i]));
    if (ignoreCase) {
      a = koi8Lower(a);
      b = koi8Lower(b);
    }
    if (a != b) return false;
  }
  return true;
}

void arcBuildNameHashTable(std::vector<HashTableEntry> &table, size_t count,
                           FunctionRef<std::string_view(size_t)> nameOf) {
  table.clear();
  if (count == 0) return;
  table.assign(count, HashTableEntry{});
  // Chains only ever grow at their tail, and a slot joins one chain only, so remembering the
  // tail of the chain each slot belongs to replaces the walk down the chain; free slots are
  // taken in order by one cursor, so no probing is repeated.
  std::vector<uint32_t> chainOf(count, kNone);  // slot -> the slot its chain started at
  std::vector<uint32_t> tail(count, kNone);     // chain start -> its last slot
  size_t freeCursor = 0;
  for (size_t i = count; i-- > 0;) {
    uint32_t h = arcStoredNameHash(nameOf(i));
    uint32_t home = homeSlot(h, count);
    if (table[home].idx == kNone) {
      table[home] = {h, kNone, static_cast<uint32_t>(i)};
      chainOf[home] = home;
      tail[home] = home;
      continue;
    }
    while (table[freeCursor].idx != kNone) ++freeCursor;  // a free slot exists: one per entry
    uint32_t slot = static_cast<uint32_t>(freeCursor);
    uint32_t chain = chainOf[home];
    table[tail[chain]].prev = slot;
    table[slot] = {h, kNone, static_cast<uint32_t>(i)};
    chainOf[slot] = chain;
    tail[chain] = slot;
  }
}

int64_t arcLookupName(const std::vector<HashTableEntry> &table, size_t count, std::string_view name,
                      bool ignoreCase, FunctionRef<std::string_view(size_t)> nameOf) {
  if (count == 0 || table.size() != count) return -1;
  uint32_t h = arcRequestedNameHash(name);
  uint32_t slot = homeSlot(h, count);
  // Bounded by the table size, so even a damaged table cannot loop.
  for (size_t steps = 0; slot != kNone && steps < count; ++steps) {
    const HashTableEntry &e = table[slot];
    if (e.hash == 0) break;
    if (e.hash == h && e.idx < count && arcNamesEqual(nameOf(e.idx), name, ignoreCase)) return e.idx;
    slot = e.prev;
    if (slot != kNone && slot >= count) break;
  }
  return -1;
}

uint64_t arcCheckedArchiveSize(const VFile &archive) {
  const int64_t size = archive.size();
  if (size < 0 || size > 0xFFFFFFFFll) QZ_VFS_THROW_ARC("file too big");
  return static_cast<uint64_t>(size);
}

bool arcRecordInRange(uint64_t ofs, uint64_t size, uint64_t archiveSize) noexcept {
  if (size > 0 && ofs >= archiveSize) return false;
  return size <= archiveSize && ofs <= archiveSize - size;
}

bool isMacOSXPath(std::string_view name) noexcept {
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(pos, end - pos) == "__MACOSX") return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace qz
