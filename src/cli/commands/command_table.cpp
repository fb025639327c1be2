#include "cli/commands/command_table.h"

#include <array>

namespace cli {

// Each defined in its file under commands/: a new command is its file and a line here and below.
const CommandSpec& ListCommand();
const CommandSpec& WatchCommand();
const CommandSpec& VersionCommand();
const CommandSpec& PortsCommand();
const CommandSpec& AdcCommand();
const CommandSpec& StreamCommand();
const CommandSpec& SetupCommand();
const CommandSpec& OutCommand();
const CommandSpec& SendCommand();
const CommandSpec& BootCommand();

std::span<const CommandSpec* const> CommandTable() {
    static const std::array kTable = {
        &ListCommand(),   &WatchCommand(), &VersionCommand(), &PortsCommand(), &AdcCommand(),
        &StreamCommand(), &SetupCommand(), &OutCommand(),     &SendCommand(),  &BootCommand(),
    };
    return kTable;
}

}  // namespace cli
