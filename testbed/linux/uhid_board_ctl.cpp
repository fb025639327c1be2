// porvik_uhid_ctl: plugs decoys and uhid boards and plays the boards' firmware ("serve"), and
// changes the boards of a running server from a shell: the commands of both testbeds'
// controllers and "quit". Runs where /dev/uhid is, as in the VM of run-vm.sh.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board_commands.h"
#include "uhid_board.h"

namespace {

// Bounds each wait for a hidraw node: when adding a board or a decoy, and when plugging a board in
// again.
constexpr auto kNodeTimeout = std::chrono::seconds(10);
constexpr const char* kDefaultSocket = "/tmp/porvik-uhid-boards.socket";

// Server and client both find the socket through this, so they must run with the same
// PORVIK_UHID_SOCKET.
std::string SocketPath() {
    const char* path = std::getenv("PORVIK_UHID_SOCKET");
    return path != nullptr && *path != 0 ? path : kDefaultSocket;
}

// "0001" for 1, as board numbers show in serial numbers.
std::string FourDigits(int number) {
    char digits[16];
    // Pads to at least four digits: 12 gives "0012", while 12345 keeps all five. The buffer has
    // room for any int.
    std::snprintf(digits, sizeof digits, "%04d", number);
    return digits;
}

// The boards, each with serial number "UB-000N" at first and plugged in at "uhid-port-N".
class UhidRack : public testbed::BoardControls {
  public:
    bool AddBoard() {
        std::lock_guard lock(mutex_);
        // Taken before the board is appended, so the first one is number 1 and sits at index 0.
        const int number = static_cast<int>(boards_.size()) + 1;
        sim::BoardOptions options;
        // The relay opens the model under this same path, as it copies it from the options.
        options.description.path = u"uhid-board-" + Wide(std::to_string(number));
        auto& board = boards_.emplace_back(std::make_unique<testbed::UhidBoard>(
            options, "UB-" + FourDigits(number), "uhid-port-" + std::to_string(number)));
        // The board stays in the rack even when this fails; Serve then gives up, so its number is
        // never used.
        if (!board->Usable()) {
            return false;
        }
        board->Plug();
        return !board->WaitForNode(kNodeTimeout).empty();
    }

    // Takes no lock, as `decoys_` is used only here and Serve adds the decoys before it accepts a
    // client.
    bool AddDecoy() {
        const std::string number = std::to_string(decoys_.size() + 1);
        // Product 0x0040 differs from the boards' 0x003F, and this is what makes the device a
        // decoy along with its 8-byte reports.
        auto& decoy = decoys_.emplace_back(std::make_unique<testbed::UhidDevice>(
            testbed::DecoyIdentity(0x04D8, 0x0040, "DECOY-" + number, "uhid-decoy-" + number)));
        // Waits for the node only when the device could be created.
        return decoy->Create() && !decoy->WaitForNode(kNodeTimeout).empty();
    }

    bool PlugBoard(int number) override {
        // The reply to "plug" waits for the node, with the rack locked. A board that stays in its
        // bootloader for the whole timeout counts as failed, though it remains plugged and appears
        // when it comes back.
        return WithBoard(number, [](testbed::UhidBoard& board) {
            board.Plug();
            return !board.WaitForNode(kNodeTimeout).empty();
        });
    }
    bool UnplugBoard(int number) override {
        // Does not wait for the node to vanish, so the "ok" says only that the board was told to
        // unplug.
        return WithBoard(number, [](testbed::UhidBoard& board) {
            board.Unplug();
            return true;
        });
    }
    bool SetStreamPeriod(int number, std::chrono::milliseconds period) override {
        return WithBoard(number, [&](testbed::UhidBoard& board) {
            // Goes to the firmware model, which lives as long as the board object, so it also
            // works while the board is unplugged.
            board.Model().SetStreamPeriod(period);
            return true;
        });
    }
    bool SetReplyHabits(int number, const sim::HostileOptions& habits) override {
        return WithBoard(number, [&](testbed::UhidBoard& board) {
            board.Model().SetHostile(habits);
            return true;
        });
    }
    bool SetSerialNumber(int number, const std::string& serialNumber) override {
        return WithBoard(number, [&](testbed::UhidBoard& board) {
            board.SetSerialNumber(serialNumber);
            return true;
        });
    }
    bool SetAdcInput(int number, int channel, std::optional<std::uint16_t> value) override {
        return WithBoard(number, [&](testbed::UhidBoard& board) {
            // No value means "wave": the input goes back to following its own signal.
            if (value) {
                board.Model().SetAdcValue(channel, *value);
            } else {
                board.Model().SetAdcWave(channel);
            }
            return true;
        });
    }
    std::optional<std::vector<std::vector<std::uint8_t>>> OutputPayloads(
        int number) const override {
        // Repeats WithBoard's lock and range check because that one can return only a bool, not
        // the payloads.
        std::lock_guard lock(mutex_);
        if (number < 1 || number > static_cast<int>(boards_.size())) {
            return std::nullopt;
        }
        std::vector<std::vector<std::uint8_t>> payloads;
        // hidraw hands the device each report with its report ID first.
        for (const auto& report : boards_[static_cast<std::size_t>(number - 1)]->Outputs()) {
            // A 65-byte report gives a 64-byte payload. An empty report has no ID to skip and
            // stays an empty payload, since begin() + 1 would pass its end.
            payloads.emplace_back(report.begin() + (report.empty() ? 0 : 1), report.end());
        }
        return payloads;
    }

