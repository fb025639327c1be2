#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/invocation.h"

namespace cli {

// The command line's words after the program's name. Nothing, with `error` set, for a command
// line that asks for nothing this program does.
std::optional<Invocation> ParseArguments(const std::vector<std::string>& words, std::string& error);

// What --help prints: the commands of the command table, each with its own lines.
std::string UsageText();

}  // namespace cli
