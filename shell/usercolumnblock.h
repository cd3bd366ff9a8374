#pragma once
// Block 12 of configuration files: the user-defined report columns, as the
// stream of the column collection.
#include "shell/configfiles.h"

namespace wl {

// The owner the composition root installs with installUserColumnsConfigOwner.
// Reading fills a scratch collection from the block and only a block read
// whole replaces UserColumnCollection() or is appended to it.
ConfigBlockOwner& UserColumnsConfigBlockOwner();

}  // namespace wl
