#pragma once
// Streams over another open file that transform what passes through: a read stream over a window
// of the source that delivers it stored, or decoded from zlib-wrapped or bare deflate; and a
// write-only stream that compresses into a target file.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "qz/vfs/inflate.h"
#include "qz/vfs/vfile.h"

struct z_stream_s;

namespace qz {

// mode: 0 stored, 1 zlib-wrapped deflate, anything else bare deflate. Seeking only records the
// wanted position; the next read decodes forward, or restarts from the window's start when the
// position lies behind the decoder.
class ZLibLowLevelRO {
public:
  ZLibLowLevelRO() noexcept = default;
  ZLibLowLevelRO(VFile source, int mode, int64_t size, int64_t start, int64_t pksize);
  ZLibLowLevelRO(ZLibLowLevelRO &&) noexcept = default;
  ZLibLowLevelRO &operator=(ZLibLowLevelRO &&) noexcept = default;

  bool isOpen() const { return fl_.isOpen(); }
  bool eof() const noexcept { return eof_; }
  void close();
  int32_t read(void *buf, uint32_t count);
  int32_t write(const void *, uint32_t) noexcept { return -1; }
  int64_t lseek(int64_t offset, int32_t origin);

private:
  int readPacked(std::span<uint8_t> buf);
  void setupInflater();
  size_t decode(uint8_t *dst, size_t count);
  void decodeToEnd();

  VFile fl_;
  int mode_ = 0;
  std::unique_ptr<Inflater> inf_;
  int64_t stpos_ = 0;
  int64_t size_ = -1;
  int64_t pksize_ = 0;
  int64_t pkpos_ = 0;
  int64_t pos_ = 0;
  int64_t prpos_ = 0;
  bool eof_ = false;
};

// mode: 0 plain copy, 2 bare deflate, anything else zlib-wrapped deflate. Output goes to the
// target from its position at creation onwards; the compressed stream is finished by close.
class ZLibLowLevelWO {
public:
  ZLibLowLevelWO() noexcept = default;
  ZLibLowLevelWO(VFile target, int mode, int level);
  ZLibLowLevelWO(ZLibLowLevelWO &&) noexcept;
  ZLibLowLevelWO &operator=(ZLibLowLevelWO &&) noexcept;
  ~ZLibLowLevelWO();

  bool isOpen() const { return !closed_ && fl_.isOpen(); }
  // Nothing can be read from this stream.
  bool eof() const noexcept { return true; }
  void close();
  int32_t read(void *, uint32_t) noexcept { return -1; }
  int32_t write(const void *buf, uint32_t count);
  int64_t lseek(int64_t offset, int32_t origin);

private:
  bool initDeflater();
  bool flushOut();
  void endDeflater() noexcept;

  VFile fl_;
  int mode_ = 1;
  int64_t start_ = 0;
  int64_t written_ = 0;
  int64_t pos_ = 0;
  std::unique_ptr<uint8_t[]> obuf_;
  std::unique_ptr<z_stream_s> zs_;  // zlib keeps a pointer to it: never moved while in use
  bool closed_ = true;
  int memLevel_ = 9;
};

// A read stream over [start, start + pksize) of `source` (pksize -1: up to the source's end).
// size -1: not known until the data has been decoded to its end.
// "invalid starting position", "invalid unpacked size", "invalid length".
VFile makeZLibReadVFile(const VFile &source, int mode, int64_t size, int64_t start, int64_t pksize,
                        std::string_view name);
VFile makeZLibReadVFileZlib(const VFile &source, int64_t size, int64_t start, int64_t pksize, std::string_view name);
// level: 0..9, a negative value meaning the default; the stream compresses at level 9.
VFile makeZLibWriteVFile(const VFile &target, int mode, int level, std::string_view name);
VFile makeZLibWriteVFileZlib(const VFile &target, int level, std::string_view name);

}  // namespace qz
