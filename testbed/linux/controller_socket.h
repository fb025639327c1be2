#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testbed {

// The Unix socket between a running board controller and its clients: one command line a
// connection, one reply.

// The socket's path: the environment variable `variable` when set, else `fallback`.
std::string ControllerSocketPath(const char* variable, const char* fallback);

// Prints "ready", then answers each client with `execute(line)` (its reply starts with "ok" or
// "error: "; nothing for an unknown command) until one sends "quit". Returns the exit code.
int ServeControllerCommands(
    const std::string& socketPath,
    const std::function<std::optional<std::string>(const std::string&)>& execute);

// Sends argv[1..] as one command; the reply's lines after "ok" go to standard output. Returns
// the exit code: 0 for "ok", else 1 with the reply on standard error.
int SendControllerCommand(const std::string& socketPath, int argc, char** argv);

}  // namespace testbed
