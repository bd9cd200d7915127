// Opening files by name: gzip names, the mounted drivers, then the disk with its
// "archive:member" names.

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "qz/vfs/diskstream.h"
#include "qz/vfs/driverlist.h"
#include "qz/vfs/main.h"

namespace qz {

namespace {

std::atomic<bool> defaultIgnoreCase{true};

constexpr size_t kMaxDiskName = 2048;

[[noreturn]] void throwCantOpen(std::string_view name, std::exception_ptr cause = nullptr) {
  QZ_VFS_THROW_CAUSE("can't open file '" + std::string(name) + "'", cause);
}

bool endsWithGz(std::string_view name) {
  if (name.size() < 3) return false;
  std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] | 0x20) == 'g' && (tail[2] | 0x20) == 'z';
}

// A drive prefix ("C:") is a first byte followed by a colon.
size_t skipDrive(std::string_view name) { return name.size() > 2 && name[1] == ':' ? 2 : 0; }

VFile openDiskFile(std::string_view name, std::string_view mode);

// "a.zip:b.zip:c.txt": mounts every archive along the path that is not mounted yet (each under
// the path up to and including its colon) and opens the whole name through the drivers.
VFile openArchiveMember(std::string_view name, bool ignoreCase) {
  size_t last = name.rfind(':');
  if (last == std::string_view::npos || last == 0) return {};
  {
    ListGuard guard = lockDriverLists(nullptr);
    // The longest path prefix that is already mounted, searching colons from the last one down
    // to the second byte.
    size_t start = std::string_view::npos;
    for (size_t c = last;;) {
      if (touchDriverWithPrefix(name.substr(0, c + 1))) {
        start = c + 1;
        break;
      }
      if (c <= 1) break;
      c = name.rfind(':', c - 1);
      if (c == std::string_view::npos || c < 1) break;
    }
    if (start == std::string_view::npos) start = skipDrive(name);
    for (size_t c = name.find(':', start); c != std::string_view::npos; c = name.find(':', c + 1)) {
      if (c + 1 == name.size()) throwCantOpen(name);
      CounterDip dip;
      mountTempArchive(name.substr(0, c), name.substr(0, c + 1));
    }
  }
  return vfsOpenFile(name, ignoreCase ? "rXiz" : "rXIz");
}

VFile openDiskFile(std::string_view name, std::string_view mode) {
  if (name.empty()) QZ_VFS_THROW("can't open file ''");
  // A 0 byte would silently cut the name the C library sees.
  if (name.size() > kMaxDiskName || name.find('\0') != std::string_view::npos) throwCantOpen(name);
  OpenMode om = OpenMode::parse(mode);
  char path[kMaxDiskName + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = 0;
  // Home-directory names are not looked up.
  if (name[0] == '~') throwCantOpen(name);
  std::exception_ptr archiveFailure;
  if (om.allowArchivePaths && !om.notBinaryReadOnly && name.find(':', skipDrive(name)) != std::string_view::npos) {
    try {
      VFile res = openArchiveMember(name, om.resolvedIgnoreCase());
      if (res.isOpen()) return res;
    } catch (const std::bad_alloc &) {
      throw;
    } catch (...) {
      // Not an archive path after all: try the whole name as a disk file. Should that fail too,
      // the archive's failure is what tells the user why.
      archiveFailure = std::current_exception();
    }
  }
  std::string cmode = om.libcMode();
  std::FILE *f = std::fopen(path, cmode.c_str());
  if (f == nullptr) throwCantOpen(name, archiveFailure);
  try {
    return VFile::fromCFileNamed(f, name, true);
  } catch (...) {
    std::fclose(f);
    throwCantOpen(name, std::current_exception());
  }
}

// Opens an archive for mounting: through the drivers first when its name can be an archive
// path, from the disk first otherwise; the second way's failure is the one reported.
VFile openArchiveForMount(std::string_view fname) {
  bool viaDrivers = fname.find(':') != std::string_view::npos;
  auto open = [&](bool drivers) { return drivers ? vfsOpenFile(fname, {}) : openDiskFile(fname, {}); };
  try {
    return open(viaDrivers);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
  }
  return open(!viaDrivers);
}

}  // namespace

