/*
 * Turns a PAK header and directory into the entry list and name hash table behind the shared
 * lookups. The detector runs the constructor, which reads the whole directory, and a failed check
 * there yields a null driver. Member data is only located, not read.
 */
#include "qz/vfs/arc/q1pak.h"

#include <cstring>
#include <new>

#include "qz/vfs/io.h"

namespace qz {

VFSDriverQ1Pak::VFSDriverQ1Pak(std::string_view prefix, const VFile &archive) {
  open(archive, prefix);
  fl = archive;
}

void VFSDriverQ1Pak::open(const VFile &archive, std::string_view prefix) {
  const uint64_t archiveSize = arcCheckedArchiveSize(archive);
  uint8_t sig[4];
  rawReadExact(archive, sig);
  if (std::memcmp(sig, "PACK", 4) != 0 && std::memcmp(sig, "SPAK", 4) != 0) QZ_VFS_THROW_ARC("not a PAK file");
  // Eight bytes of each record hold offset and size, leaving 56 or 120 for the name.
  const uint32_t recordSize = sig[0] == 'S' ? 128 : 64;
  const uint32_t dirOfs = readValueLE<uint32_t>(archive);
  const uint32_t dirSize = readValueLE<uint32_t>(archive);
  // The sum is taken in 64 bits, since two 32-bit fields could wrap past the check. An empty
  // directory passes if its offset is inside the archive.
  if (dirSize % recordSize != 0 || dirSize >= archiveSize || dirOfs >= archiveSize ||
      uint64_t{dirOfs} + dirSize > archiveSize)
    QZ_VFS_THROW_ARC("invalid PAK file");

  archive.seek(dirOfs, 0);
  uint8_t rawName[128 - 8];
  const std::span<uint8_t> nameField(rawName, recordSize - 8);
  for (uint32_t left = dirSize; left >= recordSize; left -= recordSize) {
    rawReadExact(archive, nameField);
    const uint32_t ofs = readValueLE<uint32_t>(archive);
    const uint32_t size = readValueLE<uint32_t>(archive);
    std::string name(prefix);
    for (uint8_t c : nameField) {
      if (c == 0) break;
      // Converted before the slash test, so with an empty prefix "\maps\\a" becomes "maps/a".
      if (c == '\\') c = '/';
      // Leading slashes go, and runs of them collapse to one.
      if (c == '/' && (name.empty() || name.back() == '/')) continue;
      name.push_back(static_cast<char>(c));
    }
    // Only an empty name is dropped: a record without a name stands for the bare prefix.
    appendSimpleEntry(std::move(name), 0, ofs, size, archiveSize);
  }
  // Runs after the last append, because slots hold directory indexes.
  buildNameHashTable();
}

std::unique_ptr<VFSDriver> Q1PakDetector::tryOpen(VFile archive, std::string_view prefix) {
  return tryOpenArchiveDriver<VFSDriverQ1Pak>(std::move(archive), prefix);
}

void pakStartup() { vfsAddDetector(std::make_unique<Q1PakDetector>()); }

}  // namespace qz
