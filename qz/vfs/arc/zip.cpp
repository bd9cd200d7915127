#include "qz/vfs/arc/zip.h"

#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz/vfs/arc/zipmethods.h"
#include "qz/vfs/decoderstream.h"
#include "qz/vfs/deflatestream.h"
#include "qz/vfs/lzmadec.h"

namespace qz {

namespace {

inline uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t *p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
inline uint64_t le64(const uint8_t *p) { return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32; }

inline bool isSig(const uint8_t *p, uint8_t a, uint8_t b) { return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b; }

constexpr uint32_t kTailWindow = 65578;  // end record + the longest comment + a locator
constexpr uint64_t kMaxEntrySize = uint64_t{1} << 63;

// The fixed records of the format, decoded from their exact little-endian layouts.
struct ZipEndOfCentralDir {
  uint16_t diskNumber, cdDisk, diskEntries, totalEntries;
  uint32_t cdSize, cdOffset;
  uint16_t commentLength;
  static ZipEndOfCentralDir parse(const uint8_t *p) {
    return {le16(p + 4), le16(p + 6), le16(p + 8), le16(p + 10), le32(p + 12), le32(p + 16), le16(p + 20)};
  }
};

struct Zip64EndOfCentralDirLocator {
  uint32_t disk;
  int64_t recordOffset;
  uint32_t diskCount;
  static Zip64EndOfCentralDirLocator parse(const uint8_t *p) {
    return {le32(p + 4), static_cast<int64_t>(le64(p + 8)), le32(p + 16)};
  }
};

struct Zip64EndOfCentralDir {
  uint32_t diskNumber, cdDisk;
  uint64_t diskEntries, totalEntries, cdSize, cdOffset;
  static Zip64EndOfCentralDir parse(const uint8_t *p) {
    return {le32(p + 16), le32(p + 20), le64(p + 24), le64(p + 32), le64(p + 40), le64(p + 48)};
  }
};

// The 42 bytes after the central header's signature.
struct ZipCentralFileHeader {
  uint16_t flags, method, dosTime, dosDate;
  uint32_t crc32, packedSize, unpackedSize;
  uint16_t nameLength, extraLength, commentLength, diskStart;
  uint32_t externalAttrs, localOffset;
  static ZipCentralFileHeader parse(const uint8_t *q) {
    const uint8_t *p = q - 4;  // offsets as they count from the signature
    return {le16(p + 8),  le16(p + 10), le16(p + 12), le16(p + 14), le32(p + 16), le32(p + 20), le32(p + 24),
            le16(p + 28), le16(p + 30), le16(p + 32), le16(p + 34), le32(p + 38), le32(p + 42)};
  }
};

struct ZipLocalFileHeader {
  uint16_t flags, method;
  uint32_t crc32;
  uint16_t nameLength, extraLength;
  static ZipLocalFileHeader parse(const uint8_t *p) { return {le16(p + 6), le16(p + 8), le32(p + 14), le16(p + 26), le16(p + 28)}; }
};

// Reads exactly buf.size() bytes at the current position; short is "reading error".
void readOrFail(const VFile &fl, std::span<uint8_t> buf) {
  if (buf.empty()) return;
  if (rawRead(fl, buf).size() != buf.size()) QZ_VFS_THROW_ARC("reading error");
}

// General-purpose flag bits of a member that this driver cannot read: encrypted data, patch
// data (relative to another file), strong encryption, and a central directory whose local
// header values are masked.
constexpr uint16_t kFlagEncrypted = 0x0001;
// The CRC and sizes follow the data instead of filling the local header.
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagPatchData = 0x0020;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagMaskedLocalHeader = 0x2000;
constexpr uint16_t kUnreadableFlags = kFlagEncrypted | kFlagPatchData | kFlagStrongEncryption | kFlagMaskedLocalHeader;

// MS-DOS attribute bits (the low byte of the external attributes) of entries that are not
// files: a volume label, a directory, a device.
constexpr uint32_t kDosVolumeLabel = 0x08;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosDevice = 0x40;
constexpr uint32_t kNotAFileAttrs = kDosVolumeLabel | kDosDirectory | kDosDevice;

// A 32-bit size or offset with this value lives in the zip64 extra block instead; in the end
// record's directory offset it marks a zip64 archive.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr uint16_t kZip64ExtraId = 1;

// The zip64 block ends before the value named: no packed size at all, a packed size cut short,
// no room for the local header offset. The texts are the format's established messages.
constexpr const char *kZip64NoPackedSize = "invalid zip64 archive (4)";
constexpr const char *kZip64ShortPackedSize = "invalid zip64 archive (1)";
constexpr const char *kZip64NoHeaderOffset = "invalid zip64 archive (2)";

// The end record, searched backwards through the file's tail; `match` is its offset in `tail`.
struct EndRecord {
  std::vector<uint8_t> tail;
  uint64_t tailStart = 0;
  int64_t match = -1;
  uint64_t pos() const { return tailStart + static_cast<uint64_t>(match); }
};

EndRecord findEndRecord(const VFile &archive, uint64_t size) {
  EndRecord r;
  const uint32_t len = size < kTailWindow ? static_cast<uint32_t>(size) : kTailWindow;
  r.tail.resize(len);
  r.tailStart = size - len;
  archive.seek(static_cast<int64_t>(r.tailStart), 0);
  readOrFail(archive, r.tail);
  for (int64_t i = static_cast<int64_t>(r.tail.size()) - 22; i >= 0; --i) {
    if (isSig(r.tail.data() + i, 5, 6)) {
      r.match = i;
      break;
    }
  }
  if (r.match < 0) QZ_VFS_THROW_ARC("no central dir end marker found");
  return r;
}

// The directory as the zip64 end record gives it, through the locator just before the end record.
void locateZip64Directory(const VFile &archive, const EndRecord &end, CentralDirLocation &where) {
  if (end.match < 20) QZ_VFS_THROW_ARC("corrupted archive");
  const uint8_t *lp = end.tail.data() + end.match - 20;
  if (!isSig(lp, 6, 7)) QZ_VFS_THROW_ARC("corrupted archive");
  const auto loc = Zip64EndOfCentralDirLocator::parse(lp);
  if (loc.disk != 0 || loc.diskCount > 1) QZ_VFS_THROW_ARC("multidisk archive");
  const uint64_t locPos = end.pos() - 20;
  if (loc.recordOffset < 0 || static_cast<uint64_t>(loc.recordOffset) > locPos ||
      locPos - static_cast<uint64_t>(loc.recordOffset) < 56)
    QZ_VFS_THROW_ARC("corrupted archive");
  const uint64_t recOfs = static_cast<uint64_t>(loc.recordOffset);
  uint8_t rec[56];
  archive.seek(loc.recordOffset, 0);
  readOrFail(archive, rec);
  if (!isSig(rec, 6, 6)) QZ_VFS_THROW_ARC("corrupted archive");
  const auto z = Zip64EndOfCentralDir::parse(rec);
  if (z.diskNumber != 0 || z.cdDisk != 0) QZ_VFS_THROW_ARC("multidisk archive");
  if (z.diskEntries != z.totalEntries) QZ_VFS_THROW_ARC("corrupted archive");
  if (z.cdSize >= recOfs || z.cdOffset >= recOfs || z.cdSize > recOfs - z.cdOffset)
    QZ_VFS_THROW_ARC("corrupted archive");
  where.offset = z.cdOffset;
  where.size = z.cdSize;
}

void locateDirectory(const ZipEndOfCentralDir &eocd, uint64_t eocdPos, uint64_t size, CentralDirLocation &where) {
  if (eocd.diskNumber != 0 || eocd.cdDisk != 0) QZ_VFS_THROW_ARC("multidisk archive");
  if (eocd.diskEntries != eocd.totalEntries) QZ_VFS_THROW_ARC("corrupted archive");
  if (eocdPos + eocd.commentLength + 22 > size) QZ_VFS_THROW_ARC("corrupted archive");
  if (eocd.cdOffset >= eocdPos || eocd.cdSize > size - eocd.cdOffset) QZ_VFS_THROW_ARC("corrupted archive");
  where.offset = eocd.cdOffset;
  where.size = eocd.cdSize;
}

// A digital signature record in the directory: its length, then that many bytes, skipped.
void skipDigitalSignature(const VFile &archive, uint64_t &left, uint64_t &pos) {
  if (left < 2) QZ_VFS_THROW_ARC("reading error");
  uint8_t lb[2];
  readOrFail(archive, lb);
  left -= 2;
  pos += 2;
  const uint16_t len = le16(lb);
  if (len > left) QZ_VFS_THROW_ARC("invalid central directory entry");
  left -= len;
  pos += len;
  archive.seek(static_cast<int64_t>(pos), 0);
}

// Entries without a name, with data this driver cannot read, or that are no files are skipped.
bool isListableHeader(const ZipCentralFileHeader &h) {
  return h.nameLength != 0 && (h.flags & kUnreadableFlags) == 0 && (h.externalAttrs & kNotAFileAttrs) == 0;
}

ZipFileInfo entryOfHeader(const ZipCentralFileHeader &h) {
  ZipFileInfo e;
  e.pksize = h.packedSize;
  e.size = h.unpackedSize;
  e.hdrofs = h.localOffset;
  e.crc32 = h.crc32;
  e.method = h.method;
  return e;
}

// The mount prefix and the member's name up to its first NUL, with "\" as "/"; leading and
// doubled separators of the member part vanish, whatever the prefix.
std::string memberName(std::string_view prefix, std::span<const uint8_t> raw) {
  std::string name;
  name.reserve(prefix.size() + raw.size());
  name.assign(prefix);
  const size_t memberStart = name.size();
  for (uint8_t b : raw) {
    char c = static_cast<char>(b);
    if (c == 0) break;
    if (c == '\\') c = '/';
    if (c == '/' && (name.size() == memberStart || name.back() == '/')) continue;
    name.push_back(c);
  }
  return name;
}

bool needsZip64Values(const ZipCentralFileHeader &h) {
  return h.unpackedSize == kZip64Marker || h.packedSize == kZip64Marker || h.localOffset == kZip64Marker;
}

// Takes the 64-bit values of the header's marked fields from the zip64 block of the extra
// field; which values the block holds follows from the marked fields, in their fixed order.
// False when the extra field has no zip64 block (the entry is then dropped).
bool takeZip64Values(const ZipCentralFileHeader &h, std::span<const uint8_t> extra, ZipFileInfo &e) {
  size_t xp = 0;
  while (extra.size() - xp >= 4) {
    const uint16_t id = le16(extra.data() + xp);
    const uint16_t dsize = le16(extra.data() + xp + 2);
    xp += 4;
    if (dsize > extra.size() - xp) break;
    const uint8_t *d = extra.data() + xp;
    xp += dsize;
    if (id != kZip64ExtraId || dsize < 8) continue;
    size_t dp = 0;
    if (h.unpackedSize == kZip64Marker) {
      e.size = le64(d);
      dp += 8;
    }
    if (h.packedSize == kZip64Marker) {
      if (dp >= dsize) QZ_VFS_THROW_ARC(kZip64NoPackedSize);
      if (dsize - dp < 8) QZ_VFS_THROW_ARC(kZip64ShortPackedSize);
      e.pksize = le64(d + dp);
      dp += 8;
    }
    if (h.localOffset == kZip64Marker) {
      if (dp > dsize || dsize - dp < 8) QZ_VFS_THROW_ARC(kZip64NoHeaderOffset);
      e.hdrofs = le64(d + dp);
    }
    return true;
  }
  return false;
}

// A member is listed when its data ends before the end record, its sizes fit a stream
// position, and it names a file (not a folder, not macOS metadata).
bool isListableEntry(const ZipFileInfo &e, size_t memberStart, uint64_t endRecordPos) {
  const uint64_t dataSize = e.method == 0 ? e.size : e.pksize;
  const bool inRange = e.size < kMaxEntrySize && e.pksize < kMaxEntrySize && dataSize < endRecordPos &&
                       e.hdrofs < endRecordPos - dataSize;
  return inRange && e.name.size() != memberStart && e.name.back() != '/' && !isMacOSXPath(e.name);
}

// Where the central directory lies, from the end record (and the zip64 records it points to).
CentralDirLocation findCentralDirectory(const VFile &archive) {
  const int64_t fsize = archive.size();
  if (fsize > 0xFFFFFFFFll) QZ_VFS_THROW_ARC("file too big");
  if (fsize < 22) QZ_VFS_THROW_ARC("file too small");
  const uint64_t size = static_cast<uint64_t>(fsize);
  const EndRecord end = findEndRecord(archive, size);
  const ZipEndOfCentralDir eocd = ZipEndOfCentralDir::parse(end.tail.data() + end.match);
  CentralDirLocation where;
  where.endRecordPos = end.pos();
  where.zip64 = eocd.cdOffset == kZip64Marker;
  if (where.zip64) {
    locateZip64Directory(archive, end, where);
  } else {
    locateDirectory(eocd, where.endRecordPos, size, where);
  }
  return where;
}

using LzmaStream = VStreamDecoderLowLevelRO<Unlzmaer, Unlzmaer::kBufferSize>;

}  // namespace

bool isKnownZipMethod(unsigned m) noexcept {
  return m == 0 || (m >= 1 && m <= 6) || m == 8 || m == 9 || m == 14;
}

uint32_t zipDosTimeToUnix(uint16_t time, uint16_t date) noexcept {
  std::tm tm{};
  tm.tm_sec = ((time & 31) * 2) % 60;
  tm.tm_min = ((time >> 5) & 63) % 60;
  tm.tm_hour = (time >> 11) % 24;
  int d = (date & 31) ? (date & 31) - 1 : 0;
  tm.tm_mday = d % 31 + 1;
  int m = ((date >> 5) & 15) ? ((date >> 5) & 15) - 1 : 0;
  tm.tm_mon = m % 12;
  tm.tm_year = (date >> 9) + 1980 - 1900;
  tm.tm_wday = 0;
  tm.tm_yday = 0;
  tm.tm_isdst = 0;
  return static_cast<uint32_t>(std::mktime(&tm));
}

VFSDriverZip::VFSDriverZip(std::string_view prefix, const VFile &archive) {
  open(archive, prefix);
  fl = archive;
}

void VFSDriverZip::open(const VFile &archive, std::string_view prefix) {
  const CentralDirLocation where = findCentralDirectory(archive);
  readCentralDirectory(archive, where, prefix);
  buildNameHashTable();
}

void VFSDriverZip::readCentralDirectory(const VFile &archive, const CentralDirLocation &where,
                                        std::string_view prefix) {
  std::vector<uint8_t> nameBuf(65536);
  std::vector<uint8_t> extra;
  uint64_t left = where.size;
  uint64_t pos = where.offset;
  bool haveTime = false;
  uint32_t lastDos = 0, lastTime = 0;
  archive.seek(static_cast<int64_t>(pos), 0);
  while (left >= 4) {
    uint8_t sig[4];
    readOrFail(archive, sig);
    left -= 4;
    pos += 4;
    if (sig[0] != 'P' || sig[1] != 'K') QZ_VFS_THROW_ARC("invalid central directory entry");
    if (sig[2] == 5 && sig[3] == 5) {
      skipDigitalSignature(archive, left, pos);
      continue;
    }
    if (sig[2] != 1 || sig[3] != 2) QZ_VFS_THROW_ARC("unknown central directory entry");
    if (left < 42) QZ_VFS_THROW_ARC("reading error");
    uint8_t raw[42];
    readOrFail(archive, raw);
    left -= 42;
    pos += 42;
    const auto h = ZipCentralFileHeader::parse(raw);
    if (h.diskStart != 0) QZ_VFS_THROW_ARC("invalid central directory entry (disk number)");
    const uint64_t varLen = uint64_t{h.nameLength} + h.extraLength + h.commentLength;
    if (varLen > left) QZ_VFS_THROW_ARC("invalid central directory entry");
    if (!isKnownZipMethod(h.method)) QZ_VFS_THROW_ARC("invalid method");
    left -= varLen;
    // Whichever way this header ends, the next one starts after its variable-length fields.
    const uint64_t next = pos + varLen;

    std::optional<ZipFileInfo> entry;
    if (isListableHeader(h)) {
      ZipFileInfo e = entryOfHeader(h);
      // mktime is slow; members written together mostly share one time stamp.
      const uint32_t dos = uint32_t{h.dosDate} << 16 | h.dosTime;
      if (!haveTime || dos != lastDos) {
        lastDos = dos;
        lastTime = zipDosTimeToUnix(h.dosTime, h.dosDate);
        haveTime = true;
      }
      e.modtime = lastTime;

      readOrFail(archive, std::span<uint8_t>(nameBuf.data(), h.nameLength));
      const size_t memberStart = prefix.size();
      e.name = memberName(prefix, std::span<const uint8_t>(nameBuf.data(), h.nameLength));

      bool haveValues = true;
      if (where.zip64 && needsZip64Values(h)) {
        extra.resize(h.extraLength);
        readOrFail(archive, extra);
        haveValues = takeZip64Values(h, extra, e);
      }
      // A stored member's data is as long as the member, once the zip64 values are in.
      if (haveValues && e.method == 0) e.pksize = e.size;
      if (haveValues && isListableEntry(e, memberStart, where.endRecordPos)) entry = std::move(e);
    }
    if (entry) {
      if (dir.size() >= 0xFFFFFFFFu) QZ_VFS_THROW_ARC("directory too long");
      dir.push_back(std::move(*entry));
    }
    pos = next;
    archive.seek(static_cast<int64_t>(pos), 0);
  }
}

PropertyValue VFSDriverZip::property(uint32_t idx, std::string_view key) {
  if (idx >= dir.size()) return {};
  const ZipFileInfo &e = dir[idx];
  if (key == "arcname") return PropertyValue::ofString("zip");
  if (key == "modtime") return PropertyValue::ofInt(static_cast<int32_t>(e.modtime));
  if (key == "packed") return PropertyValue::ofBool(false);
  if (key == "pksize") return PropertyValue::ofLong(static_cast<int64_t>(e.pksize));
  if (key == "crc32") return PropertyValue::ofInt(static_cast<int32_t>(e.crc32));
  if (key == "size") return PropertyValue::ofLong(static_cast<int64_t>(e.size));
  if (key == "method") return PropertyValue::ofInt(e.method);
  if (key == "methodname") {
    const char *n = "unknown";
    switch (e.method) {
    case 0: n = "store"; break;
    case 1: n = "shrink"; break;
    case 2: case 3: case 4: case 5: n = "reduce"; break;
    case 6: n = "implode"; break;
    case 8: n = "deflate"; break;
    case 9: n = "deflate64"; break;
    case 14: n = "lzma"; break;
    default: break;
    }
    return PropertyValue::ofString(n);
  }
  return {};
}

VFile VFSDriverZip::openEntry(uint32_t idx) {
  QZ_ASSERT(idx < dir.size(), "zip: entry index out of range");
  const ZipFileInfo &e = dir[idx];
  uint8_t raw[30];
  fl.seek(static_cast<int64_t>(e.hdrofs), 0);
  rawReadExact(fl, raw);
  if (!isSig(raw, 3, 4)) QZ_VFS_THROW("invalid ZIP archive entry");
  const auto lh = ZipLocalFileHeader::parse(raw);
  if ((lh.flags & kFlagDataDescriptor) == 0 && lh.crc32 != 0 && lh.crc32 != e.crc32) QZ_VFS_THROW("invalid ZIP archive entry (crc)");
  const int64_t start = static_cast<int64_t>(e.hdrofs) + 30 + lh.nameLength + lh.extraLength;
  const int64_t size = static_cast<int64_t>(e.size);
  const int64_t pksize = static_cast<int64_t>(e.pksize);
  switch (lh.method) {
  case 0:
    return makeZLibReadVFile(fl, 0, size, start, pksize, e.name);
  case 8:
    return makeZLibReadVFile(fl, 2, size, start, pksize, e.name);
  case 14:
    return makeDecoderVFile(e.name, LzmaStream(fl, lh.method, size, start, pksize));
  default:
    // Shrink, reduce, implode and deflate64; any other method is refused there.
    return openZipLegacyMember(e.name, fl, start, pksize, size, lh.method, lh.flags);
  }
}

std::unique_ptr<VFSDriver> ZipDetector::tryOpen(VFile archive, std::string_view prefix) {
  return tryOpenArchiveDriver<VFSDriverZip>(std::move(archive), prefix);
}

void zipStartup() { vfsAddDetector(std::make_unique<ZipDetector>()); }

}  // namespace qz
