// porvik_usb_ctl: plugs USB boards into the buses of dummy_hcd and plays their firmware
// ("serve"), and changes the boards of a running server from a shell: the commands of both
// testbeds' controllers, those that only a USB board has, and "quit". Runs as root where
// configfs and dummy_hcd are, as in the VM of run-vm.sh.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "board_rack.h"
#include "controller_socket.h"
#include "usb_board.h"

namespace {

constexpr const char* kDefaultSocket = "/tmp/porvik-usb-boards.socket";

std::string SocketPath() {
    return testbed::ControllerSocketPath("PORVIK_USB_SOCKET", kDefaultSocket);
}

// Board N with serial number "USB-000N" at first, on the bus of the Nth device controller.
class UsbRack : public testbed::BoardRack<testbed::UsbBoard> {
  public:
    bool AddBoard() {
        const int number = BoardCount() + 1;
        const auto controllers = testbed::DummyDeviceControllers();
        if (number > static_cast<int>(controllers.size())) {
            return false;
        }
        sim::BoardOptions options;
        const std::string name = "usb-board-" + std::to_string(number);
        options.description.path = std::u16string(name.begin(), name.end());
        return BoardRack::AddBoard(std::make_unique<testbed::UsbBoard>(
            options, "porvik-" + name, controllers[static_cast<std::size_t>(number - 1)],
            "USB-" + testbed::FourDigits(number)));
    }
};

// The commands that only a USB board takes: "stop-reading N on|off", "node N" (its hidraw
// node) and "reenumerate N" (unplugged and plugged in again; prints the node it came back as).
std::optional<std::string> ExecuteUsbCommand(UsbRack& rack, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    int number = 0;
    words >> command >> number;
    std::string reply;
    bool done = false;
    if (command == "stop-reading") {
        std::string state;
        words >> state;
        if (state != "on" && state != "off") {
            return "error: stop-reading takes N on|off";
        }
        done = rack.WithBoard(number, [&](testbed::UsbBoard& board) {
            board.StopReadingOutput(state == "on");
            return true;
        });
    } else if (command == "node" || command == "reenumerate") {
        done = rack.WithBoard(number, [&](testbed::UsbBoard& board) {
            reply = command == "node" ? board.WaitForNode(std::chrono::milliseconds(0))
                                      : board.Reenumerate(UsbRack::kNodeTimeout);
            return !reply.empty();
        });
    } else {
        return testbed::ExecuteBoardCommand(rack, line);
    }
    return done ? "ok" + (reply.empty() ? "" : "\n" + reply) : "error: " + line + " failed";
}

int Serve(int boards) {
    UsbRack rack;
    for (int i = 0; i < boards; ++i) {
        if (!rack.AddBoard()) {
            std::fprintf(stderr,
                         "USB board %d did not come up (needs root, configfs and dummy_hcd with "
                         "a device controller for each board)\n",
                         i + 1);
            return 1;
        }
    }
    return testbed::ServeControllerCommands(
        SocketPath(), [&](const std::string& line) { return ExecuteUsbCommand(rack, line); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) {
        int boards = 1;
        if (argc == 4 && std::strcmp(argv[2], "--boards") == 0) {
            boards = std::atoi(argv[3]);
        } else if (argc != 2) {
            return 2;
        }
        return Serve(boards);
    }
    if (argc >= 2) {
        return testbed::SendControllerCommand(SocketPath(), argc, argv);
    }
    std::fprintf(
        stderr,
        "usage: porvik_usb_ctl serve [--boards N]\n"
        "       porvik_usb_ctl plug N | unplug N | stream-period N MS | habits N WORDS... |"
        " serial N [TEXT] | adc N CHANNEL VALUE|wave | outputs N | stop-reading N on|off"
        " | node N | reenumerate N | quit\n");
    return 2;
}
