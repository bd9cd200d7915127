// vfscat: opens each name as the game would (drivers, "archive:member" names, ".gz" names) and
// copies its bytes to standard output; with --list, mounts an archive and prints one line per
// directory entry with its properties. A failure prints the exception and its causes on standard
// error and exits 1.
//
//   vfscat NAME...
//   vfscat --list ARCHIVE

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "qz/vfs/arc/feararch.h"
#include "qz/vfs/arc/kengrp.h"
#include "qz/vfs/arc/q1pak.h"
#include "qz/vfs/arc/wad.h"
#include "qz/vfs/arc/zip.h"
#include "qz/startup/startup.h"
#include "qz/vfs/vfs.h"

namespace {

// The archive formats --list can read, each added as its driver lands.
std::vector<std::unique_ptr<qz::VFSDriverDetector>> listFormats() {
  std::vector<std::unique_ptr<qz::VFSDriverDetector>> d;
  // The order here is the order list() tries them in, and the first detector to return a driver
  // wins.
  d.push_back(std::make_unique<qz::ZipDetector>());
  d.push_back(std::make_unique<qz::KenGrpDetector>());
  d.push_back(std::make_unique<qz::WadDetector>());
  d.push_back(std::make_unique<qz::Q1PakDetector>());
  d.push_back(std::make_unique<qz::FearArchDetector>());
  return d;
}

// Prints the message, then rethrows the stored cause so that the catch below gets it as an
// exception of its own and can recurse. The empty string is padded to depth * 2 columns, so a
// cause two levels down is indented by four spaces.
void printChain(const std::exception &e, int depth) {
  std::fprintf(stderr, "%*s%s\n", depth * 2, "", e.what());
  if (auto *v = dynamic_cast<const qz::VFSException *>(&e); v && v->cause()) {
    try {
      v->rethrowCause();
    } catch (const std::exception &inner) {
      printChain(inner, depth + 1);
    }
  }
}

void cat(const std::string &name) {
  qz::VFile f(name);
  std::vector<uint8_t> buf(65536);
  for (;;) {
    auto got = qz::rawRead(f, std::span<uint8_t>(buf));
    // An empty span marks the end of the data; a read shorter than the buffer just goes round
    // again.
    if (got.empty()) break;
    if (std::fwrite(got.data(), 1, got.size(), stdout) != got.size()) throw std::runtime_error("write error on standard output");
  }
}

void list(const std::string &name) {
  qz::VFile f(name);
  std::unique_ptr<qz::VFSDriver> drv;
  for (auto &det : listFormats()) {
    // An earlier detector may have moved the position while probing, so each one starts from byte
    // 0.
    f.seek(0);
    drv = det->tryOpen(f, "");
    if (drv) break;
  }
  if (!drv) throw qz::VFSException("can't open pak file '" + name + "'", __FILE__, __LINE__);
  static const char *const props[] = {"arcname", "method", "methodname", "packed", "pksize", "offset", "crc32", "modtime"};
  for (uint32_t i = 0; i < drv->entryCount(); ++i) {
    qz::DriverDirEntry e = drv->entry(i);
    std::string line = e.name + "\t" + std::to_string(e.size);
    for (const char *p : props) {
      qz::PropertyValue v = drv->property(i, p);
      // Properties the driver leaves empty are skipped, so the columns differ between entries and
      // each value carries its key.
      if (v.empty()) continue;
      std::string text = v.toString();
      if (std::strcmp(p, "modtime") == 0) {
        // Going through uint32_t keeps the value from being sign-extended: -1 becomes 4294967295,
        // not a time before 1970. The text is in local time, so it varies with the time zone; if
        // the conversion fails, the plain toString() text stays.
        std::time_t t = static_cast<std::time_t>(static_cast<uint32_t>(v.value.i));
        char buf[64];
        std::tm tm{};
        if (localtime_r(&t, &tm) && std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm)) text = buf;
      } else if (std::strcmp(p, "crc32") == 0) {
        char buf[16];
        // Zero-padded to eight digits, so 0x1a2b prints as 00001a2b.
        std::snprintf(buf, sizeof buf, "%08x", static_cast<uint32_t>(v.value.i));
        text = buf;
      }
      line += std::string("\t") + p + "=" + text;
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char **argv) {
  try {
    qz::startEngine({.shell = false, .sound = false});
    if (argc < 2) {
      std::fprintf(stderr, "usage: vfscat NAME...\n       vfscat --list ARCHIVE\n");
      return 1;
    }
    if (std::strcmp(argv[1], "--list") == 0) {
      if (argc != 3) {
        std::fprintf(stderr, "usage: vfscat --list ARCHIVE\n");
        return 1;
      }
      list(argv[2]);
    } else {
      // Names are copied in order with nothing between them; the first failure ends the run, after
      // the output of the earlier names.
      for (int i = 1; i < argc; ++i) cat(argv[i]);
    }
    std::fflush(stdout);
    return 0;
  } catch (const std::exception &e) {
    // Standard output is buffered, so it is flushed first to put the bytes already copied ahead of
    // the error text when both streams share a terminal.
    std::fflush(stdout);
    printChain(e, 0);
    return 1;
  }
}
