// The handle, the stream base, the record adapter and the raw transfers.

#include <gtest/gtest.h>

#include <thread>

#include "qz/vfs/tests/testutil.h"

using namespace qz;
using namespace qz::vfstestutil;

namespace {

// Drives VFile handles over scripted streams and an in-memory record, and checks reference counts,
// error messages and end-of-file state. A test queues results on the stream, calls through a
// handle, then inspects the stream through a borrowed pointer or the counters. The handle tests
// get their streams from one fixture, which hands each new stream the same counters, so totals add
// up across streams within a test. The adapter tests put a record behind a handle instead, and the
// thread tests exercise the lock and the count.
struct Fixture : ::testing::Test {
  // Lives in the fixture rather than the stream, so closes and destructions can still be read
  // after the stream is deleted.
  ScriptedStream::Counters counters;
  // Borrowed pointer to the stream of the latest make() call; it dangles once the last handle lets
  // go.
  ScriptedStream *raw = nullptr;
  VFile make(std::string_view name = "scripted") {
    raw = new ScriptedStream(name, &counters);
    return VFile::attach(raw);
  }
};

using HandleTest = Fixture;

TEST_F(HandleTest, CopiesShareOneStreamClosedOnceByTheLastRelease) {
  VFile a = make();
  {
    VFile b = a;
    EXPECT_EQ(raw->refCount(), 2u);
    a.seek(7);
    EXPECT_EQ(b.tell(), 7);  // the position is the stream's
    b.close();
    EXPECT_FALSE(b.isOpen());
    EXPECT_TRUE(a.isOpen());
    EXPECT_EQ(a.tell(), 7);
    EXPECT_EQ(counters.closes, 0);
    VFile c = a;
    VFile d = std::move(c);
    EXPECT_FALSE(c.isOpen());
    // Moving c into d transfers its reference, so only a and d count here; b gave its own up in
    // close().
    EXPECT_EQ(raw->refCount(), 2u);
  }
  EXPECT_EQ(raw->refCount(), 1u);
  a = VFile();
  EXPECT_EQ(counters.closes, 1);
  EXPECT_EQ(counters.destroyed, 1);
}

TEST_F(HandleTest, AssignmentKeepsCountsRight) {
  VFile a = make();
  VFile b = a;
  ScriptedStream::Counters other;
  VFile c = VFile::attach(new ScriptedStream("other", &other));
  VFile &self = a;
  // Both this and the next assignment return early because the stream pointers match, so no
  // reference is added or dropped.
  a = self;
  a = b;  // same stream
  EXPECT_EQ(raw->refCount(), 2u);
  b = std::move(a);  // same stream, by move: one reference goes
  EXPECT_EQ(raw->refCount(), 1u);
  c = b;  // the old stream of c is released and closed
  EXPECT_EQ(other.closes, 1);
  EXPECT_EQ(other.destroyed, 1);
  EXPECT_EQ(raw->refCount(), 2u);
  // Unlike attach, which takes over an existing reference, fromStream adds one: 2 becomes 3.
  VFile e = VFile::fromStream(raw);
  EXPECT_EQ(raw->refCount(), 3u);
}

TEST(ClosedHandle, EveryOperationSaysWhatItCouldNotDo) {
  VFile h;
  EXPECT_FALSE(h.isOpen());
  EXPECT_TRUE(h.eof());
  EXPECT_EQ(h.name(), "");
  h.close();
  char buf[4];
  struct Case {
    const char *msg;
    std::function<void()> op;
  } cases[] = {
      {"can't seek in closed stream", [&] { h.seek(0); }},
      {"can't get position in closed stream", [&] { h.tell(); }},
      {"can't query closed stream", [&] { h.hasSize(); }},
      {"can't get size of closed stream", [&] { h.size(); }},
      {"can't flush closed stream", [&] { h.flush(); }},
      {"can't read from closed stream", [&] { rawRead(h, std::span<char>(buf)); }},
      {"can't read from closed stream", [&] { rawRead(h, std::span<char>()); }},
      {"can't read from closed stream", [&] { rawReadExact(h, std::span<char>(buf)); }},
      {"can't write to closed stream", [&] { rawWrite(h, std::span<char>(buf)); }},
  };
  for (auto &c : cases) EXPECT_EQ(vfsError(c.op), c.msg);
  // An empty exact read returns before the open check, whereas the empty rawRead in the table
  // still reports the closed stream.
  EXPECT_TRUE(rawReadExact(h, std::span<char>()).empty());
}

TEST_F(HandleTest, AStreamThatSaysItIsClosedIsTreatedAsClosed) {
  VFile h = make();
  // The handle still holds its stream here; isOpen() also asks the stream, so its answer alone is
  // enough to refuse the calls.
  raw->open = false;
  EXPECT_EQ(vfsError([&] { h.seek(0); }), "can't seek in closed stream");
  EXPECT_EQ(vfsError([&] { h.flush(); }), "can't flush closed stream");
}

TEST_F(HandleTest, NamesInlineAndOnTheHeap) {
  // The lengths straddle kInlineNameSize: 511 and 512 stay inside the object, 513 needs a heap
  // block.
  for (size_t len : {0u, 1u, 511u, 512u, 513u, 5000u}) {
    std::string name = pattern(len, static_cast<unsigned>(len));
    VFile h = make(name);
    EXPECT_EQ(h.name(), name) << len;
    raw->setName("short");
    EXPECT_EQ(h.name(), "short");
    raw->setName(name);
    EXPECT_EQ(h.name(), name);
    raw->setName("");
    EXPECT_EQ(h.name(), "");
    // A piece of its own name.
    raw->setName(name + name);
    // The argument points into the storage being replaced. With len 512 the doubled name is a
    // 1024-byte heap block and the piece fits inline, so setName would free the block before
    // copying from it if it did not take a copy first.
    raw->setName(raw->storedName().substr(len / 2, len));
    EXPECT_EQ(h.name(), (name + name).substr(len / 2, len));
  }
}

TEST_F(HandleTest, RawReadCountsWholeElementsOnly) {
  VFile h = make();
  // 10 bytes fill two 4-byte words; the 2 left over are consumed from the stream but not reported,
  // as 10 / 4 is 2.
  raw->reads = {10};
  uint32_t words[8];
  auto got = rawRead(h, std::span<uint32_t>(words));
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got.data(), words);
}

