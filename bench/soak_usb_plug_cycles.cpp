// Plugs and unplugs a USB board that the kernel's usbhid drives (a HID gadget on dummy_hcd) again
// and again while the program runs on the hidraw port, as root in the VM of
// testbed/linux/run-vm.sh: each cycle must end connected and greeted "v" then "i" exactly once,
// then "Non Connections" once it has gone; the program's descriptors and threads must not grow
// over the second half of the cycles. Prints its figures; exits nonzero when anything that must
// hold did not. The cycle count is the first argument (200 by default).
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "panel/control_ids.h"
#include "platform/linux/hidraw_port.h"
#include "soak_setting.h"
#include "usb_board.h"

namespace {

long OpenDescriptors() {
    return static_cast<long>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The payload text of each report, up to its first zero byte.
std::vector<std::string> Texts(const std::vector<std::vector<std::uint8_t>>& reports) {
    std::vector<std::string> texts;
    for (const auto& report : reports) {
        std::string text;
        for (std::size_t i = 1; i < report.size() && report[i] != 0; ++i) {
            text += static_cast<char>(report[i]);
        }
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const int cycles = soak::Cycles(argc, argv, 200);
    const auto controllers = testbed::DummyDeviceControllers();
    testbed::UsbBoard board({}, "soak-usb-board", controllers.empty() ? "" : controllers.front(),
                            "SOAK-USB");
    if (!board.Usable()) {
        std::fprintf(stderr, "needs root, configfs and dummy_hcd: run it in the VM\n");
        return 1;
    }
    headless::WindowSystem ui;
    linux_hid::HidrawPort port;
    afx::SetUiPort(&ui);
    device::SetHidPort(&port);
    soak::Tally tally;
    soak::CycleFigures figures(cycles);
    long descriptorsAfterWarmUp = 0;
    long descriptorsHalfway = 0;
    long descriptorsLast = 0;
    int greetedOnce = 0;
    int cyclesDone = 0;
    const std::vector<std::string> greeting = {"v", "i"};
    const auto ticking = [](headless::Window& window, const std::function<bool()>& condition) {
        return window.PumpUntil(
            [&] {
                window.TimerTick();
                return condition();
            },
            std::chrono::seconds(10));
    };
    {
        CPorvikDlg dialog;
        ui.OnNextModal([&](headless::Window& window) {
            for (int cycle = 0; cycle < cycles; ++cycle) {
                board.ClearOutputs();
                const bool plugged = board.Plug() && !board.WaitForNode(10s).empty();
                tally.Expect(plugged, "the board's node appeared", cycle);
                const bool connected = ticking(
                    window, [&] { return window.Control(IDC_STATUS).text == soak::kConnected; });
                tally.Expect(connected, "connected after the plug", cycle);
                // The greeting's two writes, and a tick that finds the same board greets nobody.
                window.PumpUntil([&] { return board.Outputs().size() >= 2; }, 5s);
                window.TimerTick();
                const bool greeted = Texts(board.Outputs()) == greeting;
                tally.Expect(greeted, "greeted \"v\" then \"i\" exactly once", cycle);
                greetedOnce += connected && greeted ? 1 : 0;
                // Counted while connected: after an unplug, the connection that a search found
                // gone first stays open, stale, until the next open.
                const long descriptors = OpenDescriptors();

                board.Unplug();
                tally.Expect(board.WaitForNodeGone(10s), "the board's node went", cycle);
                tally.Expect(
                    ticking(window,
                            [&] { return window.Control(IDC_STATUS).text == u"Non Connections"; }),
                    "\"Non Connections\" after the unplug", cycle);
                figures.EndOfCycle(cycle);
                const int done = cycle + 1;
                if (done == std::max(1, cycles / 10)) {
                    descriptorsAfterWarmUp = descriptors;
                }
                if (done == std::max(1, cycles / 2)) {
                    descriptorsHalfway = descriptors;
                }
                if (done == cycles) {
                    descriptorsLast = descriptors;
                }
                ++cyclesDone;
            }
            window.PressEscape();
        });
        dialog.DoModal();
    }
    afx::SetUiPort(nullptr);
    device::SetHidPort(nullptr);
    // What is made once (the device watch, the allocator's arenas) is there by halfway.
    tally.Expect(descriptorsLast <= descriptorsHalfway,
                 "no more descriptors open last than halfway", cyclesDone);
    tally.Expect(figures.Last().threads <= figures.Halfway().threads,
                 "no more threads last than halfway", cyclesDone);

    std::printf("plug and unplug soak, USB board on dummy_hcd\n");
    std::printf("  cycles done:       %6d of %d\n", cyclesDone, cycles);
    std::printf("  greeted once:      %6d\n", greetedOnce);
    std::printf("  descriptors open while connected: %ld after cycle %d, %ld halfway, %ld last\n",
                descriptorsAfterWarmUp, std::max(1, cycles / 10), descriptorsHalfway,
                descriptorsLast);
    figures.Print();
    std::printf("  failures:          %6d\n", tally.Failures());
    return tally.Failures() == 0 ? 0 : 1;
}
