#pragma once
// Registry access shared by the console core's own files.

#include <memory>
#include <string_view>

#include "qz/cmdcon/cmdtext.h"
#include "qz/cmdcon/registry.h"

namespace qz::detail {

// One registry entry: a command (or variable) or an alias.
struct RegEntry {
  std::unique_ptr<ConCommand> cmd;
  std::unique_ptr<ConAlias> alias;
};

RegEntry *registryFind(std::string_view name);
void registryStoreAlias(std::string_view name, std::unique_ptr<ConAlias> alias);
// Takes the name out of the map and the sorted list; destroys its object.
void registryRemove(std::string_view name);

void convarStartup();  // "uvar_create", "uvar_remove"

}  // namespace qz::detail