TEST_F(HandleTest, RawReadFailures) {
  // A -1 result is thrown outside the wrapped call and gives one message; an exception from the
  // stream is wrapped and gives two, outermost first.
  struct Case {
    int result;
    std::vector<std::string> chain;
  } cases[] = {
      {-1, {"read error"}},
      {ScriptedStream::kThrow, {"read error", "scripted failure"}},
  };
  for (auto &c : cases) {
    VFile h = make();
    raw->reads = {c.result};
    char buf[4];
    expectChain([&] { rawRead(h, std::span<char>(buf)); }, c.chain);
  }
}

TEST_F(HandleTest, RawReadExactCollectsShortReadsAndFailsAtTheEnd) {
  VFile h = make();
  // The loop asks for 10, then 7, then 6 bytes, storing them at offsets 0, 3 and 4.
  raw->reads = {3, 1, 6};
  char buf[10];
  EXPECT_EQ(rawReadExact(h, std::span<char>(buf)).size(), 10u);
  EXPECT_EQ(raw->pos, 10);

  raw->reads = {60};  // then the end
  char big[100];
  expectChain([&] { rawReadExact(h, std::span<char>(big)); }, {"read error"});
  EXPECT_EQ(raw->pos, 70);  // the 60 bytes were read

  raw->reads = {2, -1};
  expectChain([&] { rawReadExact(h, std::span<char>(buf)); }, {"read error"});
  raw->reads = {2, ScriptedStream::kThrow};
  expectChain([&] { rawReadExact(h, std::span<char>(buf)); }, {"read error", "scripted failure"});
}

TEST_F(HandleTest, RawWriteWritesEverythingOrFails) {
  VFile h = make();
  std::string data = pattern(10);
  raw->writes = {3, 2, 5};
  rawWrite(h, std::span<const char>(data.data(), data.size()));
  EXPECT_EQ(raw->written, data);

  struct Case {
    // A result of 0 must end the loop as a failure, since retrying a stream that accepts nothing
    // might never finish.
    std::deque<int> script;
    std::vector<std::string> chain;
  } cases[] = {
      {{4, 0}, {"write error"}},
      {{-1}, {"write error"}},
      {{1, ScriptedStream::kThrow}, {"write error", "scripted failure"}},
  };
  for (auto &c : cases) {
    raw->writes = c.script;
    expectChain([&] { rawWrite(h, std::span<const char>(data.data(), data.size())); }, c.chain);
  }
  rawWrite(h, std::span<const char>());  // nothing to write, no call
}

