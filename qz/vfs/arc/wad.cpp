/*
 * Reads a WAD directory in one pass and gives each named lump a path made of the mount prefix, a
 * folder and its cleaned-up name. The folder depends on the markers met so far, so entries must be
 * handled in directory order: one string remembers the open namespace, another the latest map.
 * Marker lumps of namespaces only change that state, while a map marker also becomes an entry. The
 * name hash table is built once the pass is over.
 */
#include "qz/vfs/arc/wad.h"

#include <cstring>
#include <new>
#include <string>

#include "qz/vfs/io.h"

namespace qz {

namespace {

inline bool isDigit(uint8_t c) noexcept { return c >= '0' && c <= '9'; }
inline uint8_t asciiLower(uint8_t c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c; }

// A name of eight characters has no zero byte, so the length is bounded by the field. The view
// points into the caller's buffer and must not outlive it.
std::string_view rawLumpName(std::span<const uint8_t, 8> name) noexcept {
  size_t len = 0;
  while (len < name.size() && name[len] != 0) ++len;
  return {reinterpret_cast<const char *>(name.data()), len};
}

std::string lowerLumpName(std::span<const uint8_t, 8> name) {
  std::string s(rawLumpName(name));
  for (char &c : s) c = static_cast<char>(asciiLower(static_cast<uint8_t>(c)));
  return s;
}

// Kept in lower case, because isWadMapLump lowers only the lump's side of the comparison.
constexpr std::string_view kMapLumps[] = {
    "things",   "linedefs", "sidedefs", "vertexes", "segs",    "ssectors", "nodes",    "sectors",
    "reject",   "blockmap", "behavior", "scripts",  "textmap", "znodes",   "dialogue", "endmap",
    "gl_pvs",   "gl_level", "gl_vert",  "gl_segs",  "gl_ssect", "gl_nodes",
};

struct NamespaceFolder {
  std::string_view marker, folder;
};
constexpr NamespaceFolder kNamespaces[] = {
    {"p_start", "patches/"},   {"p1_start", "patches/"}, {"p2_start", "patches/"}, {"p3_start", "patches/"},
    {"s_start", "sprites/"},   {"ss_start", "psprites/"}, {"f_start", "flats/"},   {"f1_start", "flats/"},
    {"f2_start", "flats/"},    {"f3_start", "flats/"},    {"ff_start", "pflats/"}, {"tx_start", "textures/"},
    {"hi_start", "hitextures/"},
};

// The folder a lower-cased "..._start" marker opens.
std::string namespaceFolder(std::string_view marker) {
  for (const auto &n : kNamespaces)
    if (n.marker == marker) return std::string(n.folder);
  // A marker outside the table names its own folder: "ab_start" gives "ab/". The caller guarantees
  // more than the six characters of "_start", so the folder name is not empty.
  std::string folder(marker.substr(0, marker.size() - 6));
  folder.push_back('/');
  return folder;
}

}  // namespace

bool isWadMapName(std::span<const uint8_t, 8> raw) noexcept {
  const std::string_view name = rawLumpName(raw);
  const auto digits = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (!isDigit(static_cast<uint8_t>(name[i]))) return false;
    return true;
  };
  if (name.size() >= 4 && name[0] == 'E') {
    // E, one or two digits, M, one or two digits.
    const size_t m = name.find('M', 1);
    // The index of M fixes the digit count before it: in E1M10, m is 2 and the tail is 2 long. The
    // range test also keeps digits from accepting an empty range.
    if (m == std::string_view::npos || m < 2 || m > 3 || !digits(1, m)) return false;
    const size_t tail = name.size() - m - 1;
    return tail >= 1 && tail <= 2 && digits(m + 1, name.size());
  }
  if (name.size() >= 5 && name.substr(0, 3) == "MAP") return digits(3, name.size());
  return false;
}

bool isWadMapLump(std::span<const uint8_t, 8> raw) noexcept {
  const std::string_view name = rawLumpName(raw);
  for (std::string_view lump : kMapLumps) {
    if (lump.size() != name.size()) continue;
    size_t i = 0;
    while (i < name.size() && asciiLower(static_cast<uint8_t>(name[i])) == static_cast<uint8_t>(lump[i])) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

VFSDriverWad::VFSDriverWad(std::string_view prefix, const VFile &archive) {
  open(archive, prefix);
  fl = archive;
}

void VFSDriverWad::open(const VFile &archive, std::string_view prefix) {
  const uint64_t archiveSize = arcCheckedArchiveSize(archive);
  uint8_t sig[4];
  rawReadExact(archive, sig);
  if (std::memcmp(sig, "IWAD", 4) != 0 && std::memcmp(sig, "PWAD", 4) != 0) QZ_VFS_THROW_ARC("not a WAD file");
  const uint32_t count = readValueLE<uint32_t>(archive);
  const uint32_t dirOfs = readValueLE<uint32_t>(archive);
  // An empty directory is valid, so its offset is not checked.
  if (count == 0) return;
  // A directory entry takes 16 bytes; the sum is done in 64 bits so that a large count cannot wrap
  // past the size check.
  if (count > 0x3FFFFFFF || dirOfs >= archiveSize || uint64_t{dirOfs} + 16 * uint64_t{count} > archiveSize)
    QZ_VFS_THROW_ARC("invalid archive file");

  archive.seek(dirOfs, 0);
  std::string nsFolder, mapFolder;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t ofs = readValueLE<uint32_t>(archive);
    const uint32_t size = readValueLE<uint32_t>(archive);
    uint8_t rawName[8];
    rawReadExact(archive, rawName);
    // The whole entry has been read by now, so skipping it leaves the position at the next one.
    if (rawName[0] == 0) continue;

    std::string_view lump = rawLumpName(rawName);
    // Map lumps go to the latest map's folder even inside a namespace, and to the prefix root if
    // no map marker came before. Other lumps ignore the map folder, which stays set until the next
    // map marker.
    const std::string *folder = &nsFolder;
    if (isWadMapName(rawName)) {
      if (size == 0) ofs = 0;  // a bare marker: its offset field is often left at anything
      mapFolder = lowerLumpName(rawName) + "/";
      lump = "HEADER";
      folder = &mapFolder;
    } else if (isWadMapLump(rawName)) {
      folder = &mapFolder;
    } else {
      const std::string lower = lowerLumpName(rawName);
      if (lower.size() > 6 && lower.ends_with("_start")) {
        nsFolder = namespaceFolder(lower);
        continue;
      }
      // Namespaces do not nest: an end marker closes the current one whatever its name, and later
      // lumps outside maps go to the prefix root.
      if (lower.size() > 4 && lower.ends_with("_end")) {
        nsFolder.clear();
        continue;
      }
    }

    // Stored names are KOI8-U; WAD names come in cp866.
    std::string name(prefix);
    name += *folder;
    for (char ch : lump) {
      uint8_t c = static_cast<uint8_t>(ch);
      // Slashes in a lump name would read as folder separators, so "VILE\1" becomes "vile#1".
      if (c == '\\') c = '#';
      else if (c == '/') c = '~';
      else c = asciiLower(c);
      name.push_back(static_cast<char>(cp866ToKoi8(c)));
    }
    appendSimpleEntry(std::move(name), 0, ofs, size, archiveSize);
  }
  buildNameHashTable();
}

std::unique_ptr<VFSDriver> WadDetector::tryOpen(VFile archive, std::string_view prefix) {
  return tryOpenArchiveDriver<VFSDriverWad>(std::move(archive), prefix);
}

void wadStartup() { vfsAddDetector(std::make_unique<WadDetector>()); }

}  // namespace qz
