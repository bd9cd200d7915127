// Error reporting shared by the score compiler and the effect renderer: every
// complaint about a source file carries the file name and the line, so a typo in a
// score points straight at the offending bar.
#pragma once

#include <stdexcept>
#include <string>

namespace score {

class SourceError : public std::runtime_error {
public:
  SourceError(const std::string &file, int line, const std::string &msg)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + msg), mFile(file), mLine(line), mMsg(msg) {}

  const std::string &file() const { return mFile; }
  int line() const { return mLine; }
  const std::string &message() const { return mMsg; }

private:
  std::string mFile;
  int mLine;
  std::string mMsg;
};

// Reads a whole file; throws SourceError (line 0) when it cannot be opened.
std::string readTextFile(const std::string &path);

// Writes bytes to a file; throws std::runtime_error on failure.
void writeBinaryFile(const std::string &path, const std::string &bytes);

} // namespace score