// ---- mode

OpenMode OpenMode::parse(std::string_view mode) {
  OpenMode m;
  auto add = [&](char c) {
    if (std::memchr(m.cmode, c, m.cmodeLen) != nullptr) return;
    if (m.cmodeLen >= 15) QZ_VFS_THROW("invalid mode '" + std::string(mode) + "' (too long)");
    m.cmode[m.cmodeLen++] = c;
    m.cmode[m.cmodeLen] = 0;
  };
  for (char c : mode) {
    if (static_cast<unsigned char>(c) >= 128) continue;
    switch (c) {
      case 'i': m.ignoreCase = 1; break;
      case 'I': m.ignoreCase = 0; break;
      case 'x': m.allowArchivePaths = true; break;
      case 'X': m.allowArchivePaths = false; break;
      case 'z': m.allowGz = true; break;
      case 'Z': m.allowGz = false; break;
      default: add(c); break;
    }
  }
  std::string_view cm = m.cMode();
  if (cm.find_first_of("bt") == std::string_view::npos && cm.find_first_of("rwaRWA") != std::string_view::npos) add('b');
  if (m.cmodeLen == 0) {
    add('r');
    add('b');
  }
  cm = m.cMode();
  m.notBinaryReadOnly = cm.find_first_of("aAwW+t") != std::string_view::npos;
  m.writing = cm.find_first_of("wW") != std::string_view::npos;
  return m;
}

std::string OpenMode::libcMode() const {
  // Only the letters whose meaning is known reach the C library, access letter first.
  std::string_view cm = cMode();
  size_t at = cm.find_first_of("rwaRWA");
  std::string out(1, at == std::string_view::npos ? 'r' : static_cast<char>(cm[at] | 0x20));
  if (cm.find('+') != std::string_view::npos) out += '+';
  if (cm.find('b') != std::string_view::npos) out += 'b';
  if (cm.find('t') != std::string_view::npos) out += 't';
  return out;
}

bool OpenMode::resolvedIgnoreCase() const noexcept {
  return ignoreCase < 0 ? defaultIgnoreCase.load() : ignoreCase != 0;
}

// ---- opening

VFile vfsOpenFile(std::string_view name, std::string_view mode) {
  if (name.empty()) QZ_VFS_THROW("can't open file ''");
  OpenMode om = OpenMode::parse(mode);

  if (om.allowGz && !om.notBinaryReadOnly && endsWithGz(name) && name.find('\0') == std::string_view::npos) {
    std::string path(name);
    if (gzFile h = gzopen(path.c_str(), "rb")) {
      try {
        return VFile::fromGzFileNamed(h, name.substr(0, name.size() - 3), true);
      } catch (...) {
        gzclose(h);
        throw;
      }
    }
  }

  if (!om.writing) {
    ListGuard guard = lockDriverLists(nullptr);
    try {
      purgeTempDrivers();
      bool ic = om.resolvedIgnoreCase();
      for (size_t i = driverListSize(); i-- > 0;) {
        if (i >= driverListSize()) continue;
        VFile res = driverTryOpen(i, name, ic, om.notBinaryReadOnly);
        if (!res.isOpen()) continue;
        if (om.notBinaryReadOnly) {
          QZ_VFS_THROW("can't open file '" + std::string(name) + "' in non-binary non-readonly mode");
        }
        return res;
      }
    } catch (...) {
      throwCantOpen(name, std::current_exception());
    }
  }
  return openDiskFile(name, mode);
}

VFile::VFile(std::string_view name, std::string_view mode) : VFile(vfsOpenFile(name, mode)) {}

VFSDriverId mountTempArchive(std::string_view fname, std::string_view prefix) {
  return mountTempArchiveFile(openArchiveForMount(fname), fname, prefix);
}

VFSDriverId vfsMountArchiveByName(std::string_view fname, std::string_view prefix) {
  return vfsMountArchive(openArchiveForMount(fname), fname, prefix);
}

}  // namespace qz
