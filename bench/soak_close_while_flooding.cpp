// Starts and closes the program again and again while the board floods it: an endless stream
// every millisecond plus reports pushed as fast as the bus takes them. Every close must return,
// leave no handle open and leave no thread behind. Prints its figures; exits nonzero when
// anything that must hold did not.
#include <atomic>
#include <thread>

#include "panel/control_ids.h"
#include "platform/sim/board_model.h"
#include "soak_setting.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const int closes = soak::Cycles(argc, argv, 1000);
    soak::Setting setting;
    soak::Tally tally;

    sim::BoardOptions options;
    options.streamPeriod = 1ms;
    options.hostile.streamsWithoutEnd = true;
    const auto board = sim::AttachBoard(setting.bus, options);
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        sim::Report report(65, 0);
        const std::string_view text = "inp adc=0x0123 rb=0xf0 rc=0xff";
        std::copy(text.begin(), text.end(), report.begin() + 1);
        while (flooding.load()) {
            setting.bus.InjectInputReport(board->Id(), report);
            std::this_thread::yield();
        }
    });

    const soak::ProcessFigures first = soak::ReadProcessFigures();
    soak::CycleFigures figures(closes);
    int closesDone = 0;
    int closedInContinuousMode = 0;
    for (int cycle = 0; cycle < closes; ++cycle) {
        setting.RunDialog([&](headless::Window& window) {
            window.TimerTick();
            tally.Expect(window.Control(IDC_STATUS).text == soak::kConnected, "connected", cycle);
            tally.Expect(window.PumpUntil([&] { return !window.Control(IDC_LOG).text.empty(); },
                                          soak::kDeliveryTimeout),
                         "the flood reached the log", cycle);
            if (cycle % 2 == 1) {  // closing then sends "T" and pauses with the reader running
                window.Click(IDC_CONT_PORT);
                ++closedInContinuousMode;
            }
            window.PressEscape();
        });
        tally.Expect(setting.bus.OpenHandleCount() == 0, "no handle open after the close", cycle);
        // The bus's record of commands would grow with the cycles; the program's memory must not.
        setting.bus.ClearOutputReports(board->Id());
        figures.EndOfCycle(cycle);
        ++closesDone;
    }
    const soak::ProcessFigures last = soak::ReadProcessFigures();
    flooding.store(false);
    flood.join();
    tally.Expect(last.threads == first.threads, "as many threads after the closes as before",
                 closesDone);

    std::printf("close while flooding soak, simulated bus\n");
    std::printf("  closes done:       %6d of %d (%d in continuous mode)\n", closesDone, closes,
                closedInContinuousMode);
    std::printf("  threads:           %6ld before the first start, %6ld after the last close\n",
                first.threads, last.threads);
    figures.Print();
    std::printf("  failures:          %6d\n", tally.Failures());
    return tally.Failures() == 0 ? 0 : 1;
}
