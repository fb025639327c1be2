// porvik_board_ctl.exe: installs the virtual board bus into the Wine prefix, plugs decoys and
// boards and plays the boards' firmware ("serve"), and changes the boards of a running server
// from a shell (the commands of both testbeds' controllers, and "stall-writes N on|off",
// "fail-writes N on|off", "leave-on-write N", "shape N IN OUT [ID]", "sent N", "quit").
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_rack.h"
#include "board_server_link.h"
#include "bus_control.h"
#include "driver_install.h"

namespace {

struct DecoyIds {
    std::uint16_t vendorId;
    std::uint16_t productId;
};
// Other HID devices, each ahead of the board in Wine's enumeration (it orders by device id): a
// receiver of another vendor, and the board's vendor's product just below the board's.
constexpr DecoyIds kDecoys[] = {{0x046D, 0xC52B}, {0x04D8, 0x003E}};

// The whole text must be a decimal number from 0 to 16: "3x" stops at the x and is refused, and so
// is an empty text, where `end` never moves. A number too large for a long comes back as LONG_MAX
// and fails the range check.
std::optional<int> ParseCount(const wchar_t* text) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != 0 || value < 0 || value > 16) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The file name goes and the last backslash stays, so C:\t\ctl.exe gives
// C:\t\drivers\virtual_board.inf. The installer is thus found from any working directory.
std::wstring InfBesideProgram() {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, length);
    path.erase(path.find_last_of(L'\\') + 1);
    return path + L"drivers\\virtual_board.inf";
}

// One command line from a client; the reply starts with "ok" or "error".
std::string Execute(testbed::BoardRack& rack, const std::string& line, bool& quit) {
    // The shared commands come first; an empty result means that the line is none of them, and
    // only then is it read as one of the commands below.
    if (const std::optional<std::string> reply = testbed::ExecuteBoardCommand(rack, line)) {
        return *reply;
    }
    std::istringstream words(line);
    std::string command;
    int number = 0;
    words >> command;
    // Taken before the number is read, since it is the one command here without a board number. It
    // only sets the flag: Serve still sends the "ok" and then leaves its loop.
    if (command == "quit") {
        quit = true;
        return "ok";
    }
    if (!(words >> number)) {
        return "error: a board number is missing";
    }
    if (command == "sent") {
        // An empty result means that there is no such board, which keeps it apart from a board
        // that has sent 0 reports.
        const std::optional<long long> sent = rack.InputReportsSent(number);
        return sent ? "ok " + std::to_string(*sent) : "error: no board " + std::to_string(number);
    }
    bool done = false;
    if (command == "stall-writes" || command == "fail-writes") {
        // Stays empty when the word is missing, so the check below refuses that as well.
        std::string state;
        words >> state;
        if (state != "on" && state != "off") {
            return "error: " + command + " takes on or off";
        }
        // The command picks only the mode for "on". "off" goes back to WRITES_TAKEN for both, so
        // "fail-writes 1 off" also ends a stall of board 1.
        const ULONG on =
            command == "stall-writes" ? VIRTUAL_BOARD_WRITES_HELD : VIRTUAL_BOARD_WRITES_FAILED;
        done = rack.SetWriteMode(number, state == "on" ? on : VIRTUAL_BOARD_WRITES_TAKEN);
    } else if (command == "leave-on-write") {
        // Takes no on or off; "stall-writes N off" sets the board to take its writes again.
        done = rack.SetWriteMode(number, VIRTUAL_BOARD_WRITES_LEAVE_BUS);
    } else if (command == "shape") {
        // Payload lengths up to 0xFFFF, a report ID up to 0xFF; the ID may be left out.
        unsigned input = 0;
        unsigned output = 0;
        unsigned reportId = 0;
        // Kept before the ID is read: a line without an ID puts the stream into its failed state
        // too, and that must not count against the lengths. reportId is then still 0.
        const bool lengths = static_cast<bool>(words >> input >> output);
        words >> reportId;
        if (!lengths || input > 0xFFFF || output > 0xFFFF || reportId > 0xFF) {
            return "error: shape takes N IN OUT [ID]";
        }
        done = rack.SetShape(
            number, VirtualBoardShape{static_cast<USHORT>(input), static_cast<USHORT>(output),
                                      static_cast<UCHAR>(reportId)});
    } else {
        return "error: unknown command " + command;
    }
    // False when there is no such board, and for the write modes also while the board is off the
    // real bus.
    return done ? "ok" : "error: " + line + " failed";
}

