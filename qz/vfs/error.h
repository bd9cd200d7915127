#pragma once
// Exceptions of the file system. Every failure carries a message, the source position that raised
// it and, when it wraps an earlier failure, that failure as its cause, so callers (and tests) can
// walk the chain down to the original problem. errorChain() turns the whole chain into one line
// for people: tools and the program's last-resort error report print it.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace qz {

class VFSException : public std::runtime_error {
public:
  VFSException(const std::string &msg, const char *file, int line, std::exception_ptr cause = nullptr)
      : std::runtime_error(msg), file_(file), line_(line), cause_(std::move(cause)) {}

  const char *file() const noexcept { return file_; }
  int line() const noexcept { return line_; }
  // The wrapped failure, or null.
  const std::exception_ptr &cause() const noexcept { return cause_; }
  // Throws the cause when there is one; does nothing otherwise (like std::rethrow_if_nested).
  void rethrowCause() const {
    if (cause_) std::rethrow_exception(cause_);
  }

private:
  const char *file_;
  int line_;
  std::exception_ptr cause_;
};

// The message of `e` followed by those of all its causes, each after ": ", for example
// "can't open file 'a.zip:b.txt': invalid huffman tree". Causes are those of VFSException and of
// std::nested_exception; a cause that repeats the message before it is written once, and one
// that is not a std::exception shows as "unknown error". Never throws but for running out of
// memory.
inline std::string errorChain(const std::exception &e) {
  std::string text = e.what();
  std::string last = text;
  std::exception_ptr cause;
  if (auto *v = dynamic_cast<const VFSException *>(&e)) cause = v->cause();
  else if (auto *n = dynamic_cast<const std::nested_exception *>(&e)) cause = n->nested_ptr();
  for (int depth = 0; cause && depth < 64; ++depth) {
    std::exception_ptr next;
    std::string msg;
    try {
      std::rethrow_exception(cause);
    } catch (const VFSException &c) {
      msg = c.what();
      next = c.cause();
    } catch (const std::exception &c) {
      msg = c.what();
      if (auto *n = dynamic_cast<const std::nested_exception *>(&c)) next = n->nested_ptr();
    } catch (...) {
      msg = "unknown error";
    }
    if (msg != last) text += ": " + msg;
    last = std::move(msg);
    cause = next;
  }
  return text;
}

// Archive directory errors.
class VFSExceptionArc : public VFSException {
public:
  using VFSException::VFSException;
};

// A failure of the C library, with its error number.
class VFSErrnoException : public VFSException {
public:
  VFSErrnoException(const std::string &msg, int errnum, const char *file, int line)
      : VFSException(msg, file, line), errnum_(errnum) {}
  int errnum() const noexcept { return errnum_; }

private:
  int errnum_;
};

// A value read from a file does not fit the type it is read into.
class ConvOverflowException : public std::overflow_error {
public:
  using std::overflow_error::overflow_error;
};

}  // namespace qz

#define QZ_VFS_THROW(msg) throw ::qz::VFSException((msg), __FILE__, __LINE__)
#define QZ_VFS_THROW_CAUSE(msg, cause) throw ::qz::VFSException((msg), __FILE__, __LINE__, (cause))
#define QZ_VFS_THROW_ARC(msg) throw ::qz::VFSExceptionArc((msg), __FILE__, __LINE__)
#define QZ_VFS_THROW_ARC_CAUSE(msg, cause) throw ::qz::VFSExceptionArc((msg), __FILE__, __LINE__, (cause))
// Inside a catch block: throws `msg` with the exception being handled as its cause.
#define QZ_VFS_RETHROW_AS(msg) QZ_VFS_THROW_CAUSE((msg), std::current_exception())
