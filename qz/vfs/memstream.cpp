/*
 * Implements two stream records and the factories that check their arguments and wrap them as
 * VFile handles. The memory record reads through one pointer, whether the bytes belong to the
 * caller or to its own vector, so a write must refresh that pointer. The window record keeps a
 * position of its own and turns it into a source offset on each read. Bad seeks throw in the
 * memory record but return -1 in the window.
 */
#include "qz/vfs/memstream.h"

#include <cstring>

namespace qz {

namespace {
// Keeps positions and byte counts within int32_t, the return type of read and write, and keeps
// 32-bit position sums from wrapping.
constexpr int64_t kMaxMemPos = 0x7FFFFFFF;
}

// ---- memory

MemoryStreamImpl MemoryStreamImpl::readOnly(std::span<const uint8_t> data) {
  MemoryStreamImpl m;
  // The size is narrowed to 32 bits here; makeMemoryVFile checks the limit beforehand.
  m.size_ = static_cast<uint32_t>(data.size());
  m.data_ = data.data();
  m.closed_ = false;
  return m;
}

MemoryStreamImpl MemoryStreamImpl::writable() {
  MemoryStreamImpl m;
  m.closed_ = false;
  m.writable_ = true;
  return m;
}

void MemoryStreamImpl::close() noexcept {
  size_ = 0;
  pos_ = 0;
  data_ = nullptr;
  // Swapping with an empty vector gives the memory back, which clear() needn't do.
  std::vector<uint8_t>().swap(owned_);
  eof_ = true;
  closed_ = true;
}

int32_t MemoryStreamImpl::read(void *buf, uint32_t count) {
  if (closed_) return -1;
  if (pos_ >= size_) {
    eof_ = true;
    return 0;
  }
  if (count == 0) return 0;
  uint32_t left = size_ - pos_;
  uint32_t n = count < left ? count : left;
  // End of file is set only when more was asked for than remained. With 10 bytes at position 8,
  // reading 2 leaves it unset, while reading 4 returns 2 and sets it.
  if (left < count) eof_ = true;
  std::memcpy(buf, data_ + pos_, n);
  pos_ += n;
  return static_cast<int32_t>(n);
}

int32_t MemoryStreamImpl::write(const void *buf, uint32_t count) {
  if (!writable_ || closed_) return -1;
  if (count == 0) return 0;
  if (count > static_cast<uint64_t>(kMaxMemPos) - pos_) return -1;
  uint32_t end = pos_ + count;
  if (end > size_) {
    // The gap between the old end and a position beyond it reads as zeros.
    owned_.resize(end, 0);
    size_ = end;
  }
  std::memcpy(owned_.data() + pos_, buf, count);
  // The resize may have moved the storage, and reads go through data_.
  data_ = owned_.data();
  pos_ = end;
  return static_cast<int32_t>(count);
}

int64_t MemoryStreamImpl::lseek(int64_t offset, int32_t origin) {
  if (closed_) QZ_VFS_THROW("can't seek in closed stream");
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = pos_; break;
    case 2: base = size_; break;
    default: QZ_VFS_THROW("invalid offset origin");
  }
  // Comparing against the base avoids overflow in the sum. From the end of 100 bytes, -100 lands
  // on 0 and -101 throws.
  if (offset < -base || offset > kMaxMemPos - base) QZ_VFS_THROW("invalid offset");
  pos_ = static_cast<uint32_t>(base + offset);
  eof_ = false;
  return pos_;
}

VFile makeMemoryVFile(std::span<const uint8_t> data, std::string_view name) {
  if (data.size() > static_cast<size_t>(kMaxMemPos)) QZ_VFS_THROW("buffer too big");
  return makeWrappedVFile(name, MemoryStreamImpl::readOnly(data));
}

VFile makeWritableMemoryVFile(std::string_view name) { return makeWrappedVFile(name, MemoryStreamImpl::writable()); }

// ---- window

void PartialLowLevelRO::close() {
  eof_ = true;
  if (zfl_.isOpen()) zfl_.close();
}

int32_t PartialLowLevelRO::read(void *buf, uint32_t count) {
  if (buf == nullptr) return -1;
  if (count == 0 || size_ == 0) return 0;
  if (!zfl_.isOpen()) return -1;
  if (pos_ >= size_) {
    eof_ = true;
    return 0;
  }
  int64_t left = size_ - pos_;
  if (left < count) {
    eof_ = true;
    count = static_cast<uint32_t>(left);
  }
  int64_t at;
  if (__builtin_add_overflow(stpos_, pos_, &at)) return -1;
  // A window starting at 100 with position 8 reads from source offset 108.
  zfl_.seek(at, 0);
  auto got = rawRead(zfl_, std::span<uint8_t>(static_cast<uint8_t *>(buf), count));
  // Advances by what actually arrived, so a short read leaves the position right.
  pos_ += static_cast<int64_t>(got.size());
  return static_cast<int32_t>(got.size());
}

int64_t PartialLowLevelRO::lseek(int64_t offset, int32_t origin) {
  if (!zfl_.isOpen()) return -1;
  int64_t np;
  switch (origin) {
    case 0: np = offset; break;
    case 1:
      if (__builtin_add_overflow(pos_, offset, &np)) return -1;
      break;
    case 2:
      // The window can't be left at its end: a positive offset from there counts as 0, and larger
      // targets are clamped to the size below.
      if (offset > 0) offset = 0;
      if (__builtin_add_overflow(size_, offset, &np)) return -1;
      break;
    default: return -1;
  }
  if (np < 0) return -1;
  eof_ = false;
  if (np > size_) np = size_;
  pos_ = np;
  return np;
}

VFile makePartialVFile(const VFile &source, int64_t start, int64_t size, std::string_view name) {
  if (start < 0) QZ_VFS_THROW("invalid starting position");
  // A start beyond the source's end makes this negative, which the next check rejects; a start
  // exactly at the end gives an empty window.
  if (size == -1) size = source.size() - start;
  if (size < 0) QZ_VFS_THROW("invalid length");
  return makeWrappedVFile(name, PartialLowLevelRO(source, start, size));
}

}  // namespace qz
