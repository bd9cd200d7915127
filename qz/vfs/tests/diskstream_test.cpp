// Disk files, gzip files written by the real gzip, and the standard streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "qz/vfs/tests/testutil.h"

using namespace qz;
using namespace qz::vfstestutil;

namespace {

// Each test gets its own fixture object and so its own directory. SetUp starts the file layer
// before the test body opens anything; a fixture that overrides SetUp has to call this one first,
// as GzTest does.
struct DiskTest : ::testing::Test {
  TempDir dir;
  void SetUp() override { vfsStartup(); }
};

TEST_F(DiskTest, ReadSeekAndSizeOfAPlainFile) {
  std::string data = pattern(3000);
  writeFile(dir.file("plain.bin"), data);
  VFile h(dir.file("plain.bin"));
  EXPECT_EQ(h.name(), dir.file("plain.bin"));
  // A disk file opens without a known size, so the size() call below has to find it and then put
  // the position back to 100.
  EXPECT_FALSE(h.hasSize());
  h.seek(100);
  EXPECT_EQ(h.size(), 3000);
  EXPECT_EQ(h.tell(), 100);  // size leaves the position
  EXPECT_EQ(readAll(h), data.substr(100));
  EXPECT_TRUE(h.eof());
  // After the end, a seek clears the indicators and reading works again.
  h.seek(-5, 2);
  EXPECT_FALSE(h.eof());
  // Five before the end of 3000 bytes is position 2995, so the last five bytes come back.
  EXPECT_EQ(readN(h, 5), data.substr(2995));
  // Origins are 0, 1 and 2. An unknown origin and a position before the start fail with the same
  // text.
  EXPECT_EQ(vfsError([&] { h.seek(0, 3); }), "seek error");
  EXPECT_EQ(vfsError([&] { h.seek(-1); }), "seek error");
}

// The same path is opened several times in turn. Each block ends before the next open, so the
// handle's buffered bytes are on disk by then.
TEST_F(DiskTest, WriteModesCreateAndAppend) {
  std::string path = dir.file("out.bin");
  {
    VFile w(path, "w");
    rawWrite(w, std::string_view("hello "));
    w.flush();
  }
  {
    VFile a(path, "a");
    rawWrite(a, std::string_view("world"));
  }
  EXPECT_EQ(readFile(path), "hello world");
  {
    VFile rw(path, "r+");
    // The file is open for both reading and writing, where the C library demands a positioning
    // call or a flush between a write and a following read. The seek back to 0 after the write
    // meets that rule as well as going back to the start.
    rw.seek(6);
    rawWrite(rw, std::string_view("W"));
    rw.seek(0);
    EXPECT_EQ(readAll(rw), "hello World");
  }
  VFile ro(path);
  // An empty mode is parsed to "rb", so the C library refuses the write.
  EXPECT_EQ(vfsError([&] { rawWrite(ro, std::string_view("x")); }), "write error");
}

// A sparse file of 3 GiB: positions and sizes past 2 GiB are kept exactly.
TEST_F(DiskTest, PositionsAndSizesBeyondTwoGiB) {
  std::string path = dir.file("sparse.bin");
  // The size is 3221225472 and the mark 2147495993, both above 2147483647, so a position cut to 32
  // bits would show up as a wrong value.
  const int64_t size = int64_t{3} << 30;
  const int64_t mark = (int64_t{1} << 31) + 12345;
  {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole that takes almost no disk space. A file system
    // that refuses it skips the test instead of failing it.
    if (::ftruncate(fd, size) != 0) {
      ::close(fd);
      GTEST_SKIP() << "no room for a sparse file";
    }
    ASSERT_EQ(::pwrite(fd, "MARK", 4, mark), 4);
    ::close(fd);
  }
  VFile h(path, "r+");
  EXPECT_EQ(h.size(), size);
  EXPECT_EQ(h.seek(mark), mark);
  EXPECT_EQ(readN(h, 4), "MARK");
  EXPECT_EQ(h.tell(), mark + 4);
  // The offset is one below the smallest 32-bit value. From mark + 4 = 2147495997 it leads to
  // 12348.
  EXPECT_EQ(h.seek(-2147483649LL, 1), mark + 4 - 2147483649LL);
  EXPECT_EQ(h.seek(2147483648LL), 2147483648LL);
  rawWrite(h, std::string_view("past2g"));
  EXPECT_EQ(h.tell(), 2147483648LL + 6);
  // The six bytes just written lie inside the file, so its size is unchanged and the result is
  // 3221225468.
  EXPECT_EQ(h.seek(-4, 2), size - 4);
  h.close();
  std::string check(6, 0);
  // The check reads through a plain descriptor after the close, so it sees what reached the disk
  // and not what the stream believes it wrote.
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(::pread(fd, check.data(), 6, 2147483648LL), 6);
  ::close(fd);
  EXPECT_EQ(check, "past2g");
}

TEST_F(DiskTest, BorrowedCFileStaysOpen) {
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    // False means the handle borrows f: closing it leaves the C file open, and the test has to
    // call fclose itself.
    VFile h = VFile::fromCFile(f, false);
    rawWrite(h, std::string_view("abc"));
    h.close();
  }
  EXPECT_GE(std::fputs("def", f), 0);  // still usable
  // Going back to the start also makes the switch from writing to reading valid for the C library.
  std::rewind(f);
  char buf[16] = {};
  EXPECT_GT(std::fread(buf, 1, sizeof buf, f), 0u);
  EXPECT_EQ(std::string(buf), "abcdef");
  std::fclose(f);
  // A null file is refused at creation, for both kinds of stream.
  EXPECT_EQ(vfsError([] { VFile::fromCFile(nullptr, true); }), "can't open file");
  EXPECT_EQ(vfsError([] { VFile::fromGzFile(nullptr, true); }), "can't open file");
}

