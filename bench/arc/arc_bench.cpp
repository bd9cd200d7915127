// Decoding speed of this system's inflate and LZMA against zlib and liblzma, in one process on the
// same data: 40 MB of C headers, 40 MB of executables and libraries, and freedoom2.wad, gathered
// at run time from the machine. Each round decodes every data set once with every decoder, one
// after the other, so that a busy machine slows all of them alike; the figure printed is the
// median of the per-round ratios own/peer (above 1: ours is faster). The ZIP mount and member
// lookups follow as ordinary Google Benchmark runs.
//
//   arc_bench [--rounds=N] [--sets=text,binary,wad] [--decoders-only] [benchmark flags]

#include "qz/vfs/arc/zip.h"
#include "qz/vfs/inflate.h"
#include "qz/vfs/lzmadec.h"
#include "qz/vfs/memstream.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Cap for the sets gathered from directories: 40 MiB, or 41,943,040 bytes. The wad has its own
// limit in loadSets.
constexpr size_t kSetSize = 40u << 20;
// Size of the output buffer in the inflate and LZMA decoders, and also the most input the two LZMA
// loops hand over per call, so that both LZMA sides work in equal steps.
constexpr size_t kChunk = 32768;

// ---- data sets

Bytes readFile(const fs::path &p, size_t limit) {
  std::ifstream in(p, std::ios::binary);
  // The buffer takes the full limit before the read and shrinks to gcount() after it. A longer
  // file is cut at the limit; one that can't be opened gives an empty result, not an error.
  Bytes b(limit);
  in.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(limit));
  b.resize(static_cast<size_t>(in.gcount()));
  return b;
}

