/*
 * Reads stored or deflated data from a window of a file, and compresses data written to a target
 * file. The read stream keeps three positions: the caller's (pos_), the decoder's in unpacked
 * bytes (prpos_) and the packed one (pkpos_). A seek moves only the first, and the next read
 * brings the other two into line. The write stream makes its deflater at the first compressed
 * write, collects output in a buffer and appends it to the target; close() must run to finish the
 * compressed data.
 */
#include "qz/vfs/deflatestream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "qz/vfs/decodeerror.h"
#include "qz/vfs/seekpos.h"

namespace qz {

namespace {
constexpr size_t kScratch = 1024;
// The largest transfer an int32_t result can report.
constexpr uint32_t kMaxCount = 0x7FFFFFFF;
constexpr uint32_t kOutBuf = 32768;
}  // namespace

// ---- read stream

ZLibLowLevelRO::ZLibLowLevelRO(VFile source, int mode, int64_t size, int64_t start, int64_t pksize)
    : fl_(std::move(source)), mode_(mode), stpos_(start), size_(size), pksize_(pksize) {
  // Stored data unpacks to its packed length, so an unknown size is settled here and lseek() has
  // no need to decode for it.
  if (mode_ == 0 && size_ == -1) size_ = pksize_;
}

void ZLibLowLevelRO::close() {
  inf_.reset();
  eof_ = true;
  if (fl_.isOpen()) fl_.close();
}

// Supplies the inflater with packed bytes: 0 at the window's end, -1 for an empty or oversized
// buffer.
int ZLibLowLevelRO::readPacked(std::span<uint8_t> buf) {
  if (buf.empty() || buf.size() >= kMaxCount / 2) return -1;
  if (pkpos_ >= pksize_) return 0;
  size_t toread = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), pksize_ - pkpos_));
  // The source is shared with the archive driver and other member streams: always seek.
  fl_.seek(stpos_ + pkpos_, 0);
  size_t got = rawRead(fl_, buf.first(toread)).size();
  if (got == 0) {
    // A source that ends before the window does counts as used up, so later calls return 0 without
    // reading again.
    pkpos_ = pksize_;
    return 0;
  }
  pkpos_ += static_cast<int64_t>(got);
  return static_cast<int>(got);
}

void ZLibLowLevelRO::setupInflater() {
  if (mode_ == 0) return;
  if (!inf_) {
    try {
      inf_ = std::make_unique<Inflater>();
    } catch (const std::bad_alloc &) {
      throwDecodeError("out of memory");
    }
  }
  // True selects bare deflate; only mode 1 carries the zlib wrapping. The same inflater is set up
  // again for a restart rather than allocated anew.
  inf_->setup(mode_ != 1);
}

size_t ZLibLowLevelRO::decode(uint8_t *dst, size_t count) {
  auto read = [this](std::span<uint8_t> b) { return readPacked(b); };
  return inf_->inflate(std::span<uint8_t>(dst, count), read).size();
}

// Finds an unknown size by decoding the rest into a scratch buffer. It goes on from where the
// decoder stands: with prpos_ at 5000 and 2500 bytes to come, size_ becomes 7500. With no inflater
// yet, it starts from the window's beginning.
void ZLibLowLevelRO::decodeToEnd() {
  if (!inf_) {
    setupInflater();
    prpos_ = 0;
    pkpos_ = 0;
  }
  uint8_t scratch[kScratch];
  for (;;) {
    size_t n = decode(scratch, sizeof scratch);
    if (n == 0) break;
    prpos_ += static_cast<int64_t>(n);
  }
  size_ = pos_ = prpos_;
}

int32_t ZLibLowLevelRO::read(void *buf, uint32_t count) {
  if (!buf) return -1;
  if (count == 0 || size_ == 0) return 0;
  if (!fl_.isOpen()) return -1;
  if (count > kMaxCount) count = kMaxCount;
  if (size_ >= 0 && pos_ >= size_) {
    eof_ = true;
    return 0;
  }
  if (mode_ == 0) {
    // Never read past the packed window, whatever the unpacked size claims.
    int64_t limit = size_ >= 0 ? std::min(size_, pksize_) : pksize_;
    if (pos_ >= limit) {
      eof_ = true;
      return 0;
    }
    if (limit - pos_ < count) {
      eof_ = true;
      count = static_cast<uint32_t>(limit - pos_);
    }
    fl_.seek(stpos_ + pos_, 0);
    size_t got = rawRead(fl_, std::span<uint8_t>(static_cast<uint8_t *>(buf), count)).size();
    if (got == 0) eof_ = true;
    pos_ += static_cast<int64_t>(got);
    return static_cast<int32_t>(got);
  }
  // Deflate cannot be decoded backwards, so a position behind the decoder means starting over:
  // packed position, inflater and prpos_ go back together. With the decoder at 5000 and position
  // 3000 wanted, the loop below decodes and drops 3000 bytes.
  if (prpos_ > pos_) {
    pkpos_ = 0;
    setupInflater();
    prpos_ = 0;
  } else if (!inf_) {
    setupInflater();
  }
  if (prpos_ < pos_) {
    uint8_t scratch[kScratch];
    while (prpos_ < pos_) {
      size_t want = static_cast<size_t>(std::min<int64_t>(kScratch, pos_ - prpos_));
      size_t n = decode(scratch, want);
      // The data ended before the wanted position, which can happen after a seek in a stream of
      // unknown size.
      if (n == 0) {
        eof_ = true;
        return -1;
      }
      prpos_ += static_cast<int64_t>(n);
    }
  }
  // With size 10000, position 9000 and a count of 4096, the count becomes 1000 and eof_ is set. A
  // read that asks for exactly the rest leaves eof_ unset until the next read.
  if (size_ >= 0 && size_ - pos_ < count) {
    eof_ = true;
    count = static_cast<uint32_t>(size_ - pos_);
  }
  size_t n = decode(static_cast<uint8_t *>(buf), count);
  if (n == 0) {
    eof_ = true;
    return 0;
  }
  pos_ += static_cast<int64_t>(n);
  prpos_ = pos_;
  return static_cast<int32_t>(n);
}

