#pragma once
// Helpers shared by the archive tests: exception chains as text, files in memory, and the
// archives written by real tools (built once per test run by mkarchives.sh).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "qz/vfs/vfs.h"

namespace arctest {

using Bytes = std::vector<uint8_t>;

// "outer <- inner <- ..." for an exception and its causes.
inline std::string chain(const std::exception &e) {
  std::string s = e.what();
  if (auto *v = dynamic_cast<const qz::VFSException *>(&e); v && v->cause()) {
    try {
      v->rethrowCause();
    } catch (const std::exception &inner) {
      s += " <- " + chain(inner);
    }
  }
  return s;
}

inline std::string errorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return chain(e);
  }
  return "(no error)";
}

// A memory file that owns its bytes (kept alive by the returned holder).
struct MemFile {
  std::shared_ptr<Bytes> bytes;
  qz::VFile file;
};
inline MemFile memFile(Bytes data, const std::string &name = "mem") {
  auto b = std::make_shared<Bytes>(std::move(data));
  return {b, qz::makeMemoryVFile(std::span<const uint8_t>(b->data(), b->size()), name)};
}

inline Bytes readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes readAll(const qz::VFile &f, size_t step = 65536) {
  Bytes out, buf(step);
  for (;;) {
    auto got = qz::rawRead(f, std::span<uint8_t>(buf));
    if (got.empty()) break;
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

inline std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// The directory with the real-tool archives; written on first use.
inline const std::string &fixtures() {
  static const std::string dir = [] {
    std::string d = env("QZ_BINARY_DIR") + "/arc-fixtures-" + std::to_string(::getpid());
    std::string cmd = "bash '" + env("QZ_SOURCE_DIR") + "/qz/vfs/arc/tests/mkarchives.sh' '" + d + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "mkarchives.sh failed";
    return d;
  }();
  return dir;
}

inline void removeFixtures() {
  std::string cmd = "rm -rf '" + fixtures() + "'";
  [[maybe_unused]] int r = std::system(cmd.c_str());
}

}  // namespace arctest
