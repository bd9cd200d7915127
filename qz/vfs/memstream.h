#pragma once
// Streams that need no file of their own: a byte buffer served as a file, and a window (a
// contiguous byte range) of another open file served as a file of its own.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qz/vfs/vfile.h"

namespace qz {

// A memory stream record. The read-only form serves a caller's buffer in place (the caller keeps
// it alive and unchanged while any handle exists); the writable form owns a growing buffer.
// Positions may lie beyond the data after a seek.
class MemoryStreamImpl {
public:
  MemoryStreamImpl() noexcept = default;
  static MemoryStreamImpl readOnly(std::span<const uint8_t> data);
  static MemoryStreamImpl writable();
  MemoryStreamImpl(MemoryStreamImpl &&) noexcept = default;
  MemoryStreamImpl &operator=(MemoryStreamImpl &&) noexcept = default;
  MemoryStreamImpl(const MemoryStreamImpl &) = delete;
  MemoryStreamImpl &operator=(const MemoryStreamImpl &) = delete;

  bool isOpen() const noexcept { return !closed_; }
  bool eof() const noexcept { return eof_; }
  void close() noexcept;
  int32_t read(void *buf, uint32_t count);
  int32_t write(const void *buf, uint32_t count);
  // Throws "invalid offset", "invalid offset origin" or "can't seek in closed stream"; returns
  // the new position.
  int64_t lseek(int64_t offset, int32_t origin);
  int64_t streamSize() const noexcept { return size_; }
  uint32_t position() const noexcept { return pos_; }
  // The current contents (for the writable form, what has been written).
  std::span<const uint8_t> data() const noexcept { return {data_, size_}; }

private:
  uint32_t size_ = 0;
  const uint8_t *data_ = nullptr;
  uint32_t pos_ = 0;
  bool eof_ = false;
  bool closed_ = true;
  bool writable_ = false;
  std::vector<uint8_t> owned_;
};

// A read-only window of another file. Every read seeks the shared source first, so any number of
// windows and other users may share one source handle (on one thread at a time).
class PartialLowLevelRO {
public:
  PartialLowLevelRO() noexcept = default;
  PartialLowLevelRO(VFile source, int64_t start, int64_t size) noexcept
      : zfl_(std::move(source)), stpos_(start), size_(size) {}
  PartialLowLevelRO(PartialLowLevelRO &&) noexcept = default;
  PartialLowLevelRO &operator=(PartialLowLevelRO &&) noexcept = default;

  bool isOpen() const { return zfl_.isOpen(); }
  bool eof() const noexcept { return eof_; }
  void close();
  int32_t read(void *buf, uint32_t count);
  int32_t write(const void *, uint32_t) noexcept { return -1; }
  int64_t lseek(int64_t offset, int32_t origin);

private:
  VFile zfl_;
  int64_t stpos_ = 0;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  bool eof_ = false;
};

// A read-only file over `data` (not copied). Over 2147483647 bytes: "buffer too big".
VFile makeMemoryVFile(std::span<const uint8_t> data, std::string_view name);
// An empty file that grows as it is written.
VFile makeWritableMemoryVFile(std::string_view name);
// The bytes [start, start + size) of `source`; a size of -1 means up to the source's end.
// "invalid starting position" for a negative start, "invalid length" for a negative size.
VFile makePartialVFile(const VFile &source, int64_t start, int64_t size, std::string_view name);

}  // namespace qz