int64_t ZLibLowLevelRO::lseek(int64_t offset, int32_t origin) {
  if (!fl_.isOpen()) return -1;
  if (origin < 0 || origin > 2) return -1;
  // The end of a stream of unknown size is found by decoding to it (never in stored mode).
  if (origin == 2 && size_ == -1) decodeToEnd();
  int64_t np = seekTarget(pos_, offset, origin, size_);
  if (np < 0) return -1;
  // A position past a known end is pulled back to it; while the size is unknown it is kept as
  // asked.
  if (size_ >= 0 && np > size_) np = size_;
  pos_ = np;
  eof_ = size_ >= 0 && np >= size_;
  return np;
}

// ---- write stream

ZLibLowLevelWO::ZLibLowLevelWO(VFile target, int mode, int)
    : fl_(std::move(target)), mode_(mode), closed_(false) {
  // Base of the output: written_ and pos_ count from here, so data already in the target before
  // this point stays untouched.
  start_ = fl_.tell();
}

// The source is marked closed, so its isOpen() is false and its destructor finds no deflater to
// end.
ZLibLowLevelWO::ZLibLowLevelWO(ZLibLowLevelWO &&o) noexcept
    : fl_(std::move(o.fl_)), mode_(o.mode_), start_(o.start_), written_(o.written_), pos_(o.pos_),
      obuf_(std::move(o.obuf_)), zs_(std::move(o.zs_)), closed_(std::exchange(o.closed_, true)),
      memLevel_(o.memLevel_) {}

ZLibLowLevelWO &ZLibLowLevelWO::operator=(ZLibLowLevelWO &&o) noexcept {
  if (this != &o) {
    // Must come before zs_ is replaced: the pointer frees only the z_stream itself, while
    // deflateEnd() frees what zlib allocated behind it.
    endDeflater();
    fl_ = std::move(o.fl_);
    mode_ = o.mode_;
    start_ = o.start_;
    written_ = o.written_;
    pos_ = o.pos_;
    obuf_ = std::move(o.obuf_);
    zs_ = std::move(o.zs_);
    closed_ = std::exchange(o.closed_, true);
    memLevel_ = o.memLevel_;
  }
  return *this;
}

ZLibLowLevelWO::~ZLibLowLevelWO() { endDeflater(); }

void ZLibLowLevelWO::endDeflater() noexcept {
  if (zs_) {
    deflateEnd(zs_.get());
    zs_.reset();
  }
}

// Runs at the first compressed write, so a stream that gets no data leaves the target as it was.
// Running out of memory leaves the stream open for another try; a zlib refusal closes it.
bool ZLibLowLevelWO::initDeflater() {
  if (zs_) return true;
  try {
    obuf_.reset(new uint8_t[kOutBuf]);
    zs_ = std::make_unique<z_stream>();
  } catch (const std::bad_alloc &) {
    obuf_.reset();
    return false;
  }
  std::memset(zs_.get(), 0, sizeof(z_stream));
  // Negative window bits give bare deflate, positive ones add the zlib header and checksum; both
  // use a 32 KiB window.
  if (deflateInit2(zs_.get(), 9, Z_DEFLATED, mode_ == 2 ? -15 : 15, memLevel_, Z_DEFAULT_STRATEGY) != Z_OK) {
    zs_.reset();
    obuf_.reset();
    closed_ = true;
    return false;
  }
  zs_->next_out = obuf_.get();
  zs_->avail_out = kOutBuf;
  return true;
}

