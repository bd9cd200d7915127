#include "qz/vfs/arc/kengrp.h"

#include <cstring>
#include <new>

#include "qz/vfs/io.h"

namespace qz {

VFSDriverKenGrp::VFSDriverKenGrp(std::string_view prefix, const VFile &archive) {
  open(archive, prefix);
  fl = archive;
}

void VFSDriverKenGrp::open(const VFile &archive, std::string_view prefix) {
  const uint64_t archiveSize = arcCheckedArchiveSize(archive);
  uint8_t sig[12];
  rawReadExact(archive, sig);
  if (std::memcmp(sig, "KenSilverman", 12) != 0) QZ_VFS_THROW_ARC("not a KenGrp file");
  const uint32_t count = readValueLE<uint32_t>(archive);
  if (count == 0) return;
  if (count > 0x3FFFFFFF) QZ_VFS_THROW_ARC("invalid archive file");

  // Offsets are not stored: each member follows the previous one, the first the directory.
  uint64_t ofs = 16 * (uint64_t{count} + 1);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t rawName[12];
    rawReadExact(archive, rawName);
    const uint32_t size = readValueLE<uint32_t>(archive);
    std::string name(prefix);
    for (uint8_t c : rawName) {
      if (c == 0) break;
      if (c == '\\' || c == '/') c = '^';  // group files have no folders
      else if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + ('a' - 'A'));
      name.push_back(static_cast<char>(c));
    }
    // Only an empty name is dropped: a record without a name stands for the bare prefix.
    appendSimpleEntry(std::move(name), 0, ofs, size, archiveSize);
    ofs += size;
  }
  buildNameHashTable();
}

std::unique_ptr<VFSDriver> KenGrpDetector::tryOpen(VFile archive, std::string_view prefix) {
  return tryOpenArchiveDriver<VFSDriverKenGrp>(std::move(archive), prefix);
}

void grpStartup() { vfsAddDetector(std::make_unique<KenGrpDetector>()); }

}  // namespace qz
