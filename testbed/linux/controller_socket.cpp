/*
 * Carries single commands over a Unix stream socket, with a server loop and a one-shot client that
 * share the same helpers. The client sends its line and shuts down its writing side, and that end
 * of input is how the server knows the command is complete. The server replies and closes the
 * connection, which in turn ends the client's read. No length or terminator is sent, so both sides
 * depend on this order.
 */
#include "controller_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testbed {

namespace {

// The zeroed struct and a copy limit one below the array's size keep sun_path terminated.
sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// The whole text that the other end sends before it shuts its side down.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[512];
    ssize_t got;
    // 0 means the other end has finished; an error also ends the loop, and what had arrived by
    // then is returned.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

void WriteAll(int fd, const std::string& text) {
    // write may take only part of the text, so each round continues from what was already sent.
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + sent, text.size() - sent);
        if (wrote <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

std::string ControllerSocketPath(const char* variable, const char* fallback) {
    const char* path = std::getenv(variable);
    // A variable that is set but empty counts as unset.
    return path != nullptr && *path != 0 ? path : fallback;
}

int ServeControllerCommands(
    const std::string& socketPath,
    const std::function<std::optional<std::string>(const std::string&)>& execute) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The path is unlinked before bind, which would otherwise fail on a socket file left by an
    // earlier run.
    const sockaddr_un address = SocketAddress(socketPath);
    ::unlink(address.sun_path);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        std::fprintf(stderr, "cannot listen on %s\n", address.sun_path);
        return 1;
    }
    std::printf("ready\n");
    // Into a pipe stdout is buffered, so without the flush a waiting script would not see "ready".
    std::fflush(stdout);
    for (bool quit = false; !quit;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::string line = ReadAll(client);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        // "quit" never reaches `execute`; it is still answered with "ok" before the loop ends.
        quit = line == "quit";
        const std::optional<std::string> reply =
            quit ? std::optional<std::string>("ok") : execute(line);
        WriteAll(client, reply.value_or("error: unknown command " + line));
        ::close(client);
    }
    ::close(listener);
    ::unlink(address.sun_path);
    return 0;
}

int SendControllerCommand(const std::string& socketPath, int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = SocketAddress(socketPath);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "no board controller answered on %s\n", address.sun_path);
        return 1;
    }
    // The shutdown after this ends the server's ReadAll, while the reading side stays open for the
    // reply.
    WriteAll(server, line);
    ::shutdown(server, SHUT_WR);
    const std::string reply = ReadAll(server);
    ::close(server);
    if (reply.starts_with("ok")) {
        // Skips "ok" and its newline: "ok\n01ab" prints "01ab". A bare "ok" has only 2 characters,
        // and substr(3) would throw, hence the min.
        std::fputs(reply.substr(std::min<std::size_t>(reply.size(), 3)).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "%s\n", reply.c_str());
    return 1;
}

}  // namespace testbed