// A C file whose close fails: the error number survives and reaches whoever closes.
TEST_F(DiskTest, FailedCloseCarriesTheLibraryError) {
  // fopencookie builds a C file on caller-supplied functions. Only close is set here, and it fails
  // with EIO, which gives a predictable fclose failure without a broken device.
  cookie_io_functions_t io{};
  io.close = [](void *) -> int {
    errno = EIO;
    return -1;
  };
  std::FILE *f = fopencookie(nullptr, "r", io);
  ASSERT_NE(f, nullptr);
  VFile h = VFile::fromCFile(f, true);
  try {
    h.close();
    FAIL();
  } catch (const VFSException &e) {
    // The outer exception has just the general text. The error number sits in its cause, which
    // rethrowCause throws so that it can be caught by type.
    EXPECT_STREQ(e.what(), "read error");
    try {
      e.rethrowCause();
    } catch (const VFSErrnoException &c) {
      EXPECT_EQ(c.errnum(), EIO);
      EXPECT_EQ(std::string(c.what()), "can't close file (" + std::string(std::strerror(EIO)) + ")");
    }
  }
}

TEST_F(DiskTest, StandardStreamsAreBorrowedFiles) {
  vfsStartupStdStreams();
  vfsStartupStdStreams();  // once only
  for (VFile *h : {&vfsStdin, &vfsStdout, &vfsStderr}) {
    EXPECT_TRUE(h->isOpen());
    EXPECT_EQ(h->name(), "");
  }
  // Closing a copy gives up that handle alone; the global one must stay open.
  VFile copy = vfsStdout;
  copy.close();
  EXPECT_TRUE(vfsStdout.isOpen());
  VFile own = makeStderrVFile();
  own = VFile();  // closing a borrowed one leaves stderr alone
  EXPECT_NE(std::fflush(stderr), EOF);
  // Asking for the descriptor's flags fails if descriptor 2 was closed, so this looks below the C
  // library's own buffer and state.
  EXPECT_GE(::fcntl(2, F_GETFD), 0);
}

// ---- gzip

struct GzTest : DiskTest {
  std::string data = pattern(70000);
  std::string gzPath;
  void SetUp() override {
    // The base SetUp has to run first, because it starts the file layer.
    DiskTest::SetUp();
    std::string plain = dir.file("data");
    writeFile(plain, data);
    // With -n the header carries no file name or time, which keeps it at its shortest, 10 bytes.
    // gzip replaces the plain file, so afterwards only data.gz exists.
    std::string cmd = "gzip -n -9 '" + plain + "'";
    // A skip raised in SetUp also keeps the test body from running.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "gzip not available";
    gzPath = plain + ".gz";
  }
};

TEST_F(GzTest, ReadsDecompressedUnderTheNameWithoutGz) {
  VFile h(gzPath);
  EXPECT_EQ(h.name(), dir.file("data"));
  EXPECT_EQ(readAll(h), data);
  EXPECT_TRUE(h.eof());
  // Back to the start: zlib is rewound and gives the same bytes.
  h.seek(0);
  EXPECT_EQ(readN(h, 1000), data.substr(0, 1000));
  h.seek(50000);
  EXPECT_EQ(readN(h, 10), data.substr(50000, 10));
  h.seek(-20000, 1);
  // The read at 50000 ended at 50010, and 20000 back from there is 30010. A backward seek makes
  // zlib decompress again from the start.
  EXPECT_EQ(readN(h, 10), data.substr(30010, 10));
}

