#pragma once

#include <span>

#include "cli/commands/command.h"

namespace cli {

// Every command of porvik-cli, in the order that --help lists them: what the parser, the help
// and the dispatcher read.
std::span<const CommandSpec* const> CommandTable();

}  // namespace cli
