/*
 * Adapts C library files and gzip files to the stream interface, in an owning and a borrowing form
 * chosen by the template argument, and sets up the three standard streams. A C file's position
 * lives in the C library alone. A gzip stream holds its own pos_, which syncPosition() forces on
 * zlib before a transfer and which then grows by the bytes moved. In both kinds a pending error
 * blocks reads and writes until a successful seek clears it.
 */
#include "qz/vfs/diskstream.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace qz {

namespace {
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
inline gzFile gz(gzFile_s *h) { return h; }

}  // namespace

// ---- C library files. Positions and sizes are 64-bit: files of 2 GiB and more keep their true
// size and position.

template <bool Own> bool WrappedStreamLibcFile<Own>::eof() { return file_ == nullptr || std::feof(file_) != 0; }

template <bool Own> void WrappedStreamLibcFile<Own>::close() {
  // The handle is given up before closing, so a second close() does nothing even if this one
  // throws. A borrowed file is only let go, not closed.
  std::FILE *f = std::exchange(file_, nullptr);
  if (!Own || f == nullptr) return;
  if (std::fclose(f) != 0) {
    // Saved at once, because building the message may change errno.
    int err = errno;
    throw VFSErrnoException("can't close file (" + std::string(std::strerror(err)) + ")", err, __FILE__, __LINE__);
  }
}

template <bool Own> int32_t WrappedStreamLibcFile<Own>::read(void *buf, uint32_t count) {
  if (file_ == nullptr || std::ferror(file_)) return -1;
  if (count == 0) return 0;
  size_t n = std::fread(buf, 1, count, file_);
  // No bytes means either a failure or a plain end of file; only the error flag tells them apart.
  if (n == 0) return std::ferror(file_) ? -1 : 0;
  return static_cast<int32_t>(n);
}

template <bool Own> int32_t WrappedStreamLibcFile<Own>::write(const void *buf, uint32_t count) {
  if (file_ == nullptr || std::ferror(file_)) return -1;
  if (count == 0) return 0;
  size_t n = std::fwrite(buf, 1, count, file_);
  if (n == 0) return std::ferror(file_) ? -1 : 0;
  return static_cast<int32_t>(n);
}

template <bool Own> int64_t WrappedStreamLibcFile<Own>::lseek(int64_t offset, int32_t origin) {
  if (file_ == nullptr) return -1;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
  }
  static_assert(sizeof(off_t) == 8, "the file system needs 64-bit file offsets");
  if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return -1;
  // Without this, an error left by an earlier transfer would keep read() and write() returning -1
  // after a good seek.
  std::clearerr(file_);
  off_t pos = ftello(file_);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

template <bool Own> bool WrappedStreamLibcFile<Own>::flush() {
  return file_ != nullptr && std::fflush(file_) == 0;
}

template class WrappedStreamLibcFile<true>;
template class WrappedStreamLibcFile<false>;

// ---- gzip files. zlib keeps its own position; the stream keeps the caller's, and moves zlib to
// it before each transfer, so a read that continues where the last one ended costs no seek.

template <bool Own> bool WrappedStreamGZFile<Own>::eof() { return handle_ == nullptr || gzeof(gz(handle_)) != 0; }

// Gives zlib's pending error code. A null handle yields 0, so callers test the handle themselves.
template <bool Own> int WrappedStreamGZFile<Own>::errorState() {
  if (handle_ == nullptr) return 0;
  int err = 0;
  gzerror(gz(handle_), &err);
  return err;
}

// Brings zlib to pos_ and reports whether it got there. Going back needs a rewind followed by a
// forward seek: with zlib at 900 and pos_ at 300, it rewinds to 0 and seeks to 300. zlib rewinds
// only files opened for reading, so a write behind its position fails.
template <bool Own> bool WrappedStreamGZFile<Own>::syncPosition() {
  if (pos_ >= kI32Max) return false;
  z_off_t zp = gztell(gz(handle_));
  if (zp == -1) return false;
  if (zp == pos_) return true;
  if (zp > pos_) {
    if (gzrewind(gz(handle_)) != 0) return false;
    zp = gztell(gz(handle_));
    if (zp == -1) return false;
  }
  if (zp > pos_) return false;
  if (gzseek(gz(handle_), static_cast<z_off_t>(pos_), SEEK_SET) == -1) return false;
  gzclearerr(gz(handle_));
  return gztell(gz(handle_)) == pos_;
}

template <bool Own> int32_t WrappedStreamGZFile<Own>::read(void *buf, uint32_t count) {
  if (handle_ == nullptr || errorState() != 0) return -1;
  if (count == 0) return 0;
  if (!syncPosition()) return -1;
  z_size_t n = gzfread(buf, 1, count, gz(handle_));
  if (n == 0) return errorState() != 0 ? -1 : 0;
  pos_ += static_cast<int64_t>(n);
  return static_cast<int32_t>(n);
}

