/*
 * Reads back a ZIP archive held in memory. readDirectory finds the end record and walks the
 * central directory into entries; rawData uses an entry to find the member and compares its local
 * header with the directory; extract calls rawData and decodes the result with liblzma where
 * needed. Damage that is noticed ends in a std::runtime_error.
 */
#include "tools/tests/ziputil.h"

#include <lzma.h>

#include <stdexcept>

namespace ziptest {

namespace {
// Numbers in a ZIP have the low byte first. The bounds check here also covers get32, which reads
// two halves through this function.
uint32_t get16(const std::vector<uint8_t>& v, size_t p) {
  if (p + 2 > v.size()) throw std::runtime_error("zip: read past end");
  return v[p] | (v[p + 1] << 8);
}
uint32_t get32(const std::vector<uint8_t>& v, size_t p) {
  return get16(v, p) | (get16(v, p + 2) << 16);
}
}  // namespace

std::vector<Entry> readDirectory(const std::vector<uint8_t>& zip) {
  if (zip.size() < 22) throw std::runtime_error("zip: too short");
  // The end record is 22 bytes when it has no comment. It is looked for only at the very end, so
  // an archive with a comment is refused.
  const size_t eocd = zip.size() - 22;
  if (get32(zip, eocd) != 0x06054b50) throw std::runtime_error("zip: no end record (or a comment)");
  const unsigned n = get16(zip, eocd + 10);
  size_t p = get32(zip, eocd + 16);
  // The directory must end exactly where the end record begins, so nothing may stand between them.
  if (get32(zip, eocd + 12) + p != eocd) throw std::runtime_error("zip: directory size mismatch");
  std::vector<Entry> out;
  for (unsigned i = 0; i < n; ++i) {
    if (get32(zip, p) != 0x02014b50) throw std::runtime_error("zip: bad directory entry");
    Entry e;
    e.versionNeeded = get16(zip, p + 6);
    e.flags = get16(zip, p + 8);
    e.method = get16(zip, p + 10);
    e.crc = get32(zip, p + 16);
    e.packed = get32(zip, p + 20);
    e.unpacked = get32(zip, p + 24);
    const unsigned nameLen = get16(zip, p + 28), extra = get16(zip, p + 30), comment = get16(zip, p + 32);
    e.localOffset = get32(zip, p + 42);
    // The name is copied through plain iterators, which check nothing, so its end is tested first.
    // The fixed part of an entry is 46 bytes.
    if (p + 46 + nameLen > zip.size()) throw std::runtime_error("zip: name past end");
    e.name.assign(zip.begin() + static_cast<long>(p + 46), zip.begin() + static_cast<long>(p + 46 + nameLen));
    p += 46 + nameLen + extra + comment;
    out.push_back(e);
  }
  return out;
}

std::vector<uint8_t> rawData(const std::vector<uint8_t>& zip, const Entry& e) {
  const size_t p = e.localOffset;
  if (get32(zip, p) != 0x04034b50) throw std::runtime_error("zip: bad local header of " + e.name);
  if (get16(zip, p + 8) != e.method || get32(zip, p + 14) != e.crc || get32(zip, p + 18) != e.packed ||
      get32(zip, p + 22) != e.unpacked) {
    throw std::runtime_error("zip: local header differs from the directory for " + e.name);
  }
  // The local header has its own name and extra lengths, and the extra field may differ from the
  // directory's, so both are read here. With a 9-character name and no extra field the data starts
  // 39 bytes in.
  const size_t start = p + 30 + get16(zip, p + 26) + get16(zip, p + 28);
  if (start + e.packed > zip.size()) throw std::runtime_error("zip: member data past end");
  return std::vector<uint8_t>(zip.begin() + static_cast<long>(start),
                              zip.begin() + static_cast<long>(start + e.packed));
}

std::vector<uint8_t> extract(const std::vector<uint8_t>& zip, const Entry& e) {
  std::vector<uint8_t> raw = rawData(zip, e);
  if (e.method == 0) return raw;
  if (e.method != 14) throw std::runtime_error("zip: unexpected method");
  // Nine bytes come before the stream: two of version, a two-byte properties size that must be 5,
  // and the five properties.
  if (raw.size() < 9 || raw[2] != 5 || raw[3] != 0) throw std::runtime_error("zip: bad LZMA header");
  // liblzma reads the chain up to the entry with LZMA_VLI_UNKNOWN, so the second element has to be
  // there.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, raw.data() + 4, 5) != LZMA_OK) {
    throw std::runtime_error("zip: bad LZMA properties");
  }
  lzma_stream s = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&s, filters);
  // liblzma allocated the options with malloc, as no allocator was given. Freeing them before init
  // is tested releases them on both outcomes.
  free(filters[0].options);
  if (init != LZMA_OK) throw std::runtime_error("zip: can't start LZMA decoder");
  std::vector<uint8_t> out(e.unpacked);
  s.next_in = raw.data() + 9;
  s.avail_in = raw.size() - 9;
  s.next_out = out.data();
  s.avail_out = out.size();
  // The stream carries no end marker: it is complete once the unpacked size has come out.
  lzma_ret r = LZMA_OK;
  while (s.avail_out > 0 && r == LZMA_OK) r = lzma_code(&s, LZMA_RUN);
  // This comes before the check so that the decoder's memory is released when the check throws
  // too. An empty member never enters the loop and returns an empty vector.
  lzma_end(&s);
  if (s.avail_out != 0 || (r != LZMA_OK && r != LZMA_STREAM_END)) {
    throw std::runtime_error("zip: LZMA stream of " + e.name + " is corrupted");
  }
  return out;
}

}  // namespace ziptest