int Serve(int decoys, int boards) {
    const std::wstring control = testbed::WaitForVirtualBoardBus(std::chrono::seconds(30));
    if (control.empty()) {
        std::fprintf(stderr, "the virtual board bus did not come up\n");
        return 1;
    }
    testbed::BusControl bus(control);
    if (!bus.IsOpen()) {
        std::fprintf(stderr, "cannot open the virtual board bus\n");
        return 1;
    }
    // Declared after `bus`, so it is destroyed first: its destructor unplugs every child through
    // the handle that `bus` still holds open.
    testbed::BoardRack rack(bus);
    for (int i = 0; i < decoys; ++i) {
        // The table is used in turn when more decoys are asked for than it has: three decoys take
        // entries 0, 1 and 0.
        const DecoyIds& ids = kDecoys[static_cast<std::size_t>(i) % std::size(kDecoys)];
        if (!rack.PlugDecoy(ids.vendorId, ids.productId)) {
            std::fprintf(stderr, "decoy %d did not come up\n", i + 1);
            return 1;
        }
    }
    for (int i = 0; i < boards; ++i) {
        if (!rack.AddBoard()) {
            std::fprintf(stderr, "board %d did not come up\n", i + 1);
            return 1;
        }
    }
    // Comes after the HID interfaces of all decoys and boards have appeared, so whoever started
    // the server can wait for this line. The flush is needed because output to a pipe or file is
    // buffered.
    std::printf("ready\n");
    std::fflush(stdout);

    bool quit = false;
    while (!quit) {
        // One instance at a time, and one command for each connection. A second client finds the
        // pipe busy, or missing between two rounds; SendBoardCommand tries again in both cases.
        const HANDLE pipe = CreateNamedPipeW(testbed::kBoardServerPipe, PIPE_ACCESS_DUPLEX,
                                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot make the control pipe\n");
            return 1;
        }
        // A client may connect between the creation of the pipe and this call. ConnectNamedPipe
        // then returns zero with ERROR_PIPE_CONNECTED, though the connection is good.
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            char line[256];
            DWORD received = 0;
            // A single read takes the command, so a line has to fit in 255 bytes. It needs no end
            // mark, as the string is built from the received length.
            if (ReadFile(pipe, line, sizeof line - 1, &received, nullptr)) {
                const std::string reply = Execute(rack, std::string(line, received), quit);
                DWORD written = 0;
                WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
                // Waits until the client has read the reply; disconnecting would throw away what
                // is still unread.
                FlushFileBuffers(pipe);
            }
        }
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
    return 0;
}

// Sends one command to the server; its reply's lines after "ok" go to standard output.
int SendCommand(int argc, wchar_t** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        // Each UTF-16 unit becomes one byte, which keeps ASCII text as it is.
        for (const wchar_t* unit = argv[i]; *unit != 0; ++unit) {
            line += static_cast<char>(*unit);
        }
    }
    const std::optional<std::string> reply = testbed::SendBoardCommand(line);
    if (!reply) {
        std::fprintf(stderr, "no board controller answered\n");
        return 1;
    }
    if (reply->starts_with("ok")) {
        // Skips "ok" and the separator after it. A bare "ok" has 2 characters, and substr(3) would
        // throw on it, so the start is held to the size and nothing is printed.
        std::fputs(reply->substr(std::min<std::size_t>(reply->size(), 3)).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "%s\n", reply->c_str());
    return 1;
}

}  // namespace

// Exit codes: 0 for success, 1 when the work or the command failed, 2 for a wrong command line.
int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wcscmp(argv[1], L"serve") == 0) {
        int decoys = 0;
        int boards = 1;
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::optional<int> count = ParseCount(argv[i + 1]);
            if (!count) {
                return 2;
            }
            if (std::wcscmp(argv[i], L"--decoys") == 0) {
                decoys = *count;
            } else if (std::wcscmp(argv[i], L"--boards") == 0) {
                boards = *count;
            } else {
                return 2;
            }
        }
        return Serve(decoys, boards);
    }
    if (argc == 2 && std::wcscmp(argv[1], L"install") == 0) {
        return testbed::InstallVirtualBoardBus(InfBesideProgram()) ? 0 : 1;
    }
    if (argc >= 2) {
        // The words are not checked here: the server judges them, and its "error" reply ends up on
        // standard error.
        return SendCommand(argc, argv);
    }
    std::fprintf(
        stderr,
        "usage: porvik_board_ctl serve [--decoys N] [--boards M]\n"
        "       porvik_board_ctl plug N | unplug N | stream-period N MS | stall-writes N on|off |"
        " fail-writes N on|off | leave-on-write N | shape N IN OUT [ID] |"
        " habits N WORDS... | serial N [TEXT] | adc N CHANNEL VALUE|wave |"
        " outputs N | sent N | quit\n");
    return 2;
}
