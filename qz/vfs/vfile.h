#pragma once
// The file handle `VFile`, the reference-counted stream object behind it (`WrappedStreamRC`), the
// adapter that turns a small stream record into such an object (`WrappedStreamAny`) and the raw
// byte transfers on a handle.
//
// A handle is a plain value; copies share one stream (its position, end-of-file state and lock).
// The stream is closed exactly once, by the release that drops its count to zero.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qz/vfs/error.h"

struct gzFile_s;  // zlib's gzip file handle (gzFile)

namespace qz {

class WrappedStreamRC {
public:
  static constexpr uint32_t kInlineNameSize = 512;

  explicit WrappedStreamRC(std::string_view name = {});
  virtual ~WrappedStreamRC();
  WrappedStreamRC(const WrappedStreamRC &) = delete;
  WrappedStreamRC &operator=(const WrappedStreamRC &) = delete;

  // The stream operations. Counts are unsigned 32-bit, transfer results signed 32-bit (-1 is an
  // error, 0 the end); positions and sizes are signed 64-bit with -1 for an error. Origins: 0 from
  // the start, 1 from the current position, 2 from the end.
  virtual std::string name();
  virtual bool eof();
  virtual bool isOpen() = 0;
  virtual void close() = 0;  // called once, by the last release
  virtual int32_t read(void *buf, uint32_t count);
  virtual int32_t write(const void *buf, uint32_t count);
  virtual int64_t lseek(int64_t offset, int32_t origin);
  virtual bool flush();
  virtual bool hasSize();  // true when size() answers directly
  virtual int64_t size();

  // Names up to kInlineNameSize bytes live inside the object. A longer name whose block cannot be
  // allocated leaves the previous name in place.
  void setName(std::string_view name);
  std::string_view storedName() const noexcept;

  void incRef() noexcept;
  // Drops one reference; the last one closes the stream (name cleared first) and reports true.
  // An exception from that close propagates.
  bool decRef();
  uint32_t refCount() const noexcept { return rc_.load(std::memory_order_acquire); }
  // Drops one reference and destroys the object with the last one (also when its close throws;
  // the exception then propagates). Null does nothing.
  static void releaseStream(WrappedStreamRC *s);

  // Held by every handle operation except eof; re-entrant, so a stream may call back into itself.
  std::recursive_mutex &streamLock() noexcept { return lock_; }

protected:
  bool eofFlag_ = false;  // set by a short read, cleared by a successful seek

private:
  std::atomic<uint32_t> rc_{1};  // the creator's reference, taken over by the first handle
  std::recursive_mutex lock_;
  uint32_t nameLen_ = 0;
  char *heapName_ = nullptr;
  char inlineName_[kInlineNameSize];
};

class VFile {
public:
  constexpr VFile() noexcept = default;
  // Opens a file by name (drivers, gzip, disk); see vfsOpenFile in "qz/vfs/main.h".
  explicit VFile(std::string_view name, std::string_view mode = {});
  VFile(const VFile &other) noexcept;
  VFile(VFile &&other) noexcept : st_(std::exchange(other.st_, nullptr)) {}
  VFile &operator=(const VFile &other) noexcept;
  VFile &operator=(VFile &&other) noexcept;
  ~VFile();

  // Takes over the creator's reference of a fresh stream object.
  static VFile attach(WrappedStreamRC *s) noexcept;
  // Adds a reference to an existing stream object.
  static VFile fromStream(WrappedStreamRC *s) noexcept;
  // Over C library files and zlib gzip handles; `own` closes the library handle with the stream.
  static VFile fromCFile(std::FILE *f, bool own);
  static VFile fromCFileNamed(std::FILE *f, std::string_view name, bool own);
  static VFile fromGzFile(gzFile_s *h, bool own);
  static VFile fromGzFileNamed(gzFile_s *h, std::string_view name, bool own);

  std::string name() const;
  bool isOpen() const;
  bool eof() const;
  // Closes this handle; other handles to the same stream stay usable.
  void close();
  int64_t seek(int64_t offset, int32_t origin = 0) const;
  int64_t tell() const;
  bool hasSize() const;
  int64_t size() const;  // the position is unchanged afterwards
  void flush() const;

