#include "tools/zip.h"

#include <lzma.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace datac {

uint32_t crc32(const uint8_t* data, size_t len, uint32_t crc) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < len; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> zipLzmaPayload(const std::vector<uint8_t>& data, uint32_t dictSize) {
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, 9 | LZMA_PRESET_EXTREME)) throw std::runtime_error("lzma: bad preset");
  opt.dict_size = dictSize;
  opt.lc = 3;
  opt.lp = 0;
  opt.pb = 2;
  // LZMA1EXT with the size known leaves out the end marker, as in a ZIP entry without flag bit 1.
  opt.ext_flags = 0;
  opt.ext_size_low = static_cast<uint32_t>(data.size());
  opt.ext_size_high = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&strm, filters) != LZMA_OK) throw std::runtime_error("lzma: can't start encoder");
  std::vector<uint8_t> out = {9, 15, 5, 0};
  const uint8_t props = static_cast<uint8_t>((opt.pb * 5 + opt.lp) * 9 + opt.lc);
  out.push_back(props);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dictSize >> (8 * i)));
  std::vector<uint8_t> buf(65536);
  strm.next_in = data.data();
  strm.avail_in = data.size();
  lzma_ret ret;
  do {
    strm.next_out = buf.data();
    strm.avail_out = buf.size();
    ret = lzma_code(&strm, LZMA_FINISH);
    out.insert(out.end(), buf.data(), buf.data() + (buf.size() - strm.avail_out));
  } while (ret == LZMA_OK);
  lzma_end(&strm);
  if (ret != LZMA_STREAM_END) throw std::runtime_error("lzma: encoding failed");
  return out;
}

void put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

namespace {

// 2026-01-01 12:00:00 in DOS form.
constexpr unsigned kDosTime = (12 << 11);
constexpr unsigned kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

std::vector<uint8_t> buildZip(const std::vector<ZipMember>& members, uint32_t dictSize) {
  struct Entry {
    const ZipMember* m;
    uint32_t crc, packed, offset;
    unsigned method, version;
  };
  std::vector<uint8_t> out;
  std::vector<Entry> entries;
  for (const ZipMember& m : members) {
    if (m.name.empty() || m.name.size() > 0xFFFF) throw std::runtime_error("zip: bad member name");
    if (m.data.size() > 0xFFFFFFF0u) throw std::runtime_error("zip: member too big: " + m.name);
    Entry e{&m, crc32(m.data.data(), m.data.size()), 0, static_cast<uint32_t>(out.size()), 0, 20};
    std::vector<uint8_t> payload;
    if (m.stored) {
      payload = m.data;
    } else {
      payload = zipLzmaPayload(m.data, dictSize);
      e.method = 14;
      e.version = 63;
    }
    e.packed = static_cast<uint32_t>(payload.size());
    put32(out, 0x04034b50);
    put16(out, e.version);
    put16(out, 0);  // flags: no end marker, no data descriptor
    put16(out, e.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, e.crc);
    put32(out, e.packed);
    put32(out, static_cast<uint32_t>(m.data.size()));
    put16(out, static_cast<unsigned>(m.name.size()));
    put16(out, 0);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), payload.begin(), payload.end());
    entries.push_back(e);
  }
  const uint32_t cdStart = static_cast<uint32_t>(out.size());
  for (const Entry& e : entries) {
    put32(out, 0x02014b50);
    put16(out, e.version);  // made by: MS-DOS attributes
    put16(out, e.version);
    put16(out, 0);
    put16(out, e.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, e.crc);
    put32(out, e.packed);
    put32(out, static_cast<uint32_t>(e.m->data.size()));
    put16(out, static_cast<unsigned>(e.m->name.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, e.offset);
    out.insert(out.end(), e.m->name.begin(), e.m->name.end());
  }
  const uint32_t cdSize = static_cast<uint32_t>(out.size()) - cdStart;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(entries.size()));
  put16(out, static_cast<unsigned>(entries.size()));
  put32(out, cdSize);
  put32(out, cdStart);
  put16(out, 0);
  return out;
}

std::string cppArraySource(const std::vector<uint8_t>& bytes) {
  std::string s;
  s.reserve(bytes.size() * 5 + 512);
  s += "// Generated by datac pack from the sources in data/; do not edit.\n";
  s += "#include \"data/builtinpak.h\"\n\n";
  s += "alignas(16) const unsigned char builtinPakData[" + std::to_string(bytes.size()) + "] = {\n";
  char buf[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(buf, sizeof buf, "%u,", bytes[i]);
    s += buf;
    if (i % 24 == 23) s += '\n';
  }
  s += "\n};\n\nconst std::size_t builtinPakSize = sizeof(builtinPakData);\n";
  return s;
}

std::vector<uint8_t> readBinaryFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": can't open file");
  std::vector<uint8_t> v((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return v;
}

void writeBinaryFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path.string() + ": can't create file");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": write error");
}

void writeFileIfChanged(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream ss;
      ss << in.rdbuf();
      if (ss.str() == text) return;
    }
  }
  writeBinaryFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace datac
