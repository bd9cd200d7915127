#pragma once
// Streams over library file handles: C library files (disk files and the standard streams) and
// zlib gzip files. Each comes in an owning form, which closes the library handle with the stream,
// and a borrowing form, which only forgets it.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "qz/vfs/vfile.h"

namespace qz {

template <bool Own> class WrappedStreamLibcFile final : public WrappedStreamRC {
public:
  WrappedStreamLibcFile(std::FILE *f, std::string_view name) : WrappedStreamRC(name), file_(f) {}
  bool isOpen() override { return file_ != nullptr; }
  bool eof() override;
  void close() override;  // owning form: "can't close file (<reason>)" when the library fails
  int32_t read(void *buf, uint32_t count) override;
  int32_t write(const void *buf, uint32_t count) override;
  int64_t lseek(int64_t offset, int32_t origin) override;
  bool flush() override;

private:
  std::FILE *file_;
};

// Positions are uncompressed bytes; the size is found once, by decompressing to the end.
template <bool Own> class WrappedStreamGZFile final : public WrappedStreamRC {
public:
  WrappedStreamGZFile(gzFile_s *h, std::string_view name) : WrappedStreamRC(name), handle_(h) {}
  bool isOpen() override { return handle_ != nullptr; }
  bool eof() override;
  void close() override;  // owning form: "can't close file" when zlib fails
  int32_t read(void *buf, uint32_t count) override;
  int32_t write(const void *buf, uint32_t count) override;
  int64_t lseek(int64_t offset, int32_t origin) override;
  bool flush() override;

private:
  bool syncPosition();
  int errorState();

  gzFile_s *handle_;
  int64_t size_ = -1;
  int64_t pos_ = 0;
};

extern template class WrappedStreamLibcFile<true>;
extern template class WrappedStreamLibcFile<false>;
extern template class WrappedStreamGZFile<true>;
extern template class WrappedStreamGZFile<false>;

// Borrowing handles over the C library's standard streams, with empty names.
VFile makeStdinVFile();
VFile makeStdoutVFile();
VFile makeStderrVFile();

// The standard streams as files; set by vfsStartupStdStreams and kept for the whole run.
extern VFile vfsStdin;
extern VFile vfsStdout;
extern VFile vfsStderr;

// Wraps the standard input, output and error (in that order) as files. Runs once.
void vfsStartupStdStreams();

}  // namespace qz