// Writes the filled part of the output buffer at the stream's end; false when the stream was
// sent back by a seek.
bool ZLibLowLevelWO::flushOut() {
  uint32_t have = kOutBuf - zs_->avail_out;
  if (have == 0) return true;
  // Compressed output can only be appended. After a seek back, nothing is flushed until pos_ is at
  // written_ again.
  if (pos_ != written_) return false;
  fl_.seek(start_ + written_, 0);
  rawWrite(fl_, std::span<const uint8_t>(obuf_.get(), have));
  written_ += have;
  pos_ = written_;
  zs_->next_out = obuf_.get();
  zs_->avail_out = kOutBuf;
  return true;
}

// In the compressing modes written_ and pos_ count bytes passed to the target, not the caller's
// bytes nor those still waiting in obuf_. The result is the input count taken, even if nothing has
// reached the target yet.
int32_t ZLibLowLevelWO::write(const void *buf, uint32_t count) {
  if (!buf) return -1;
  if (count == 0) return 0;
  if (!isOpen()) return -1;
  if (count > kMaxCount) return -1;  // the result could not report it
  if (mode_ == 0) {
    if (pos_ != written_) return -1;
    fl_.seek(start_ + pos_, 0);
    rawWrite(fl_, std::span<const uint8_t>(static_cast<const uint8_t *>(buf), count));
    pos_ += count;
    written_ = pos_;
    return static_cast<int32_t>(count);
  }
  if (!initDeflater()) return -1;
  const uint8_t *p = static_cast<const uint8_t *>(buf);
  uint32_t left = count;
  while (left > 0) {
    // Keeps each piece below 1 GiB: a count of 2147483647 goes in as 1073741823, 1073741823 and 1.
    uint32_t piece = std::min<uint32_t>(left, (1u << 30) - 1);
    zs_->next_in = const_cast<Bytef *>(p);
    zs_->avail_in = piece;
    while (zs_->avail_in > 0) {
      // deflate() reports an error when it has no output room, so a full buffer is emptied first.
      if (zs_->avail_out == 0 && !flushOut()) return -1;
      if (deflate(zs_.get(), Z_NO_FLUSH) != Z_OK) return -1;
    }
    p += piece;
    left -= piece;
  }
  return static_cast<int32_t>(count);
}

void ZLibLowLevelWO::close() {
  // Runs on each way out, the early return and the throws included, so the deflater and the target
  // are released in all cases. An exception leaving a destructor during unwinding would end the
  // program, hence the catch.
  struct Finally {
    ZLibLowLevelWO &w;
    ~Finally() {
      w.endDeflater();
      if (w.fl_.isOpen()) {
        try {
          w.fl_.close();
        } catch (...) {
        }
      }
      w.closed_ = true;
      w.obuf_.reset();
    }
  } finally{*this};
  if (closed_) return;
  if (fl_.isOpen() && zs_) {
    for (;;) {
      int r = deflate(zs_.get(), Z_FINISH);
      // Z_OK and Z_BUF_ERROR mean that output room ran out before the end; the loop empties the
      // buffer and calls again.
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) QZ_VFS_THROW("zlib compression error");
      uint32_t have = kOutBuf - zs_->avail_out;
      // Flushes before the end test, since the call that returns Z_STREAM_END usually leaves the
      // last bytes in the buffer.
      if (have > 0 && !flushOut()) QZ_VFS_THROW("zlib compression seek error");
      if (r == Z_STREAM_END) break;
      if (have == 0) QZ_VFS_THROW("zlib compression error");  // no progress: would loop for ever
    }
  }
}

// Moves only within what has been written, and the end is written_. Writing works again once pos_
// is back there.
int64_t ZLibLowLevelWO::lseek(int64_t offset, int32_t origin) {
  if (!isOpen()) return -1;
  int64_t np = seekTarget(pos_, offset, origin, written_);
  if (np < 0) return -1;
  if (np > written_) np = written_;
  pos_ = np;
  return np;
}

// ---- creators

VFile makeZLibReadVFile(const VFile &source, int mode, int64_t size, int64_t start, int64_t pksize,
                        std::string_view name) {
  if (start < 0) QZ_VFS_THROW("invalid starting position");
  if (size < -1) QZ_VFS_THROW("invalid unpacked size");
  if (pksize == -1) pksize = source.size() - start;
  // Also catches a start beyond the source's end: size 100 and start 120 give -20.
  if (pksize < 0) QZ_VFS_THROW("invalid length");
  return makeWrappedVFile(name, ZLibLowLevelRO(source, mode, size, start, pksize));
}

VFile makeZLibReadVFileZlib(const VFile &source, int64_t size, int64_t start, int64_t pksize, std::string_view name) {
  return makeZLibReadVFile(source, 1, size, start, pksize, name);
}

VFile makeZLibWriteVFile(const VFile &target, int mode, int level, std::string_view name) {
  if (level < 0) level = 6;
  if (level > 9) level = 9;
  return makeWrappedVFile(name, ZLibLowLevelWO(target, mode, level));
}

VFile makeZLibWriteVFileZlib(const VFile &target, int level, std::string_view name) {
  return makeZLibWriteVFile(target, 1, level, name);
}

}  // namespace qz
