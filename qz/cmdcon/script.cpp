/*
 * Opening a script throws for every name, with that name in the message, so no ScriptFile is ever
 * constructed.
 */
#include "qz/cmdcon/script.h"

#include <stdexcept>

namespace qz {

struct ScriptFile::Impl {};

ScriptFile::ScriptFile(const std::string &name) { throw std::runtime_error("can't open file '" + name + "'"); }
ScriptFile::~ScriptFile() = default;
uint64_t ScriptFile::size() { return 0; }
std::string ScriptFile::readAll(uint64_t) { return {}; }

}  // namespace qz
