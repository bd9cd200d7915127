#pragma once
// Fatal checks for broken built-in data and internal invariants: the program ends with the
// message and the source position, exit status 1.

namespace qz {
[[noreturn]] void fatalError(const char *msg, const char *file, int line);
}

#define QZ_FATAL(msg) ::qz::fatalError((msg), __FILE__, __LINE__)
#define QZ_ASSERT(cond, msg) \
  do { \
    if (!(cond)) ::qz::fatalError((msg), __FILE__, __LINE__); \
  } while (0)
