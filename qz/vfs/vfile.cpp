#include "qz/vfs/vfile.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "qz/common/fatal.h"

namespace qz {

// ---- WrappedStreamRC

WrappedStreamRC::WrappedStreamRC(std::string_view name) { setName(name); }

WrappedStreamRC::~WrappedStreamRC() { std::free(heapName_); }

std::string WrappedStreamRC::name() { return std::string(storedName()); }
bool WrappedStreamRC::eof() { return eofFlag_; }
int32_t WrappedStreamRC::read(void *, uint32_t) { return -1; }
int32_t WrappedStreamRC::write(const void *, uint32_t) { return -1; }
int64_t WrappedStreamRC::lseek(int64_t, int32_t) { return -1; }
bool WrappedStreamRC::flush() { return true; }
bool WrappedStreamRC::hasSize() { return false; }
int64_t WrappedStreamRC::size() { return -1; }

void WrappedStreamRC::setName(std::string_view name) {
  std::string_view cur = storedName();
  if (!name.empty() && !cur.empty() && name.data() >= cur.data() && name.data() < cur.data() + cur.size()) {
    // Renaming to a piece of the current name: copy it out before the storage changes.
    std::string copy(name);
    setName(copy);
    return;
  }
  if (name.size() <= kInlineNameSize) {
    std::free(heapName_);
    heapName_ = nullptr;
    if (!name.empty()) std::memcpy(inlineName_, name.data(), name.size());
    nameLen_ = static_cast<uint32_t>(name.size());
    return;
  }
  if (name.size() > std::numeric_limits<uint32_t>::max()) return;
  // A name that cannot be stored leaves the old one; a name is never worth failing a stream for.
  char *block = static_cast<char *>(std::realloc(heapName_, name.size()));
  if (block == nullptr) return;
  std::memcpy(block, name.data(), name.size());
  heapName_ = block;
  nameLen_ = static_cast<uint32_t>(name.size());
}

std::string_view WrappedStreamRC::storedName() const noexcept {
  return {heapName_ != nullptr ? heapName_ : inlineName_, nameLen_};
}

void WrappedStreamRC::incRef() noexcept {
  uint32_t now = rc_.fetch_add(1, std::memory_order_relaxed) + 1;
  QZ_ASSERT(now != 0, "vfs: stream reference count overflow");
}

bool WrappedStreamRC::decRef() {
  uint32_t before = rc_.fetch_sub(1, std::memory_order_acq_rel);
  QZ_ASSERT(before != 0, "vfs: stream reference count underflow");
  if (before != 1) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  setName({});
  close();
  return true;
}

void WrappedStreamRC::releaseStream(WrappedStreamRC *s) {
  if (s == nullptr) return;
  bool last;
  try {
    last = s->decRef();
  } catch (...) {
    // Only the last release closes, so nobody else can reach the object any more.
    delete s;
    throw;
  }
  if (last) delete s;
}

// ---- VFile

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// Runs a stream call; any failure is wrapped with the operation's message, except the
// operation's own failures, which are thrown outside the call.
template <typename F> auto wrapped(const char *msg, F &&f) {
  try {
    return f();
  } catch (...) {
    QZ_VFS_RETHROW_AS(msg);
  }
}
}  // namespace

VFile::VFile(const VFile &other) noexcept : st_(other.st_) {
  if (st_ != nullptr) st_->incRef();
}

VFile &VFile::operator=(const VFile &other) noexcept {
  if (st_ == other.st_) return *this;
  if (other.st_ != nullptr) other.st_->incRef();
  WrappedStreamRC *old = std::exchange(st_, other.st_);
  try {
    WrappedStreamRC::releaseStream(old);
  } catch (...) {
  }
  return *this;
}

VFile &VFile::operator=(VFile &&other) noexcept {
  if (this == &other) return *this;
  // When both held the same stream this drops the second of its two references.
  WrappedStreamRC *old = std::exchange(st_, std::exchange(other.st_, nullptr));
  try {
    WrappedStreamRC::releaseStream(old);
  } catch (...) {
  }
  return *this;
}

VFile::~VFile() {
  try {
    WrappedStreamRC::releaseStream(st_);
  } catch (...) {
  }
}

VFile VFile::attach(WrappedStreamRC *s) noexcept {
  VFile f;
  f.st_ = s;
  return f;
}

VFile VFile::fromStream(WrappedStreamRC *s) noexcept {
  if (s != nullptr) s->incRef();
  return attach(s);
}

std::string VFile::name() const {
  if (st_ == nullptr) return {};
  return wrapped("read error", [&] {
    Guard g(st_->streamLock());
    return st_->name();
  });
}

bool VFile::isOpen() const {
  if (st_ == nullptr) return false;
  return wrapped("read error", [&] {
    Guard g(st_->streamLock());
    return st_->isOpen();
  });
}

bool VFile::eof() const { return st_ == nullptr ? true : st_->eof(); }

