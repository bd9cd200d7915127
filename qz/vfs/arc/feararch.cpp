/*
 * Reads an archive's directory into a list of named entries without touching member data. open()
 * checks the header, loads the name table, then the file records and the directory records in the
 * order they lie in the archive, and only afterwards joins them into full names and builds the
 * name hash. A failed check throws out of the constructor, which the detector runs on a candidate
 * file through a shared helper.
 */
#include "qz/vfs/arc/feararch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qz/vfs/io.h"

namespace qz {

VFSDriverFearArch::VFSDriverFearArch(std::string_view prefix, const VFile &archive) {
  open(archive, prefix);
  fl = archive;
}

void VFSDriverFearArch::open(const VFile &archive, std::string_view prefix) {
  struct FileRec {
    uint32_t index;
    uint32_t nameOfs;
    uint64_t ofs, pksize, size;
    uint32_t compression;
  };
  struct DirRec {
    uint32_t index;
    uint32_t nameOfs;
    uint32_t unknown0, unknown1;
    uint32_t fileCount;
    uint32_t firstFile;
  };

  archive.seek(0, 0);
  uint8_t sig[4];
  rawReadExact(archive, sig);
  if (std::memcmp(sig, "LTAX", 4) == 0 || std::memcmp(sig, "XATL", 4) == 0)
    QZ_VFS_THROW_ARC("compressed archives aren't supported");
  if (std::memcmp(sig, "RATL", 4) == 0) QZ_VFS_THROW_ARC("big-endian archives aren't supported");
  if (std::memcmp(sig, "LTAR", 4) != 0) QZ_VFS_THROW_ARC("invalid archive format");
  if (readValueLE<uint32_t>(archive) != 3) QZ_VFS_THROW_ARC("invalid archive version");
  const uint32_t namesSize = readValueLE<uint32_t>(archive);
  const uint32_t dirCount = readValueLE<uint32_t>(archive);
  const uint32_t fileCount = readValueLE<uint32_t>(archive);
  // These 28 bytes are stepped over; the name table follows directly, at offset 48.
  uint8_t ignored[12 + 16];
  rawReadExact(archive, ignored);
  if (namesSize > 0x0FFFFFFF) QZ_VFS_THROW_ARC("name section too big");
  if (fileCount > 0x07FFFFFF) QZ_VFS_THROW_ARC("too many files");
  if (dirCount > 0x07FFFFFF) QZ_VFS_THROW_ARC("too many directories");

  // Taken in pieces, so that a damaged size in a short file fails on reading before it has
  // cost the whole allocation.
  std::string names;
  while (names.size() < namesSize) {
    const size_t done = names.size();
    const size_t piece = std::min<size_t>(namesSize - done, size_t{1} << 20);
    try {
      names.resize(done + piece);
    } catch (const std::bad_alloc &) {
      QZ_VFS_THROW_ARC("out of memory");
    }
    rawReadExact(archive, std::span<char>(names.data() + done, piece));
  }
  // Done once on the whole table, so trimming and joining below deal with one separator only; the
  // terminators keep their places.
  std::replace(names.begin(), names.end(), '\\', '/');

  // Records are kept as they arrive, so a damaged count in a short file fails on reading
  // before it has cost memory.
  std::vector<FileRec> files;
  for (uint32_t i = 0; i < fileCount; ++i) {
    FileRec f{i, 0, 0, 0, 0, 0};
    f.nameOfs = readValueLE<uint32_t>(archive);
    f.ofs = readValueLE<uint64_t>(archive);
    f.pksize = readValueLE<uint64_t>(archive);
    f.size = readValueLE<uint64_t>(archive);
    f.compression = readValueLE<uint32_t>(archive);
    // An entry is given only an offset and one size below, so data stored in packed form could not
    // be told apart later.
    if (f.pksize != f.size) QZ_VFS_THROW_ARC("packed files aren't supported yet");
    if (f.compression != 0) QZ_VFS_THROW_ARC("compressed files aren't supported yet");
    files.push_back(f);
  }
  std::vector<DirRec> dirs;
  uint64_t assigned = 0;
  for (uint32_t i = 0; i < dirCount; ++i) {
    // A directory's first file is not stored but is the total of the counts before it: counts 3, 0
    // and 2 give first files 0, 3 and 3.
    DirRec d{i, 0, 0, 0, 0, static_cast<uint32_t>(assigned)};
    d.nameOfs = readValueLE<uint32_t>(archive);
    d.unknown0 = readValueLE<uint32_t>(archive);
    d.unknown1 = readValueLE<uint32_t>(archive);
    d.fileCount = readValueLE<uint32_t>(archive);
    if (d.fileCount > fileCount) QZ_VFS_THROW_ARC("invalid dir record");
    assigned += d.fileCount;
    // Keeps firstFile + k inside files in the loop below. A total smaller than fileCount passes,
    // and the files left over get no entry.
    if (assigned > fileCount) QZ_VFS_THROW_ARC("invalid directory table");
    dirs.push_back(d);
  }

  // An offset past the table gives an empty name, and a name without a terminator runs to the
  // table's end. The results are views into names, which must stay unchanged while they are used.
  const auto nameAt = [&names](uint32_t ofs) -> std::string_view {
    if (ofs >= names.size()) return {};
    std::string_view s(names.data() + ofs, names.size() - ofs);
    return s.substr(0, s.find('\0'));
  };
  const auto trimmed = [](std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
  };
  for (const DirRec &d : dirs) {
    if (d.fileCount == 0) continue;
    const std::string_view dirName = trimmed(nameAt(d.nameOfs));
    for (uint32_t k = 0; k < d.fileCount; ++k) {
      const FileRec &f = files[d.firstFile + k];
      const std::string_view fileName = trimmed(nameAt(f.nameOfs));
      if (fileName.empty()) continue;
      std::string name(prefix);
      // A directory with an empty name adds no slash, so its files sit directly under the prefix.
      if (!dirName.empty()) {
        name += dirName;
        name.push_back('/');
      }
      name += fileName;
      // Member data is not checked against the archive: a member past its end reads short.
      appendSimpleEntry(std::move(name), 0, f.ofs, f.size, 0, false);
    }
  }
  buildNameHashTable();
}

std::unique_ptr<VFSDriver> FearArchDetector::tryOpen(VFile archive, std::string_view prefix) {
  return tryOpenArchiveDriver<VFSDriverFearArch>(std::move(archive), prefix);
}

void ltarStartup() { vfsAddDetector(std::make_unique<FearArchDetector>()); }

}  // namespace qz