  WrappedStreamRC *stream() const noexcept { return st_; }

private:
  WrappedStreamRC *st_ = nullptr;
};

// ---- raw byte transfers
namespace vfsdetail {
// Byte-level cores of the typed transfers below; `bytes` may be any size.
size_t rawReadBytes(const VFile &fl, void *buf, size_t bytes);
void rawReadExactBytes(const VFile &fl, void *buf, size_t bytes);
void rawWriteBytes(const VFile &fl, const void *buf, size_t bytes);

template <typename T> struct IsDynSpan : std::false_type {};
template <typename T> struct IsDynSpan<std::span<T, std::dynamic_extent>> : std::true_type {};
}  // namespace vfsdetail

template <typename T> concept RawElement = std::is_trivially_copyable_v<T> && !std::is_const_v<T>;

// A contiguous buffer other than a dynamic span (vector, array, static span...); the transfers
// take it as a span of its elements.
template <typename R>
concept RawBuffer = std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
                    !vfsdetail::IsDynSpan<std::remove_cvref_t<R>>::value;

template <typename R> auto asRawSpan(R &&r) { return std::span(std::ranges::data(r), std::ranges::size(r)); }

// One read for the whole buffer; returns the leading whole elements that were filled.
template <RawElement T> std::span<T> rawRead(const VFile &fl, std::span<T> buf) {
  if (buf.empty()) {
    if (!fl.isOpen()) QZ_VFS_THROW("can't read from closed stream");
    return buf.first(0);
  }
  size_t got = vfsdetail::rawReadBytes(fl, buf.data(), buf.size_bytes());
  return buf.first(got / sizeof(T));
}
// Reads until the buffer is full; the end of the stream before that is "read error".
template <RawElement T> std::span<T> rawReadExact(const VFile &fl, std::span<T> buf) {
  if (buf.empty()) return buf;
  vfsdetail::rawReadExactBytes(fl, buf.data(), buf.size_bytes());
  return buf;
}
// Writes the whole buffer.
template <typename T>
  requires std::is_trivially_copyable_v<T>
void rawWrite(const VFile &fl, std::span<T> buf) {
  if (!fl.isOpen()) QZ_VFS_THROW("can't write to closed stream");
  if (buf.empty()) return;
  vfsdetail::rawWriteBytes(fl, buf.data(), buf.size_bytes());
}
template <RawBuffer R> auto rawRead(const VFile &fl, R &&r) { return rawRead(fl, asRawSpan(r)); }
template <RawBuffer R> auto rawReadExact(const VFile &fl, R &&r) { return rawReadExact(fl, asRawSpan(r)); }
template <RawBuffer R> void rawWrite(const VFile &fl, R &&r) { rawWrite(fl, asRawSpan(r)); }

// ---- stream records
//
// A record is a small move-only object that supplies
//   bool isOpen(); bool eof(); void close();
//   int32_t read(void *, uint32_t); int32_t write(const void *, uint32_t);
//   int64_t lseek(int64_t offset, int32_t origin);
// and, when its size is known directly, int64_t streamSize(). It must be default-constructible:
// closing resets it to its initial state, which releases any handle it held.
template <typename R>
concept StreamRecord = std::default_initializable<R> && std::movable<R> && requires(R &r, void *p, const void *cp) {
  { r.isOpen() } -> std::convertible_to<bool>;
  { r.eof() } -> std::convertible_to<bool>;
  r.close();
  { r.read(p, uint32_t{}) } -> std::convertible_to<int32_t>;
  { r.write(cp, uint32_t{}) } -> std::convertible_to<int32_t>;
  { r.lseek(int64_t{}, int32_t{}) } -> std::convertible_to<int64_t>;
};

template <StreamRecord R> class WrappedStreamAny final : public WrappedStreamRC {
public:
  WrappedStreamAny(std::string_view name, R &&rec) : WrappedStreamRC(name), rec_(std::move(rec)) {
    closed_ = !rec_.isOpen();
  }

  std::string name() override { return closed_ ? std::string() : WrappedStreamRC::name(); }
  bool isOpen() override { return !closed_ && rec_.isOpen(); }
  bool eof() override { return closed_ || eofFlag_ || rec_.eof(); }

  void close() override {
    if (closed_) return;
    closed_ = true;
    eofFlag_ = true;
    // The record is reset even when its close throws, so held handles are released either way.
    struct Reset {
      R &r;
      ~Reset() { r = R(); }
    } reset{rec_};
    rec_.close();
  }

  int32_t read(void *buf, uint32_t count) override {
    if (closed_) return -1;
    if (count == 0) return 0;
    int32_t res = rec_.read(buf, count);
    if (res < 0 || static_cast<uint32_t>(res) != count) eofFlag_ = true;
    return res;
  }
  int32_t write(const void *buf, uint32_t count) override {
    if (closed_) return -1;
    if (count == 0) return 0;
    int32_t res = rec_.write(buf, count);
    if (res < 0 || static_cast<uint32_t>(res) != count) eofFlag_ = true;
    return res;
  }
  int64_t lseek(int64_t offset, int32_t origin) override {
    if (origin < 0 || origin > 2) return -1;
    if (closed_) return -1;
    int64_t res = rec_.lseek(offset, origin);
    if (res != -1) eofFlag_ = false;
    return res;
  }
  bool flush() override { return true; }
  bool hasSize() override {
    if constexpr (requires { rec_.streamSize(); }) return true;
    else return false;
  }
  int64_t size() override {
    if constexpr (requires { rec_.streamSize(); }) return rec_.streamSize();
    else return -1;
  }

  R &record() noexcept { return rec_; }

private:
  R rec_;
  bool closed_ = false;
};

// Wraps a record (moved in) as a new stream and returns the only handle to it.
template <typename R>
  requires(!std::is_lvalue_reference_v<R> && StreamRecord<std::remove_cvref_t<R>>)
VFile makeWrappedVFile(std::string_view name, R &&rec) {
  return VFile::attach(new WrappedStreamAny<std::remove_cvref_t<R>>(name, std::move(rec)));
}

}  // namespace qz