  private:
    static std::u16string Wide(const std::string& text) {
        // Widens character by character, which is right for ASCII; the one caller passes only
        // digits.
        return std::u16string(text.begin(), text.end());
    }

    template <typename Change>
    bool WithBoard(int number, Change change) {
        // `change` runs with the mutex held, so it must not call back into the rack: std::mutex
        // can't be locked twice by one thread.
        std::lock_guard lock(mutex_);
        // Checked before the cast below, where 0 or a negative number would otherwise turn into a
        // huge index.
        if (number < 1 || number > static_cast<int>(boards_.size())) {
            return false;
        }
        return change(*boards_[static_cast<std::size_t>(number - 1)]);
    }

    // Mutable so that the const OutputPayloads can lock it.
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<testbed::UhidDevice>> decoys_;
    // Held by pointer because a board's callbacks capture its address, which must not change when
    // the vector grows.
    std::vector<std::unique_ptr<testbed::UhidBoard>> boards_;
};

sockaddr_un SocketAddress() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds, so the zeroed struct supplies the
    // terminator.
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    return address;
}

// The whole text that the other end sends before it shuts its side down.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[512];
    ssize_t got;
    // Ends at 0, when the other end has shut down its writing side, or at an error, which leaves
    // the text read so far.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

void WriteAll(int fd, const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + sent, text.size() - sent);
        // An error ends the sending quietly; the caller isn't told that the text was cut short.
        if (wrote <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

// Brings up the decoys first and then the boards, so that the decoys stand before the boards in a
// search, and only then opens the socket. The rack is local: on every return its devices go with
// it.
int Serve(int decoys, int boards) {
    UhidRack rack;
    for (int i = 0; i < decoys; ++i) {
        if (!rack.AddDecoy()) {
            std::fprintf(stderr, "decoy %d did not come up (needs /dev/uhid)\n", i + 1);
            return 1;
        }
    }
    for (int i = 0; i < boards; ++i) {
        if (!rack.AddBoard()) {
            std::fprintf(stderr, "board %d did not come up (needs /dev/uhid)\n", i + 1);
            return 1;
        }
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The unlink that follows removes a socket file from an earlier run, which would make bind
    // fail.
    const sockaddr_un address = SocketAddress();
    ::unlink(address.sun_path);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        std::fprintf(stderr, "cannot listen on %s\n", address.sun_path);
        return 1;
    }
    // Printed only once the boards are up and the socket listens, so a script that waits for this
    // line can send commands at once. The flush gets it through a pipe.
    std::printf("ready\n");
    std::fflush(stdout);
    for (bool quit = false; !quit;) {
        // Clients are served one at a time: while a "plug" waits for its node, later clients queue
        // in the listen backlog.
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Returns only after the client has shut down its writing side, as SendCommand does.
        std::string line = ReadAll(client);
        // Lets other clients end their line as they like: "plug 1\r\n" becomes "plug 1".
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        // Handled here because ExecuteBoardCommand doesn't know "quit"; the client still gets its
        // "ok" before the loop ends.
        quit = line == "quit";
        const std::optional<std::string> reply =
            quit ? std::optional<std::string>("ok") : testbed::ExecuteBoardCommand(rack, line);
        // An empty reply means the command was unknown, and the error text for that is made here.
        WriteAll(client, reply.value_or("error: unknown command " + line));
        ::close(client);
    }
    ::close(listener);
    ::unlink(address.sun_path);
    return 0;
}

// Sends one command to the server; its reply's lines after "ok" go to standard output.
int SendCommand(int argc, char** argv) {
    std::string line;
    // Rejoins the shell's words with single spaces, so the arguments plug and 1 become "plug 1".
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = SocketAddress();
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "no board controller answered on %s\n", address.sun_path);
        return 1;
    }
    // The shutdown that follows marks the end of the command; without it the server would keep
    // reading and both sides would wait.
    WriteAll(server, line);
    ::shutdown(server, SHUT_WR);
    const std::string reply = ReadAll(server);
    ::close(server);
    if (reply.starts_with("ok")) {
        // Drops "ok" and the newline after it. The min covers a bare "ok", whose length 2 is below
        // 3, where substr would throw.
        std::fputs(reply.substr(std::min<std::size_t>(reply.size(), 3)).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "%s\n", reply.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) {
        int decoys = 0;
        int boards = 1;
        // Options come as pairs of name and number: with "serve --decoys 2 --boards 3" the names
        // are at i = 2 and i = 4.
        for (int i = 2; i + 1 < argc; i += 2) {
            const int count = std::atoi(argv[i + 1]);
            if (std::strcmp(argv[i], "--decoys") == 0) {
                decoys = count;
            } else if (std::strcmp(argv[i], "--boards") == 0) {
                boards = count;
            } else {
                return 2;
            }
        }
        return Serve(decoys, boards);
    }
    if (argc >= 2) {
        // The words aren't checked here; the server decides whether it knows the command.
        return SendCommand(argc, argv);
    }
    std::fprintf(
        stderr,
        "usage: porvik_uhid_ctl serve [--decoys N] [--boards M]\n"
        "       porvik_uhid_ctl plug N | unplug N | stream-period N MS | habits N WORDS... |"
        " serial N [TEXT] | adc N CHANNEL VALUE|wave | outputs N | quit\n");
    // Exit code 2 marks wrong usage, while 1 means that a server or a command failed.
    return 2;
}
