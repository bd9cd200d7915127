#pragma once
// A tiny archive format for exercising the driver registry without the real archive drivers:
//   "TARC", then per member: u16 name length, name, u32 size, the member's bytes.
// Members are served as windows of the archive file, named with the mount prefix.

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "qz/vfs/vfs.h"

namespace qz::vfstestutil {

inline std::string buildTarc(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string out = "TARC";
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (auto &[name, data] : members) {
    put(name.size(), 2);
    out += name;
    put(data.size(), 4);
    out += data;
  }
  return out;
}

class TarcDriver : public VFSDriver {
public:
  struct Entry {
    std::string name;  // prefix + member name
    int64_t ofs, size;
  };
  static inline std::atomic<int> alive{0};
  // Called at the start of every tryOpen (to open more files, or register, from inside a walk).
  static inline std::function<void(std::string_view)> onTryOpen;

  TarcDriver(const VFile &fl, std::string_view prefix) {
    char magic[4];
    rawReadExact(fl, std::span<char>(magic));
    if (std::string_view(magic, 4) != "TARC") QZ_VFS_THROW_ARC("invalid archive directory");
    int64_t total = fl.size();
    while (fl.tell() < total) {
      uint16_t nlen = readValueLE<uint16_t>(fl);
      std::string name(nlen, '\0');
      rawReadExact(fl, std::span<char>(name.data(), name.size()));
      uint32_t size = readValueLE<uint32_t>(fl);
      int64_t ofs = fl.tell();
      if (ofs + size > total) QZ_VFS_THROW_ARC("invalid archive directory");
      dir_.push_back({std::string(prefix) + name, ofs, size});
      fl.seek(ofs + size);
    }
    fl_ = fl;
    ++alive;
  }
  ~TarcDriver() override { --alive; }

  VFile tryOpen(std::string_view name, bool ignoreCase) override {
    if (onTryOpen) onTryOpen(name);
    // The newest entry of a name wins.
    for (size_t i = dir_.size(); i-- > 0;) {
      const Entry &e = dir_[i];
      if (ignoreCase ? koi8StrEquCI(e.name, name) : e.name == name) return makePartialVFile(fl_, e.ofs, e.size, e.name);
    }
    return {};
  }
  uint32_t entryCount() override { return static_cast<uint32_t>(dir_.size()); }
  DriverDirEntry entry(uint32_t i) override {
    if (i >= dir_.size()) return {};
    return DriverDirEntry(static_cast<int32_t>(i), dir_[i].name, dir_[i].size);
  }
  PropertyValue property(uint32_t i, std::string_view key) override {
    if (i >= dir_.size()) return {};
    if (key == "arcname") return PropertyValue::ofString("tarc");
    if (key == "size") return PropertyValue::ofLong(dir_[i].size);
    if (key == "packed") return PropertyValue::ofBool(false);
    return {};
  }

private:
  VFile fl_;
  std::vector<Entry> dir_;
};

class TarcDetector : public VFSDriverDetector {
public:
  std::unique_ptr<VFSDriver> tryOpen(VFile fl, std::string_view prefix) override {
    try {
      return std::make_unique<TarcDriver>(fl, prefix);
    } catch (const std::bad_alloc &) {
      throw;
    } catch (...) {
      return nullptr;
    }
  }
};

}  // namespace qz::vfstestutil
