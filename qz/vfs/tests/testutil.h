#pragma once
// Shared test helpers: a temporary directory, whole-file helpers and a scripted stream whose
// every call result is chosen by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "qz/vfs/vfs.h"

namespace qz::vfstestutil {

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qzvfs-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

inline void writeFile(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("can't write test file " + path);
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything from the handle's position to its end.
inline std::string readAll(const VFile &fl) {
  std::string out;
  char buf[777];
  for (;;) {
    auto got = rawRead(fl, std::span<char>(buf));
    if (got.empty()) break;
    out.append(got.data(), got.size());
  }
  return out;
}

inline std::string readN(const VFile &fl, size_t n) {
  std::string s(n, '\0');
  rawReadExact(fl, std::span<char>(s.data(), s.size()));
  return s;
}

// Bytes 0..n-1 of a recognisable pattern.
inline std::string pattern(size_t n, unsigned salt = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + salt * 7 + (i >> 8)) & 0xFF);
  return s;
}

// Expects `f` to throw a VFSException whose message, and the messages of its causes in turn, are
// exactly `chain` (the innermost may be any exception type).
template <typename F> void expectChain(F &&f, const std::vector<std::string> &chain) {
  std::vector<std::string> got;
  try {
    f();
    ADD_FAILURE() << "no exception";
    return;
  } catch (...) {
    std::exception_ptr p = std::current_exception();
    while (p) {
      try {
        std::rethrow_exception(p);
      } catch (const VFSException &e) {
        got.push_back(e.what());
        p = e.cause();
      } catch (const std::exception &e) {
        got.push_back(e.what());
        p = nullptr;
      } catch (...) {
        got.push_back("<non-standard exception>");
        p = nullptr;
      }
    }
  }
  EXPECT_EQ(got, chain);
}

// The message of the VFSException `f` throws ("" and a failure when it throws nothing).
template <typename F> std::string vfsError(F &&f) {
  try {
    f();
  } catch (const VFSException &e) {
    return e.what();
  }
  ADD_FAILURE() << "no VFSException";
  return {};
}

// A stream whose read and write results come from scripts: a number delivers/accepts that many
// bytes (at most the count asked), -1 fails, kThrow throws. An empty script reads the end (0)
// and accepts everything.
class ScriptedStream : public WrappedStreamRC {
public:
  static constexpr int kThrow = -1000;
  struct Counters {
    int closes = 0;
    int destroyed = 0;
  };

  ScriptedStream(std::string_view name, Counters *counters) : WrappedStreamRC(name), counters_(counters) {}
  ~ScriptedStream() override {
    if (counters_) ++counters_->destroyed;
  }

  std::deque<int> reads, writes;
  std::string written;
  bool open = true;
  bool throwOnClose = false;
  int64_t pos = 0;

  bool isOpen() override { return open; }
  void close() override {
    if (counters_) ++counters_->closes;
    if (throwOnClose) throw std::runtime_error("close failed");
  }
  int32_t read(void *buf, uint32_t count) override {
    int n = take(reads, 0);
    if (n <= 0) return n;
    uint32_t give = std::min<uint32_t>(static_cast<uint32_t>(n), count);
    std::memset(buf, 'r', give);
    pos += give;
    return static_cast<int32_t>(give);
  }
  int32_t write(const void *buf, uint32_t count) override {
    int n = take(writes, static_cast<int>(count));
    if (n <= 0) return n;
    uint32_t took = std::min<uint32_t>(static_cast<uint32_t>(n), count);
    written.append(static_cast<const char *>(buf), took);
    pos += took;
    return static_cast<int32_t>(took);
  }
  // Origins 0 and 1 only: no size.
  int64_t lseek(int64_t offset, int32_t origin) override {
    if (origin == 0) return pos = offset;
    if (origin == 1) return pos += offset;
    return -1;
  }

private:
  int take(std::deque<int> &script, int dflt) {
    if (script.empty()) return dflt;
    int n = script.front();
    script.pop_front();
    if (n == kThrow) throw std::runtime_error("scripted failure");
    return n;
  }
  Counters *counters_;
};

}  // namespace qz::vfstestutil
