#pragma once
// Helpers shared by the archive tests: exception chains as text, files in memory, and the
// archives written by real tools (built once per test run by mkarchives.sh).

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "qz/vfs/vfs.h"

namespace arctest {

using Bytes = std::vector<uint8_t>;

// "outer <- inner <- ..." for an exception and its causes.
inline std::string chain(const std::exception &e) {
  std::string s = e.what();
  if (auto *v = dynamic_cast<const qz::VFSException *>(&e); v && v->cause()) {
    try {
      v->rethrowCause();
    } catch (const std::exception &inner) {
      s += " <- " + chain(inner);
    }
  }
  return s;
}

inline std::string errorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return chain(e);
  }
  return "(no error)";
}

// A memory file that owns its bytes (kept alive by the returned holder).
struct MemFile {
  std::shared_ptr<Bytes> bytes;
  qz::VFile file;
};
inline MemFile memFile(Bytes data, const std::string &name = "mem") {
  auto b = std::make_shared<Bytes>(std::move(data));
  return {b, qz::makeMemoryVFile(std::span<const uint8_t>(b->data(), b->size()), name)};
}

inline Bytes readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes readAll(const qz::VFile &f, size_t step = 65536) {
  Bytes out, buf(step);
  for (;;) {
    auto got = qz::rawRead(f, std::span<uint8_t>(buf));
    if (got.empty()) break;
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

// Game-data-like text: words and line breaks.
inline Bytes makeText(size_t n, uint32_t seed = 1) {
  static const char *words[] = {"brindle", "cap ", "orvane", " stage ", "guardian", "\n", "shot", " power-up ", "zip"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char *w = words[rng() % 9];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

inline Bytes makeRandom(size_t n, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto &b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// zlib's deflate with the given window bits (negative: bare deflate).
inline Bytes zCompress(const Bytes &in, int level, int windowBits, int strategy = Z_DEFAULT_STRATEGY, int flushEvery = 0) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, windowBits, 9, strategy), Z_OK);
  Bytes out(deflateBound(&zs, in.size()) + 1024 + (flushEvery ? in.size() / flushEvery * 16 + 64 : 0));
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  size_t pos = 0;
  do {
    size_t chunk = flushEvery ? std::min<size_t>(flushEvery, in.size() - pos) : in.size() - pos;
    zs.next_in = const_cast<Bytef *>(in.data() + pos);
    zs.avail_in = static_cast<uInt>(chunk);
    pos += chunk;
    int flush = pos >= in.size() ? Z_FINISH : Z_SYNC_FLUSH;
    int r = deflate(&zs, flush);
    EXPECT_TRUE(r == Z_OK || r == Z_STREAM_END);
  } while (pos < in.size());
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A stream of a given size that holds only zeros, to stand for archives too large to build.
struct ZeroStream {
  int64_t size = 0, pos = 0;
  bool open = false;
  bool isOpen() const { return open; }
  bool eof() const { return pos >= size; }
  void close() { open = false; }
  int32_t read(void *p, uint32_t n) {
    int64_t k = std::min<int64_t>(n, size - pos);
    if (k <= 0) return 0;
    std::memset(p, 0, static_cast<size_t>(k));
    pos += k;
    return static_cast<int32_t>(k);
  }
  int32_t write(const void *, uint32_t) { return -1; }
  int64_t lseek(int64_t ofs, int32_t origin) {
    int64_t np = origin == 0 ? ofs : origin == 1 ? pos + ofs : size + ofs;
    if (np < 0) return -1;
    return pos = np;
  }
  int64_t streamSize() const { return size; }
};

inline std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// The directory with the real-tool archives; written on first use, removed by removeFixtures.
inline std::string &fixturesDir() {
  static std::string dir;
  return dir;
}

inline const std::string &fixtures() {
  std::string &dir = fixturesDir();
  if (dir.empty()) {
    dir = env("QZ_BINARY_DIR") + "/arc-fixtures-" + std::to_string(::getpid());
    std::string cmd = "bash '" + env("QZ_SOURCE_DIR") + "/qz/vfs/arc/tests/mkarchives.sh' '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "mkarchives.sh failed (QZ_SOURCE_DIR and QZ_BINARY_DIR set?)";
  }
  return dir;
}

inline void removeFixtures() {
  if (fixturesDir().empty()) return;
  std::string cmd = "rm -rf '" + fixturesDir() + "'";
  [[maybe_unused]] int r = std::system(cmd.c_str());
  fixturesDir().clear();
}

// Little-endian fields of hand-built archives.
inline void put16(Bytes &b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put64(Bytes &b, uint64_t v) {
  put32(b, static_cast<uint32_t>(v));
  put32(b, static_cast<uint32_t>(v >> 32));
}

inline std::string textOf(const qz::VFile &f) {
  Bytes b = readAll(f);
  return std::string(b.begin(), b.end());
}

inline std::vector<std::string> entryNames(qz::VFSDriver &d) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < d.entryCount(); ++i) out.push_back(d.entry(i).name);
  return out;
}

// A name looked up in a driver, and what the member it finds reads (nullptr: nothing is found).
struct Lookup {
  std::string name;
  bool ignoreCase;
  const char *want;
};

// A wanted member that is not found ends the sweep: wrap the call in ASSERT_NO_FATAL_FAILURE
// where the test goes on after it.
inline void expectLookups(qz::VFSDriver &d, std::span<const Lookup> cases) {
  for (const Lookup &c : cases) {
    SCOPED_TRACE(c.name + (c.ignoreCase ? " ignoring case" : ""));
    qz::VFile f = d.tryOpen(c.name, c.ignoreCase);
    if (!c.want) {
      EXPECT_FALSE(f.isOpen());
      continue;
    }
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(textOf(f), c.want);
  }
}

// What opening `archive` with a driver raises, as errorOf tells it.
template <typename Driver>
std::string openError(const qz::VFile &archive) {
  return errorOf([&] { Driver d("", archive); });
}

// An archive and what opening it raises ("(no error)": it opens).
struct ArchiveCase {
  const char *what;
  Bytes archive;
  const char *error;
};

template <typename Driver>
void expectOpenErrors(std::span<const ArchiveCase> cases) {
  for (const ArchiveCase &c : cases) {
    SCOPED_TRACE(c.what);
    MemFile m = memFile(c.archive);
    EXPECT_EQ(openError<Driver>(m.file), c.error);
  }
}

// One byte more than an archive may have: zeros, never held in memory.
inline qz::VFile fileTooBig() { return qz::makeWrappedVFile("huge", ZeroStream{0x100000000ll, 0, true}); }

// A member opened from `archive` reads on after its driver is gone and the archive's handle is
// closed.
template <typename Driver>
std::string textAfterClose(const Bytes &archive, const std::string &member) {
  MemFile m = memFile(archive);
  qz::VFile f;
  {
    Driver d("", m.file);
    f = d.tryOpen(member, false);
  }
  m.file.close();
  return textOf(f);
}

// A detector refuses each of `others` (other formats' headers, its own cut short).
inline void expectNotDetected(qz::VFSDriverDetector &det, std::span<const std::string> others) {
  for (const std::string &o : others) {
    SCOPED_TRACE(o);
    MemFile m = memFile(Bytes(o.begin(), o.end()));
    EXPECT_EQ(det.tryOpen(m.file, ""), nullptr);
  }
}

// After the file system's start-up and a format's own, `archive` mounts under the name
// `arcName` and `member` reads `text` through the mounted lists; 64 zeros under the same file
// extension are refused. The lists are left empty for the next test.
inline void expectStartupMounts(void (*startup)(), const Bytes &archive, const std::string &arcName,
                                const std::string &member, const std::string &text) {
  qz::vfsStartup();
  qz::vfstest::clearLists();
  startup();
  MemFile m = memFile(archive);
  ASSERT_NE(qz::vfsMountArchive(m.file, arcName, ""), 0);
  EXPECT_EQ(textOf(qz::vfsOpenFile(member)), text);
  const std::string zeros = "zeros" + arcName.substr(arcName.find('.'));
  MemFile other = memFile(Bytes(64, 0));
  EXPECT_EQ(errorOf([&] { qz::vfsMountArchive(other.file, zeros, ""); }), "can't open pak file '" + zeros + "'");
  qz::vfstest::clearLists();
}

// Every cut of `good` and three changes of every byte (0, top bit flipped, 0xFF): each copy
// either mounts and reads every member whole, or fails with the file system's exception. What
// else could go wrong (reads out of bounds, huge allocations) the sanitizer build catches.
template <typename Driver>
void mountDamagedCopies(const Bytes &good) {
  for (size_t n = 0; n <= good.size(); ++n) {
    for (int variant = 0; variant < 4; ++variant) {
      Bytes b = good;
      if (variant == 0) b.resize(n);
      else if (n < b.size()) b[n] = variant == 1 ? 0 : variant == 2 ? static_cast<uint8_t>(b[n] ^ 0x80) : 0xFF;
      MemFile m = memFile(b);
      try {
        Driver d("", m.file);
        for (uint32_t i = 0; i < d.entryCount(); ++i) readAll(d.tryOpen(d.entry(i).name, false));
      } catch (const qz::VFSException &) {
      }
    }
  }
}

}  // namespace arctest