TEST_F(HandleTest, CloseFailureReachesTheCloserAndTheStreamIsStillFreed) {
  VFile h = make();
  raw->throwOnClose = true;
  VFile copy = h;
  copy.close();  // not the last reference: nothing closes
  EXPECT_EQ(counters.closes, 0);
  expectChain([&] { h.close(); }, {"read error", "close failed"});
  // close() empties the handle before releasing the stream, so it is closed even though the call
  // threw.
  EXPECT_FALSE(h.isOpen());
  EXPECT_EQ(counters.closes, 1);
  EXPECT_EQ(counters.destroyed, 1);

  // Destruction and assignment swallow it.
  { VFile d = make(); raw->throwOnClose = true; }
  // One destruction came from h and one from d, whose destructor catches the exception from the
  // last release.
  EXPECT_EQ(counters.destroyed, 2);
  VFile e = make();
  raw->throwOnClose = true;
  e = VFile();
  EXPECT_EQ(counters.destroyed, 3);
}

TEST_F(HandleTest, SeekTellSizeAndFlushResults) {
  VFile h = make();
  EXPECT_EQ(h.seek(42), 42);
  EXPECT_EQ(h.tell(), 42);
  EXPECT_EQ(vfsError([&] { h.seek(0, 2); }), "seek error");  // the scripted stream has no end
  EXPECT_EQ(vfsError([&] { h.size(); }), "size error");
  // size() fails at its seek to the end, after only querying the position, so 42 still stands.
  EXPECT_EQ(h.tell(), 42);
  raw->pos = -1;
  EXPECT_EQ(vfsError([&] { h.tell(); }), "tell error");
  // The handle rejects these origins itself, before the stream sees them.
  for (int origin : {-1, 3, 1000}) EXPECT_EQ(vfsError([&] { h.seek(0, origin); }), "seek error");
  h.flush();  // the base answers true
  EXPECT_FALSE(h.hasSize());
}

TEST(StreamLock, HeldDuringStreamCallsAndReentrant) {
  // Starts true so that the final check fails if the probe never runs.
  bool otherGotLock = true;
  // While the stream call runs, another thread cannot take the lock.
  struct Probe : ScriptedStream {
    using ScriptedStream::ScriptedStream;
    bool *flag = nullptr;
    int32_t read(void *buf, uint32_t count) override {
      // The attempt needs a second thread, because a recursive mutex would let the owner in again.
      // Joining at once keeps the attempt inside the locked read.
      std::thread([&] {
        *flag = streamLock().try_lock();
        if (*flag) streamLock().unlock();
      }).join();
      // The temporary handle adds a reference and drops it again; ph still holds its own, so the
      // stream is not closed in mid-read.
      EXPECT_EQ(VFile::fromStream(this).tell(), 0);  // the same thread takes it again
      return ScriptedStream::read(buf, count);
    }
    int64_t lseek(int64_t, int32_t) override { return 0; }
  };
  auto *p = new Probe("probe", nullptr);
  p->flag = &otherGotLock;
  p->reads = {1};
  VFile ph = VFile::attach(p);
  char c;
  EXPECT_EQ(rawRead(ph, std::span<char>(&c, 1)).size(), 1u);
  EXPECT_FALSE(otherGotLock);
}

// ---- the record adapter

struct CountingRecord {
  // Static because the adapter moves the record in and later overwrites it, which would lose a
  // per-object count.
  static inline int closes = 0;
  std::string data;
  size_t pos = 0;
  // False by default, so the fresh record assigned on reset counts as closed.
  bool opened = false;
  bool selfEof = false;
  VFile held;  // released when the adapter resets the record

  CountingRecord() = default;
  CountingRecord(std::string d, VFile h) : data(std::move(d)), opened(true), held(std::move(h)) {}
  CountingRecord(CountingRecord &&) = default;
  CountingRecord &operator=(CountingRecord &&) = default;