// The regular files under the roots whose names pass `want`, in name order, concatenated up to
// kSetSize bytes.
Bytes gather(const std::vector<const char *> &roots, const std::function<bool(const fs::path &)> &want) {
  std::vector<fs::path> files;
  for (const char *root : roots) {
    // A root that is missing sets ec and adds nothing. An error that stops the walk ends it for
    // this root alone, as the next root gets a fresh ec.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      // Links are left out, so that a library and the names linked to it don't put the same bytes
      // in twice.
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      if (want(it->path())) files.push_back(it->path());
    }
  }
  // Directory order is unspecified, so the sort is what keeps the data the same from run to run.
  // It spans all roots: files under /usr/bin come before those under /usr/lib, whatever the order
  // of the roots.
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const auto &f : files) {
    if (out.size() >= kSetSize) break;
    // The last file is cut to the room left, so out never grows past kSetSize.
    Bytes b = readFile(f, kSetSize - out.size());
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// One input in its plain form and in the packed forms made from it. The decoders get it as const,
// and plain is the reference for both the size and the contents of their output.
struct DataSet {
  std::string name;
  Bytes plain;
  Bytes zlibbed;   // zlib-wrapped deflate, level 6
  Bytes zip;       // a ZIP holding `plain` as one deflated member "data.bin"
  // Where the deflate bytes lie inside zip, so that memberZlib can go to them without parsing
  // headers. The local header is 30 bytes and the name 8, so the start is 38.
  uint64_t zipPackedStart = 0, zipPackedSize = 0;
  uint8_t lzmaProps[5]{};
  Bytes lzma;      // bare LZMA, preset 6, no end marker
  lzma_options_lzma lzmaOpt{};
};

Bytes zlibCompress(const Bytes &in) {
  // compressBound gives the worst case, so one compress2 call is enough. len goes in as the room
  // available and comes back as the bytes written.
  uLongf len = compressBound(in.size());
  Bytes out(len);
  if (compress2(out.data(), &len, in.data(), in.size(), 6) != Z_OK) throw std::runtime_error("compress2");
  out.resize(len);
  return out;
}

Bytes rawDeflate(const Bytes &in) {
  z_stream zs{};
  // Negative window bits give raw deflate without the zlib header and checksum, which is the form
  // a ZIP member holds.
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // With deflateBound's worst case as the room, a single Z_FINISH call must reach Z_STREAM_END;
  // any other result is treated as an error.
  Bytes out(deflateBound(&zs, in.size()));
  zs.next_in = const_cast<Bytef *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Appends the low 16 bits, low byte first as ZIP stores its fields; higher bits are dropped. put32
// builds on this, so 0x04034b50 goes out as 50 4b 03 04.
void put16(Bytes &b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

void makeZip(DataSet &d) {
  const Bytes packed = rawDeflate(d.plain);
  const uint32_t crc = static_cast<uint32_t>(crc32(0, d.plain.data(), static_cast<uInt>(d.plain.size())));
  const std::string name = "data.bin";
  // Writes either header, since the two share most fields in the same order. The central one has 2
  // more bytes near the front and 14 more before the name, which makes 46 bytes against 30.
  auto header = [&](Bytes &b, bool central) {
    put32(b, central ? 0x02014b50 : 0x04034b50);
    if (central) put16(b, 20);
    put16(b, 20);
    // Flags of 0 promise that the CRC and sizes stand in the header itself. That is possible
    // because the data is packed before any header is written.
    put16(b, 0);
    put16(b, 8);
    put32(b, 0);
    put32(b, crc);
    put32(b, static_cast<uint32_t>(packed.size()));
    put32(b, static_cast<uint32_t>(d.plain.size()));
    put16(b, static_cast<unsigned>(name.size()));
    put16(b, 0);
    if (central) {
      put32(b, 0);  // comment length, disk
      put32(b, 0);  // internal, external attributes
      put16(b, 0);
      put32(b, 0);  // local header offset
    }
    b.insert(b.end(), name.begin(), name.end());
  };
  Bytes &z = d.zip;
  header(z, false);
  // Must be taken after the local header and before the packed bytes go in, or memberZlib would
  // start inflating at the wrong place.
  d.zipPackedStart = z.size();
  d.zipPackedSize = packed.size();
  z.insert(z.end(), packed.begin(), packed.end());
  // The end record needs the offset and size of the central directory, so both are measured around
  // its single header: 46 bytes plus the name, 54 in all.
  const uint32_t cdOfs = static_cast<uint32_t>(z.size());
  header(z, true);
  const uint32_t cdSize = static_cast<uint32_t>(z.size() - cdOfs);
  put32(z, 0x06054b50);
  put32(z, 0);
  put16(z, 1);
  put16(z, 1);
  put32(z, cdSize);
  put32(z, cdOfs);
  put16(z, 0);
}

void makeLzma(DataSet &d) {
  lzma_lzma_preset(&d.lzmaOpt, 6);
  lzma_filter f[2] = {{LZMA_FILTER_LZMA1, &d.lzmaOpt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream zs = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&zs, f) != LZMA_OK) throw std::runtime_error("lzma encoder");
  // The encoder gets one LZMA_FINISH call and no second buffer, so the whole result must fit here.
  // The extra eighth and 64 KiB leave room for data that doesn't shrink.
  d.lzma.resize(d.plain.size() + d.plain.size() / 8 + 65536);
  zs.next_in = d.plain.data();
  zs.avail_in = d.plain.size();
  zs.next_out = d.lzma.data();
  zs.avail_out = d.lzma.size();
  if (lzma_code(&zs, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma encode");
  // The raw LZMA1 encoder ends the stream with a marker; the decoders below stop at the size.
  d.lzma.resize(zs.total_out);
  lzma_end(&zs);
  const lzma_options_lzma &o = d.lzmaOpt;
  // The classic LZMA property bytes, for lzmaOwn; liblzma is given lzmaOpt instead. Preset 6 has
  // lc 3, lp 0, pb 2, so the first byte is (2 * 5 + 0) * 9 + 3 = 93. The dictionary size follows,
  // low byte first.
  d.lzmaProps[0] = static_cast<uint8_t>((o.pb * 5 + o.lp) * 9 + o.lc);
  for (int i = 0; i < 4; ++i) d.lzmaProps[1 + i] = static_cast<uint8_t>(o.dict_size >> (8 * i));
}

// ---- the decoders

// What a decoder produced. In the untimed first round every chunk is compared with the data
// set's bytes; in the timed rounds only the sizes are counted.
struct Out {
  const Bytes *expect = nullptr;
  size_t size = 0;
  bool same = true;
  // The bounds test comes before memcmp, so output longer than expected is marked wrong without
  // reading past the reference. Once false, same stays false. Output that ends early isn't noticed
  // here; compare finds it by the size.
  void add(const uint8_t *p, size_t n) {
    if (expect)
      same = same && size + n <= expect->size() && (n == 0 || std::memcmp(expect->data() + size, p, n) == 0);
    size += n;
  }
};

// Set by compare at the start of a round and read by start(), so it must not change while a
// decoder runs.
bool gVerify = false;

Out start(const DataSet &d) {
  Out r;
  if (gVerify) r.expect = &d.plain;
  return r;
}

Out inflateOwn(const DataSet &d) {
  // Kept between calls, so building the Inflater costs time in the first call alone, which is the
  // untimed round. setup() must therefore run before each stream.
  static auto inf = std::make_unique<qz::Inflater>();
  Bytes out(kChunk);
  const Bytes &packed = d.zlibbed;
  size_t pos = 0;
  // Hands over as much packed data as fits and returns the count, which is 0 once the input is
  // used up.
  auto read = [&](std::span<uint8_t> buf) {
    size_t n = std::min(buf.size(), packed.size() - pos);
    std::memcpy(buf.data(), packed.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  };
  inf->setup(false);
  Out r = start(d);
  for (;;) {
    auto got = inf->inflate(out, read);
    r.add(got.data(), got.size());
    // A chunk that isn't full marks the end. When the size is a multiple of kChunk, as 40 MiB is
    // (1280 chunks), the last full chunk doesn't end the loop and one more call is needed.
    if (got.size() < out.size()) break;
  }
  return r;
}

Out inflateZlib(const DataSet &d) {
  Bytes out(kChunk);
  z_stream zs{};
  inflateInit(&zs);
  zs.next_in = const_cast<Bytef *>(d.zlibbed.data());
  zs.avail_in = static_cast<uInt>(d.zlibbed.size());
  Out r = start(d);
  int res;
  // All input is available from the start, so each pass just empties the output buffer. The pass
  // that returns Z_STREAM_END can still carry data and is counted before the loop ends. An error
  // ends it too, and shows as a wrong size in compare.
  do {
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    res = inflate(&zs, Z_NO_FLUSH);
    r.add(out.data(), out.size() - zs.avail_out);
  } while (res == Z_OK);
  inflateEnd(&zs);
  return r;
}

constexpr size_t kMemberRead = 65536;

// The timed work includes mounting the archive and finding the member, which memberZlib skips by
// using the stored offset.
Out memberOwn(const DataSet &d) {
  qz::VFile f = qz::makeMemoryVFile(d.zip, "set.zip");
  qz::VFSDriverZip drv("", f);
  qz::VFile m = drv.tryOpen("data.bin", true);
  if (!m.isOpen()) throw std::runtime_error("member not found");
  Bytes buf(kMemberRead);
  Out r = start(d);
  for (;;) {
    auto got = qz::rawRead(m, std::span<uint8_t>(buf));
    if (got.empty()) break;
    r.add(got.data(), got.size());
  }
  return r;
}

// The same member read the way a zlib-based reader does it: the packed bytes fetched through
// the same memory file, inflated by zlib into the caller's buffer.
Out memberZlib(const DataSet &d) {
  qz::VFile f = qz::makeMemoryVFile(d.zip, "set.zip");
  Bytes in(kMemberRead), buf(kMemberRead);
  z_stream zs{};
  inflateInit2(&zs, -15);
  f.seek(static_cast<int64_t>(d.zipPackedStart));
  uint64_t left = d.zipPackedSize;
  Out r = start(d);
  int res = Z_OK;
  while (res == Z_OK) {
    // Refills only when zlib has used up its input, as a new read overwrites the buffer that
    // next_in points into. The limit of left keeps the read out of the central directory. If
    // nothing more can be read, inflate makes no progress and its Z_BUF_ERROR ends the loop.
    if (zs.avail_in == 0 && left > 0) {
      auto got = qz::rawRead(f, std::span<uint8_t>(in.data(), std::min<uint64_t>(left, in.size())));
      left -= got.size();
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(got.size());
    }
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    res = inflate(&zs, Z_NO_FLUSH);
    r.add(buf.data(), buf.size() - zs.avail_out);
  }
  inflateEnd(&zs);
  return r;
}

Out lzmaOwn(const DataSet &d) {
  Bytes out(kChunk);
  qz::LzmaDecoderState s;
  qz::lzmaDecoderAllocate(s, d.lzmaProps, d.plain.size());
  qz::lzmaDecoderInit(s);
  size_t inPos = 0;
  Out r = start(d);
  while (r.size < d.plain.size()) {
    // Both lengths go in as the room or data available and come back as the amounts used. Capping
    // outLen at what is still missing makes the decoder stop at the known size.
    size_t outLen = std::min(out.size(), d.plain.size() - r.size);
    size_t inLen = std::min<size_t>(kChunk, d.lzma.size() - inPos);
    qz::LzmaStatus st;
    if (qz::lzmaDecodeToBuffer(s, out.data(), &outLen, d.lzma.data() + inPos, &inLen, qz::LzmaFinishAny, &st) != 0)
      break;
    inPos += inLen;
    r.add(out.data(), outLen);
    // Neither input used nor output made means that the data ran out; without this test the loop
    // would never end.
    if (outLen == 0 && inLen == 0) break;
  }
  qz::lzmaDecoderFree(s);
  return r;
}

Out lzmaLiblzma(const DataSet &d) {
  Bytes out(kChunk);
  // A copy, because the filter takes a pointer to non-const and d is const.
  lzma_options_lzma opt = d.lzmaOpt;
  lzma_filter f[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream zs = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&zs, f) != LZMA_OK) throw std::runtime_error("lzma decoder");
  size_t inPos = 0;
  Out r = start(d);
  lzma_ret res = LZMA_OK;
  while (res == LZMA_OK && r.size < d.plain.size()) {
    if (zs.avail_in == 0) {
      zs.next_in = d.lzma.data() + inPos;
      zs.avail_in = std::min<size_t>(kChunk, d.lzma.size() - inPos);
      inPos += zs.avail_in;
    }
    zs.next_out = out.data();
    zs.avail_out = std::min(out.size(), d.plain.size() - r.size);
    // lzma_code lowers avail_out, so the starting value is kept to work out how much this call
    // produced.
    const size_t want = zs.avail_out;
    res = lzma_code(&zs, LZMA_RUN);
    r.add(out.data(), want - zs.avail_out);
  }
  lzma_end(&zs);
  return r;
}

// ---- the interleaved comparison

struct Pair {
  const char *label;
  Out (*own)(const DataSet &);
  Out (*peer)(const DataSet &);
  const char *peerName;
};

const Pair kPairs[] = {
    {"inflate", inflateOwn, inflateZlib, "zlib"},
    {"zip member", memberOwn, memberZlib, "zlib reader"},
    {"lzma", lzmaOwn, lzmaLiblzma, "liblzma"},
};

// Times the whole call, including the decoder's own set-up, buffers and clean-up. DoNotOptimize
// keeps the result, and with it the work, from being dropped.
double seconds(Out (*fn)(const DataSet &), const DataSet &d, Out &result) {
  auto t0 = std::chrono::steady_clock::now();
  result = fn(d);
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(result);
  return std::chrono::duration<double>(t1 - t0).count();
}

// Takes a copy, so the caller's values keep their order. With an even count the middle two are
// averaged: 1, 2, 3, 10 gives 2.5. The list must not be empty, which main ensures by running at
// least one timed round.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool compare(const std::vector<DataSet> &sets, int rounds) {
  struct Cell {
    std::vector<double> ratio, ownRate, peerRate;
  };
  std::map<std::pair<size_t, size_t>, Cell> cells;
  bool ok = true;
  // Round -1 checks the contents, warms things up and records no times; the rounds from 0 on are
  // timed.
  for (int round = -1; round < rounds; ++round) {
    gVerify = round < 0;
    for (size_t si = 0; si < sets.size(); ++si) {
      const DataSet &d = sets[si];
      for (size_t pi = 0; pi < std::size(kPairs); ++pi) {
        const Pair &p = kPairs[pi];
        Out a, b;
        // Alternate which side runs first, so that neither always finds the caches warm.
        double ta, tb;
        // -1 % 2 is -1 in C++, which counts as true, so the peer goes first in the check round and
        // in odd rounds.
        if (round % 2) {
          tb = seconds(p.peer, d, b);
          ta = seconds(p.own, d, a);
        } else {
          ta = seconds(p.own, d, a);
          tb = seconds(p.peer, d, b);
        }
        // Sizes are checked in the timed rounds as well. A mismatch makes the exit code 1 but
        // doesn't stop the run.
        if (a.size != d.plain.size() || b.size != d.plain.size() || !a.same || !b.same) {
          std::printf("%s on %s: wrong output (%zu bytes, peer %zu)\n", p.label, d.name.c_str(), a.size, b.size);
          ok = false;
        }
        if (gVerify) continue;
        Cell &c = cells[{si, pi}];
        // Peer time over own time: 0.3 s against 0.2 s gives 1.5. The median is taken over these
        // ratios, so it can differ from the quotient of the two printed speeds.
        c.ratio.push_back(tb / ta);
        c.ownRate.push_back(static_cast<double>(d.plain.size()) / ta / 1e6);
        c.peerRate.push_back(static_cast<double>(d.plain.size()) / tb / 1e6);
      }
    }
  }
  std::printf("\n%-8s %-11s %-12s %10s %10s %8s  (median of %d rounds; ratio own/peer)\n", "set", "decoder", "peer",
              "own MB/s", "peer MB/s", "ratio", rounds);
  for (size_t si = 0; si < sets.size(); ++si)
    for (size_t pi = 0; pi < std::size(kPairs); ++pi) {
      const Cell &c = cells[{si, pi}];
      std::printf("%-8s %-11s %-12s %10.1f %10.1f %8.3f\n", sets[si].name.c_str(), kPairs[pi].label,
                  kPairs[pi].peerName, median(c.ownRate), median(c.peerRate), median(c.ratio));
    }
  std::fflush(stdout);
  return ok;
}

bool isCHeader(const fs::path &p) { return p.extension() == ".h"; }
bool anyFile(const fs::path &) { return true; }

std::vector<DataSet> loadSets(const std::string &which) {
  std::vector<DataSet> sets;
  // A plain substring search, so separators don't matter, unknown names are ignored and the sets
  // come out in the fixed order below.
  auto wanted = [&](const char *n) { return which.find(n) != std::string::npos; };
  auto add = [&](const char *name, Bytes plain) {
    if (plain.empty()) {
      std::printf("%s: no data found, skipped\n", name);
      return;
    }
    DataSet d;
    d.name = name;
    d.plain = std::move(plain);
    std::printf("%s: %zu bytes, compressing...\n", name, d.plain.size());
    std::fflush(stdout);
    d.zlibbed = zlibCompress(d.plain);
    makeZip(d);
    makeLzma(d);
    sets.push_back(std::move(d));
  };
  if (wanted("text")) add("text", gather({"/usr/include"}, isCHeader));
  if (wanted("binary")) add("binary", gather({"/usr/lib", "/usr/bin"}, anyFile));
  if (wanted("wad")) {
    fs::path wad = "/usr/share/games/doom/freedoom2.wad";
    std::error_code ec;
    add("wad", fs::exists(wad, ec) ? readFile(wad, size_t{1} << 30) : Bytes{});
  }
  return sets;
}

// A ZIP of n one-byte stored members, every tenth name repeated, built in memory.
const Bytes &manyMembers(size_t n) {
  static std::map<size_t, Bytes> cache;
  // References into a std::map stay valid when other sizes are added, so the memory files can go
  // on using the returned bytes.
  Bytes &out = cache[n];
  if (!out.empty()) return out;
  Bytes cd;
  const uint8_t data = 'x';
  const uint32_t crc = static_cast<uint32_t>(crc32(0, &data, 1));
  for (size_t i = 0; i < n; ++i) {
    // Indexes divisible by 10 all get member0.dat, spread over 97 directories: 13 gives
    // dir13/member13.dat, while 0 and 970 both give dir0/member0.dat. BM_OpenZipMembers builds its
    // names by the same formula, so change both together.
    std::string name = "dir" + std::to_string(i % 97) + "/member" + std::to_string(i % 10 == 0 ? 0 : i) + ".dat";
    // Taken before the local header is written, as the central entry must point at the header's
    // first byte.
    uint32_t ofs = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, crc);
    put32(out, 1);
    put32(out, 1);
    put16(out, static_cast<unsigned>(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(data);
    put32(cd, 0x02014b50);
    put16(cd, 10);
    put16(cd, 10);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0);
    put32(cd, crc);
    put32(cd, 1);
    put32(cd, 1);
    put16(cd, static_cast<unsigned>(name.size()));
    put32(cd, 0);  // extra and comment lengths
    put32(cd, 0);  // disk, internal attributes
    put32(cd, 0);  // external attributes
    put32(cd, ofs);
    cd.insert(cd.end(), name.begin(), name.end());
  }
  uint32_t cdOfs = static_cast<uint32_t>(out.size());
  out.insert(out.end(), cd.begin(), cd.end());
  put32(out, 0x06054b50);
  put32(out, 0);
  // The field has 16 bits, so 100000 is stored as 34464. BM_MountZip still expects the full count,
  // so the driver can't rely on this field alone.
  put16(out, static_cast<unsigned>(n & 0xFFFF));
  put16(out, static_cast<unsigned>(n & 0xFFFF));
  put32(out, static_cast<uint32_t>(cd.size()));
  put32(out, cdOfs);
  put16(out, 0);
  return out;
}

void BM_MountZip(benchmark::State &state) {
  const Bytes &zip = manyMembers(static_cast<size_t>(state.range(0)));
  qz::VFile f = qz::makeMemoryVFile(zip, "many.zip");
  // Building the archive and opening the memory file stay outside the loop; mounting and
  // unmounting are what is timed. Repeated names count as entries of their own in the check.
  for (auto _ : state) {
    qz::VFSDriverZip drv("", f);
    if (drv.entryCount() != state.range(0)) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(drv.entryCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenZipMembers(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Bytes &zip = manyMembers(n);
  qz::VFile f = qz::makeMemoryVFile(zip, "many.zip");
  qz::VFSDriverZip drv("", f);
  size_t i = 0;
  for (auto _ : state) {
    // The case differs from the stored "dir" and "member" on purpose of the lookup: it has to
    // match names without regard to case.
    std::string name = "DIR" + std::to_string(i % 97) + "/Member" + std::to_string(i % 10 == 0 ? 0 : i) + ".dat";
    qz::VFile m = drv.tryOpen(name, true);
    if (!m.isOpen()) state.SkipWithError("member not found");
    // 7919 shares no factor with 10000 or 100000, so the walk jumps about (0, 7919, 5838, ...) yet
    // visits each index once before it repeats.
    i = (i + 7919) % n;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MountZip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenZipMembers)->Arg(10000)->Arg(100000);

}  // namespace

int main(int argc, char **argv) {
  int rounds = 7;
  std::string sets = "text,binary,wad";
  bool decodersOnly = false;
  // Arguments not handled here are passed on to Google Benchmark, which expects the program name
  // first.
  std::vector<char *> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Text that isn't a number reads as 0 and becomes 1, so median always has a value to work on.
    if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
    else if (a.rfind("--sets=", 0) == 0) sets = a.substr(7);
    else if (a == "--decoders-only") decodersOnly = true;
    else rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  bool ok = compare(loadSets(sets), rounds);
  if (!decodersOnly) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The exit code reflects the decoder comparison, not the benchmarks.
  return ok ? 0 : 1;
}
