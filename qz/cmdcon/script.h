#pragma once
// Reading a console script through the virtual file system.

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// A script file opened by name for reading; closed when the object goes.
class ScriptFile {
public:
  explicit ScriptFile(const std::string &name);  // throws when it cannot be opened
  ~ScriptFile();
  ScriptFile(const ScriptFile &) = delete;
  ScriptFile &operator=(const ScriptFile &) = delete;
  uint64_t size();
  std::string readAll(uint64_t size);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qz
