// porvik_uhid_ctl: plugs decoys and uhid boards and plays the boards' firmware ("serve"), and
// changes the boards of a running server from a shell: the commands of both testbeds'
// controllers and "quit". Runs where /dev/uhid is, as in the VM of run-vm.sh.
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
#include "board_rack.h"
#include "controller_socket.h"
#include "uhid_board.h"

namespace {

constexpr const char* kDefaultSocket = "/tmp/porvik-uhid-boards.socket";

std::string SocketPath() {
    return testbed::ControllerSocketPath("PORVIK_UHID_SOCKET", kDefaultSocket);
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Board N with serial number "UB-000N" at first, plugged in at "uhid-port-N"; decoys ahead of
// them.
class UhidRack : public testbed::BoardRack<testbed::UhidBoard> {
  public:
    bool AddBoard() {
        const int number = BoardCount() + 1;
        sim::BoardOptions options;
        options.description.path = u"uhid-board-" + Wide(std::to_string(number));
        return BoardRack::AddBoard(std::make_unique<testbed::UhidBoard>(
            options, "UB-" + testbed::FourDigits(number), "uhid-port-" + std::to_string(number)));
    }

    bool AddDecoy() {
        const std::string number = std::to_string(decoys_.size() + 1);
        auto& decoy = decoys_.emplace_back(std::make_unique<testbed::UhidDevice>(
            testbed::DecoyIdentity(0x04D8, 0x0040, "DECOY-" + number, "uhid-decoy-" + number)));
        return decoy->Create() && !decoy->WaitForNode(kNodeTimeout).empty();
    }

  private:
    std::vector<std::unique_ptr<testbed::UhidDevice>> decoys_;
};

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
    return testbed::ServeControllerCommands(SocketPath(), [&](const std::string& line) {
        return testbed::ExecuteBoardCommand(rack, line);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) {
        int decoys = 0;
        int boards = 1;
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
        return testbed::SendControllerCommand(SocketPath(), argc, argv);
    }
    std::fprintf(
        stderr,
        "usage: porvik_uhid_ctl serve [--decoys N] [--boards M]\n"
        "       porvik_uhid_ctl plug N | unplug N | stream-period N MS | habits N WORDS... |"
        " serial N [TEXT] | adc N CHANNEL VALUE|wave | outputs N | quit\n");
    return 2;
}
