#include "qz/common/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qz {

[[noreturn]] void fatalError(const char *msg, const char *file, int line) {
  // Written with plain write(2): the console or stdio may be in any state when this runs.
  char buf[1024];
  int n = std::snprintf(buf, sizeof buf, "FATAL: %s (%s:%d)\n", msg ? msg : "", file ? file : "?", line);
  if (n > 0) {
    size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    ssize_t r = ::write(2, buf, len);
    (void)r;
  }
  std::_Exit(1);
}

}  // namespace qz