template <bool Own> int32_t WrappedStreamGZFile<Own>::write(const void *buf, uint32_t count) {
  if (handle_ == nullptr || errorState() != 0) return -1;
  if (count == 0) return 0;
  if (!syncPosition()) return -1;
  z_size_t n = gzfwrite(buf, 1, count, gz(handle_));
  if (n == 0) return errorState() != 0 ? -1 : 0;
  pos_ += static_cast<int64_t>(n);
  if (size_ < pos_) size_ = pos_;
  return static_cast<int32_t>(n);
}

template <bool Own> int64_t WrappedStreamGZFile<Own>::lseek(int64_t offset, int32_t origin) {
  if (handle_ == nullptr) return -1;
  if (origin == 2 && offset == 0 && size_ >= 0) {
    // A known end needs no work in zlib; the next transfer moves it there.
    pos_ = size_;
    return pos_;
  }
  // zlib's own idea of the current position can differ from the caller's (after an end seek, or
  // a failed read), so a relative seek is made absolute from the stream's position first.
  if (origin == 1) {
    // Rejects a sum that overflows or falls before the start. From pos_ 100, an offset of -30
    // becomes an absolute 70, and -130 fails.
    if (__builtin_add_overflow(pos_, offset, &offset) || offset < 0) return -1;
    origin = 0;
  }
  if (offset < kI32Min || offset > kI32Max) return -1;
  if (origin == 0) {
    z_off_t r = gzseek(gz(handle_), static_cast<z_off_t>(offset), SEEK_SET);
    if (r == -1) return -1;
    gzclearerr(gz(handle_));
    // Takes the position zlib reports, so both start in agreement.
    pos_ = gztell(gz(handle_));
    return pos_;
  }
  if (origin == 2 && offset == 0) {
    // zlib cannot seek from the end: decompress to it once and remember the size.
    z_off_t zp = gztell(gz(handle_));
    if (zp == -1) return -1;
    // With pos_ equal to zlib's position, the reads below go on from there without a seek.
    pos_ = zp;
    char scratch[512];
    for (;;) {
      int32_t n = read(scratch, sizeof scratch);
      if (n < 0) return -1;
      if (n == 0) break;
    }
    zp = gztell(gz(handle_));
    if (zp == -1) return -1;
    pos_ = size_ = zp;
    return pos_;
  }
  return -1;
}

template <bool Own> bool WrappedStreamGZFile<Own>::flush() {
  // Z_FINISH completes the current gzip stream, so data written afterwards begins a new one in the
  // same file.
  return handle_ != nullptr && gzflush(gz(handle_), Z_FINISH) == Z_OK;
}

template <bool Own> void WrappedStreamGZFile<Own>::close() {
  gzFile_s *h = std::exchange(handle_, nullptr);
  if (!Own || h == nullptr) return;
  int r = gzclose(gz(h));
  // zlib returns Z_BUF_ERROR when the last read stopped inside a gzip stream; closing a partly
  // read file is no failure.
  if (r != Z_OK && r != Z_BUF_ERROR) QZ_VFS_THROW("can't close file");
}

template class WrappedStreamGZFile<true>;
template class WrappedStreamGZFile<false>;

// ---- handle constructors

VFile VFile::fromCFile(std::FILE *f, bool own) { return fromCFileNamed(f, {}, own); }

VFile VFile::fromCFileNamed(std::FILE *f, std::string_view name, bool own) {
  if (f == nullptr) QZ_VFS_THROW("can't open file");
  // Ownership is fixed here for the wrapper's life: the owning form closes the handle in close(),
  // the other leaves it to the caller.
  if (own) return attach(new WrappedStreamLibcFile<true>(f, name));
  return attach(new WrappedStreamLibcFile<false>(f, name));
}

VFile VFile::fromGzFile(gzFile_s *h, bool own) { return fromGzFileNamed(h, {}, own); }

VFile VFile::fromGzFileNamed(gzFile_s *h, std::string_view name, bool own) {
  if (h == nullptr) QZ_VFS_THROW("can't open file");
  if (own) return attach(new WrappedStreamGZFile<true>(h, name));
  return attach(new WrappedStreamGZFile<false>(h, name));
}

// ---- standard streams

VFile makeStdinVFile() { return VFile::fromCFile(stdin, false); }
VFile makeStdoutVFile() { return VFile::fromCFile(stdout, false); }
VFile makeStderrVFile() { return VFile::fromCFile(stderr, false); }

// Constant initialisation gives these their default state before any dynamic initialiser runs;
// they refer to the standard streams only after vfsStartupStdStreams().
constinit VFile vfsStdin;
constinit VFile vfsStdout;
constinit VFile vfsStderr;

void vfsStartupStdStreams() {
  // Repeated calls leave the streams as they are, and a concurrent caller waits until all three
  // are set.
  static std::once_flag once;
  std::call_once(once, [] {
    vfsStdin = makeStdinVFile();
    vfsStdout = makeStdoutVFile();
    vfsStderr = makeStderrVFile();
  });
}

}  // namespace qz
