/*
 * Talks to the serving controller over its named pipe, with a new connection for each command: the
 * line goes out in one write, and the reply is read until the controller closes its end.
 * BoardOutputs sends its command the same way and turns the hex lines of the reply back into
 * bytes.
 */
#include "board_server_link.h"

#include <windows.h>

#include <sstream>

namespace testbed {

std::optional<std::string> SendBoardCommand(const std::string& line) {
    // Between two connections the controller has no pipe instance for a moment: try again.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    while ((pipe = CreateFileW(kBoardServerPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr)) == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const ULONGLONG now = GetTickCount64();
        // Only a busy or missing pipe is tried again, so without a controller the call gives up
        // after about 10 seconds; other errors end it at once.
        if (now >= deadline || (error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND)) {
            return std::nullopt;
        }
        if (error == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(kBoardServerPipe, static_cast<DWORD>(deadline - now));
        } else {
            Sleep(10);
        }
    }
    std::string reply;
    DWORD written = 0;
    if (WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
        // The controller closes its end after the whole reply.
        char chunk[512];
        DWORD received = 0;
        while (ReadFile(pipe, chunk, sizeof chunk, &received, nullptr) && received > 0) {
            reply.append(chunk, received);
        }
    }
    CloseHandle(pipe);
    if (reply.empty()) {
        return std::nullopt;
    }
    return reply;
}

std::optional<std::vector<std::vector<std::uint8_t>>> BoardOutputs(int number) {
    const std::optional<std::string> reply = SendBoardCommand("outputs " + std::to_string(number));
    if (!reply || !reply->starts_with("ok")) {
        return std::nullopt;
    }
    const auto nibble = [](char digit) {
        // Takes lowercase hex digits: '7' gives 7, 'c' gives 12.
        return static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
    };
    std::vector<std::vector<std::uint8_t>> payloads;
    // Starts right after "ok", so the first line is the empty rest of that one and is skipped.
    std::istringstream lines(reply->substr(2));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::uint8_t>& payload = payloads.emplace_back();
        // Two digits make a byte: "0a1f" gives 10 and 31.
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
            payload.push_back(
                static_cast<std::uint8_t>(nibble(line[i]) << 4 | nibble(line[i + 1])));
        }
    }
    return payloads;
}

}  // namespace testbed