TEST_F(GzTest, SizeIsFoundOnceAndLeavesThePosition) {
  VFile h(gzPath);
  h.seek(1234);
  EXPECT_EQ(h.size(), 70000);
  EXPECT_EQ(h.tell(), 1234);
  EXPECT_EQ(readN(h, 6), data.substr(1234, 6));
  EXPECT_EQ(h.size(), 70000);
  // Once the size is known, a relative seek from the end position is exact.
  EXPECT_EQ(h.seek(0, 2), 70000);
  // From the end position 70000, ten back is 69990.
  EXPECT_EQ(h.seek(-10, 1), 69990);
  EXPECT_EQ(readN(h, 10), data.substr(69990));
  EXPECT_EQ(vfsError([&] { h.seek(-10, 2); }), "seek error");  // zlib cannot seek from the end
  EXPECT_EQ(vfsError([&] { h.seek(-1); }), "seek error");
}

// gzip positions stay below 2147483647: a read from there fails instead of wrapping.
TEST_F(GzTest, ReadingAtTheLargestPositionFails) {
  VFile h(gzPath);
  EXPECT_EQ(vfsError([&] { h.seek(2147483648LL); }), "seek error");
  // The largest position is accepted although the data ends at 70000; it is the read from there
  // that has to fail.
  h.seek(2147483647);
  EXPECT_EQ(vfsError([&] { readN(h, 1); }), "read error");
  // The failure does not stick: after a seek back, reading works again.
  h.seek(5);
  EXPECT_EQ(readN(h, 3), data.substr(5, 3));
}

TEST_F(GzTest, NameEndingsThatCount) {
  struct Case {
    const char *suffix;
    bool gzip;
  } cases[] = {{".gz", true}, {".GZ", true}, {".gZ", true}};
  for (auto &c : cases) {
    std::string p = dir.file("data") + c.suffix;
    // The first case is gzPath itself and needs no copy.
    if (p != gzPath) std::filesystem::copy_file(gzPath, p, std::filesystem::copy_options::overwrite_existing);
    VFile h(p);
    EXPECT_EQ(readAll(h), data) << c.suffix;
  }
  // Not a gzip name: the compressed bytes come back as they are.
  std::string p = dir.file("datagz");
  // The last three characters are "agz", with no dot in front, so endsWithGz says no.
  std::filesystem::copy_file(gzPath, p);
  EXPECT_EQ(readAll(VFile(p)), readFile(gzPath));
  // 'Z' forbids gzip, and so does a mode other than binary read-only.
  EXPECT_EQ(readAll(VFile(gzPath, "Z")), readFile(gzPath));
  // The '+' makes the mode more than binary read-only, so vfsOpenFile passes over its gzip branch
  // and the file is opened from disk as it is.
  EXPECT_EQ(readAll(VFile(gzPath, "r+")), readFile(gzPath));
}

TEST_F(GzTest, AGzipFileOfOurOwnReadsBackThroughGunzip) {
  std::string p = dir.file("ours.gz");
  gzFile g = gzopen(p.c_str(), "wb9");
  ASSERT_NE(g, nullptr);
  {
    // True hands g over to the handle, which closes it at the end of the block. That close writes
    // the gzip trailer, so the block must end before gunzip runs.
    VFile w = VFile::fromGzFileNamed(g, "ours", true);
    rawWrite(w, std::span<const char>(data.data(), data.size()));
    // The position counts uncompressed bytes, not the bytes in the file.
    EXPECT_EQ(w.tell(), 70000);
    w.flush();
  }
  std::string cmd = "gzip -dc '" + p + "' > '" + dir.file("ours.out") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(readFile(dir.file("ours.out")), data);
}

TEST_F(GzTest, CorruptGzipIsAReadError) {
  std::string bytes = readFile(gzPath);
  // The damage starts after the 10-byte header, so zlib still takes the file for gzip and does not
  // pass it through as plain data. The 8-byte trailer stays as well. XOR with a nonzero value
  // changes each byte it touches.
  for (size_t i = 20; i < bytes.size() - 8; i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  writeFile(gzPath, bytes);
  VFile h(gzPath);
  EXPECT_EQ(vfsError([&] { readAll(h); }), "read error");
}

}  // namespace
