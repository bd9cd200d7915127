#pragma once
// A read-only, seekable stream over a step-wise member decoder (one that pushes each step's output
// to a sink). The decoder runs only as far as the reads require; a read behind the decoder
// restarts it from the packed data's start.
//
// A decoder provides
//   void setup(VFile source, unsigned flags, uint64_t start, uint32_t pksize, uint32_t size);
//   void reset();
//   bool unpack(sink);   // false when nothing more will come
//   void close();

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "qz/common/fatal.h"
#include "qz/vfs/decodeerror.h"
#include "qz/vfs/seekpos.h"
#include "qz/vfs/vfile.h"

namespace qz {

template <typename Decoder, uint32_t BufSize> class VStreamDecoderLowLevelRO {
public:
  VStreamDecoderLowLevelRO() noexcept = default;
  VStreamDecoderLowLevelRO(VFile source, unsigned flags, int64_t size, int64_t start, int64_t pksize) {
    const int64_t cap = 0xFFFFFFFF;
    if (size > cap) size = cap;
    if (pksize > cap) pksize = cap;
    closed_ = !source.isOpen();
    buf_.reset(new uint8_t[BufSize]);
    dec_.setup(std::move(source), flags, static_cast<uint64_t>(start < 0 ? 0 : start),
               static_cast<uint32_t>(pksize < 0 ? 0 : pksize), static_cast<uint32_t>(size < 0 ? cap : size));
    size_ = size;
    eof_ = finished_ = (size_ == 0);
  }
  VStreamDecoderLowLevelRO(VStreamDecoderLowLevelRO &&) noexcept = default;
  VStreamDecoderLowLevelRO &operator=(VStreamDecoderLowLevelRO &&) noexcept = default;

  bool isOpen() const noexcept { return !closed_; }
  bool eof() const noexcept { return eof_; }
  int32_t write(const void *, uint32_t) noexcept { return -1; }

  void close() {
    if (closed_) return;
    eof_ = finished_ = closed_ = true;
    used_ = rdpos_ = 0;
    dec_.close();
  }

  int32_t read(void *dst, uint32_t count) {
    if (!dst) return -1;
    if (count == 0 || size_ == 0) return 0;
    if (closed_) return -1;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    if (size_ >= 0 && pos_ >= size_) {
      eof_ = true;
      return 0;
    }
    if (prpos_ > pos_) {
      used_ = rdpos_ = 0;
      dec_.reset();
      eof_ = finished_ = (size_ == 0);
      prpos_ = 0;
    }
    if (prpos_ < pos_) {
      uint8_t scratch[512];
      while (prpos_ < pos_) {
        size_t want = static_cast<size_t>(std::min<int64_t>(sizeof scratch, pos_ - prpos_));
        size_t got = decodeMore(scratch, want);
        if (got < 1) return -1;
        prpos_ += static_cast<int64_t>(got);
      }
    }
    QZ_ASSERT(prpos_ == pos_, "decoder stream out of step");
    if (size_ >= 0 && size_ - pos_ < count) {
      count = static_cast<uint32_t>(size_ - pos_);
      if (count == 0) return 0;
    }
    size_t got = decodeMore(static_cast<uint8_t *>(dst), count);
    prpos_ += static_cast<int64_t>(got);
    pos_ = prpos_;
    return static_cast<int32_t>(got);
  }

  int64_t lseek(int64_t offset, int32_t origin) {
    if (closed_) return -1;
    int64_t np = seekTarget(pos_, offset, origin, size_);
    if (np < 0) return -1;
    eof_ = size_ >= 0 && np >= size_;
    pos_ = np;
    return np;
  }

private:
  // Delivers up to `count` decoded bytes; fewer means the decoder ran dry.
  size_t decodeMore(uint8_t *dst, size_t count) {
    if (count == 0) return 0;
    if (closed_) return 0;
    size_t done = 0;
    while (done < count && !closed_) {
      if (rdpos_ < used_) {
        size_t n = std::min<size_t>(count - done, used_ - rdpos_);
        std::memcpy(dst + done, buf_.get() + rdpos_, n);
        rdpos_ += static_cast<uint32_t>(n);
        done += n;
        continue;
      }
      if (finished_) break;
      used_ = rdpos_ = 0;
      auto sink = [this](std::span<const uint8_t> bytes) { putUnpacked(bytes); };
      while (used_ == 0 && !closed_ && !finished_) {
        if (!dec_.unpack(sink)) finished_ = true;
      }
    }
    return done;
  }

  void putUnpacked(std::span<const uint8_t> bytes) {
    if (closed_) return;
    if (bytes.size() > BufSize - used_) throwDecodeError("out of unpack buffer");
    std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
    used_ += static_cast<uint32_t>(bytes.size());
  }

  Decoder dec_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  int64_t prpos_ = 0;
  bool eof_ = true;
  bool finished_ = true;
  bool closed_ = true;
  std::unique_ptr<uint8_t[]> buf_;
  uint32_t used_ = 0;
  uint32_t rdpos_ = 0;
};

// Wraps a decoder stream (moved in) as a file named `name`.
template <typename Decoder, uint32_t BufSize>
VFile makeDecoderVFile(std::string_view name, VStreamDecoderLowLevelRO<Decoder, BufSize> &&stream) {
  return makeWrappedVFile(name, std::move(stream));
}

}  // namespace qz
