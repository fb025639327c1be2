#include "cli/stdio_console.h"

#include <cstdio>

namespace cli {

bool StdioConsole::Record(std::string_view line) {
    // Once a write has failed (the reader has gone) every later one would fail too.
    outputClosed_ = outputClosed_ ||
                    std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
                    std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0;
    return !outputClosed_;
}

void StdioConsole::Message(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace cli