void VFile::close() {
  WrappedStreamRC *s = std::exchange(st_, nullptr);
  if (s == nullptr) return;
  wrapped("read error", [&] { WrappedStreamRC::releaseStream(s); });
}

int64_t VFile::seek(int64_t offset, int32_t origin) const {
  if (!isOpen()) QZ_VFS_THROW("can't seek in closed stream");
  // Only the three origins reach a stream: the library calls below give other values meanings
  // of their own.
  if (origin < 0 || origin > 2) QZ_VFS_THROW("seek error");
  int64_t res = wrapped("seek error", [&] {
    Guard g(st_->streamLock());
    return st_->lseek(offset, origin);
  });
  if (res == -1) QZ_VFS_THROW("seek error");
  return res;
}

int64_t VFile::tell() const {
  if (!isOpen()) QZ_VFS_THROW("can't get position in closed stream");
  int64_t res = wrapped("tell error", [&] {
    Guard g(st_->streamLock());
    return st_->lseek(0, 1);
  });
  if (res == -1) QZ_VFS_THROW("tell error");
  return res;
}

bool VFile::hasSize() const {
  if (!isOpen()) QZ_VFS_THROW("can't query closed stream");
  Guard g(st_->streamLock());
  return st_->hasSize();
}

int64_t VFile::size() const {
  if (!isOpen()) QZ_VFS_THROW("can't get size of closed stream");
  bool failed = false;
  int64_t res = wrapped("size error", [&]() -> int64_t {
    Guard g(st_->streamLock());
    if (st_->hasSize()) {
      int64_t sz = st_->size();
      failed = sz == -1;
      return sz;
    }
    int64_t pos = st_->lseek(0, 1);
    if (pos == -1) return failed = true, -1;
    int64_t sz = st_->lseek(0, 2);
    if (sz == -1) return failed = true, -1;
    if (st_->lseek(pos, 0) == -1) return failed = true, -1;
    return sz;
  });
  if (failed) QZ_VFS_THROW("size error");
  return res;
}

void VFile::flush() const {
  if (!isOpen()) QZ_VFS_THROW("can't flush closed stream");
  bool ok = wrapped("flush error", [&] {
    Guard g(st_->streamLock());
    return st_->flush();
  });
  if (!ok) QZ_VFS_THROW("flush error");
}

// ---- raw transfers

namespace vfsdetail {

// The most one stream call can move: its result is a signed 32-bit count.
constexpr size_t kMaxChunk = 0x7FFFFFFF;

size_t rawReadBytes(const VFile &fl, void *buf, size_t bytes) {
  if (!fl.isOpen()) QZ_VFS_THROW("can't read from closed stream");
  if (bytes == 0) return 0;
  WrappedStreamRC *st = fl.stream();
  uint32_t want = static_cast<uint32_t>(bytes < kMaxChunk ? bytes : kMaxChunk);
  int32_t res = wrapped("read error", [&] {
    Guard g(st->streamLock());
    return st->read(buf, want);
  });
  if (res < 0 || static_cast<uint32_t>(res) > want) QZ_VFS_THROW("read error");
  return static_cast<size_t>(res);
}

namespace {
// Calls `step(at, want)` until all `bytes` have moved; false when a call moves nothing or fails.
template <typename Step> bool transferAll(size_t bytes, Step &&step) {
  size_t done = 0;
  while (done < bytes) {
    size_t left = bytes - done;
    uint32_t want = static_cast<uint32_t>(left < kMaxChunk ? left : kMaxChunk);
    int32_t res = step(done, want);
    if (res <= 0 || static_cast<uint32_t>(res) > want) return false;
    done += static_cast<size_t>(res);
  }
  return true;
}
}  // namespace

void rawReadExactBytes(const VFile &fl, void *buf, size_t bytes) {
  if (bytes == 0) return;
  if (!fl.isOpen()) QZ_VFS_THROW("can't read from closed stream");
  WrappedStreamRC *st = fl.stream();
  auto *p = static_cast<uint8_t *>(buf);
  bool ok = wrapped("read error", [&] {
    Guard g(st->streamLock());
    return transferAll(bytes, [&](size_t at, uint32_t n) { return st->read(p + at, n); });
  });
  if (!ok) QZ_VFS_THROW("read error");
}

void rawWriteBytes(const VFile &fl, const void *buf, size_t bytes) {
  if (!fl.isOpen()) QZ_VFS_THROW("can't write to closed stream");
  if (bytes == 0) return;
  WrappedStreamRC *st = fl.stream();
  auto *p = static_cast<const uint8_t *>(buf);
  // A short write is not success: keep going until every byte is out, and treat a stream that
  // takes nothing as failed rather than spinning on it.
  bool ok = wrapped("write error", [&] {
    Guard g(st->streamLock());
    return transferAll(bytes, [&](size_t at, uint32_t n) { return st->write(p + at, n); });
  });
  if (!ok) QZ_VFS_THROW("write error");
}

}  // namespace vfsdetail
}  // namespace qz