  bool isOpen() const { return opened; }
  bool eof() const { return selfEof; }
  void close() { ++closes; }
  int32_t read(void *buf, uint32_t count) {
    // The subtraction cannot wrap, because lseek keeps pos at or below data.size().
    size_t n = std::min<size_t>(count, data.size() - pos);
    std::memcpy(buf, data.data() + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  }
  int32_t write(const void *, uint32_t) { return -1; }
  int64_t lseek(int64_t ofs, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(pos) : static_cast<int64_t>(data.size());
    // A target before the start fails and leaves pos alone; one past the end is clamped, so 15 in
    // a 10-byte record becomes 10.
    if (base + ofs < 0) return -1;
    pos = std::min<size_t>(static_cast<size_t>(base + ofs), data.size());
    return static_cast<int64_t>(pos);
  }
};

TEST(WrappedStreamAny, ShortReadSetsEofUntilASuccessfulSeek) {
  VFile h = makeWrappedVFile("rec", CountingRecord("0123456789", VFile()));
  EXPECT_FALSE(h.eof());
  EXPECT_EQ(readN(h, 4), "0123");
  EXPECT_FALSE(h.eof());
  char buf[10];
  // Six of the ten requested bytes remain, and this shortfall sets the adapter's end-of-file flag.
  EXPECT_EQ(rawRead(h, std::span<char>(buf)).size(), 6u);
  EXPECT_TRUE(h.eof());
  EXPECT_EQ(vfsError([&] { h.seek(-1); }), "seek error");
  EXPECT_TRUE(h.eof());  // a failed seek leaves it
  h.seek(2);
  EXPECT_FALSE(h.eof());
  EXPECT_EQ(readN(h, 2), "23");
  EXPECT_EQ(h.size(), 10);  // found by seeking to the end and back
  EXPECT_EQ(h.tell(), 4);
  EXPECT_EQ(h.name(), "rec");
}

TEST(WrappedStreamAny, EofIsItsOwnFlagOrTheRecords) {
  VFile h = makeWrappedVFile("rec", CountingRecord("abc", VFile()));
  auto *w = static_cast<WrappedStreamAny<CountingRecord> *>(h.stream());
  w->record().selfEof = true;
  EXPECT_TRUE(h.eof());
  w->record().selfEof = false;
  EXPECT_FALSE(h.eof());
}

TEST(WrappedStreamAny, CloseRunsOnceAndReleasesWhatTheRecordHeld) {
  ScriptedStream::Counters inner;
  VFile source = VFile::attach(new ScriptedStream("inner", &inner));
  // The count is shared by every record in the program, so it is cleared before use.
  CountingRecord::closes = 0;
  VFile h = makeWrappedVFile("rec", CountingRecord("abc", source));
  source = VFile();
  EXPECT_EQ(inner.closes, 0);  // the record still holds it
  auto *w = h.stream();
  // Called on the stream directly, so h keeps its reference and the closed adapter can still be
  // examined. The first call resets the record, dropping its handle to inner; the second stops at
  // the closed flag.
  w->close();
  w->close();
  EXPECT_EQ(CountingRecord::closes, 1);
  EXPECT_EQ(inner.closes, 1);
  EXPECT_FALSE(h.isOpen());
  EXPECT_TRUE(h.eof());
  EXPECT_EQ(w->name(), "");
  char c;
  // Going past the handle's open check reaches the adapter's own guard, which answers -1 without
  // touching the reset record.
  EXPECT_EQ(w->read(&c, 1), -1);
  EXPECT_EQ(w->lseek(0, 0), -1);
}

TEST(WrappedStreamAny, ARecordNotOpenAtCreationStartsClosed) {
  VFile h = makeWrappedVFile("rec", CountingRecord());
  EXPECT_FALSE(h.isOpen());
  EXPECT_EQ(vfsError([&] { h.seek(0); }), "can't seek in closed stream");
}

}  // namespace

namespace {

TEST(HandleThreads, CopiesFromManyThreadsCloseTheStreamOnce) {
  ScriptedStream::Counters counters;
  VFile h = VFile::attach(new ScriptedStream("shared", &counters));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread captures its own handle by value, so count changes race between threads while no
    // single handle object is shared.
    threads.emplace_back([copy = h] {
      for (int i = 0; i < 2000; ++i) {
        VFile a = copy;
        VFile b = a;
        b = VFile();
        a.seek(i);
      }
    });
  }
  // Running threads still hold references, so the count is only checked after all have been
  // joined.
  for (auto &t : threads) t.join();
  EXPECT_EQ(h.stream()->refCount(), 1u);
  EXPECT_EQ(counters.closes, 0);
  h = VFile();
  EXPECT_EQ(counters.closes, 1);
  EXPECT_EQ(counters.destroyed, 1);
}

}  // namespace
