// Plugs and unplugs the board again and again while the program runs on the simulated bus: each
// cycle must end connected and greeted "v" then "i" exactly once, whatever the board was doing
// when it went (idle with replies in flight, streaming every millisecond, leaving mid-write).
// Prints its figures; exits nonzero when anything that must hold did not.
#include <memory>
#include <vector>

#include "panel/control_ids.h"
#include "platform/sim/board_model.h"
#include "soak_setting.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const int cycles = soak::Cycles(argc, argv, 1000);
    soak::Setting setting;
    soak::Tally tally;
    const soak::ProcessFigures beforeProgram = soak::FiguresAfterWarmUp();
    soak::CycleFigures figures(cycles);
    int greetedOnce = 0;
    int cyclesDone = 0;
    const std::vector<std::string> greeting = {"v", "i"};

    setting.RunDialog([&](headless::Window& window) {
        window.TimerTick();  // the program is up before the first board
        for (int cycle = 0; cycle < cycles; ++cycle) {
            sim::BoardOptions options;
            options.streamPeriod = 1ms;
            auto board = sim::AttachBoard(setting.bus, options);
            window.TimerTick();
            window.TimerTick();  // a tick that finds the same board greets nobody
            const bool connected = window.Control(IDC_STATUS).text == soak::kConnected;
            const bool greeted = setting.bus.OutputTexts(board->Id()) == greeting;
            tally.Expect(connected, "connected after the plug", cycle);
            tally.Expect(greeted, "greeted \"v\" then \"i\" exactly once", cycle);
            greetedOnce += connected && greeted ? 1 : 0;
            // The bus's record of commands would grow with the cycles; the program's must not.
            setting.bus.ClearOutputReports(board->Id());

            switch (cycle % 3) {
                case 0:  // gone at once, its answers to the greeting still on their way
                    break;
                case 1:
                    window.Click(IDC_CONT_PORT);
                    tally.Expect(window.PumpUntil(
                                     [&] { return !window.Control(IDC_ADC_VALUE).text.empty(); },
                                     soak::kDeliveryTimeout),
                                 "a streamed reply shown", cycle);
                    break;
                case 2: {
                    sim::HostileOptions leaving;
                    leaving.leaving = sim::Leaving::DuringWrite;
                    board->SetHostile(leaving);
                    window.Click(IDC_PORT_IN);
                    break;
                }
            }
            board.reset();  // unplugged
            window.TimerTick();
            tally.Expect(window.Control(IDC_STATUS).text == u"Non Connections",
                         "\"Non Connections\" at the tick after the unplug", cycle);
            // A connection found dead is closed; one the search found gone first stays, stale,
            // until the next open: never more than one.
            tally.Expect(setting.bus.OpenHandleCount() <= 2, "at most one connection open", cycle);
            figures.EndOfCycle(cycle);
            ++cyclesDone;
        }
        window.PressEscape();
    });
    const soak::ProcessFigures afterProgram = soak::ReadProcessFigures();
    tally.Expect(setting.bus.OpenHandleCount() == 0, "no handle open after the program closed",
                 cyclesDone);
    tally.Expect(afterProgram.threads == beforeProgram.threads,
                 "as many threads after the program as before it", cyclesDone);

    std::printf("plug and unplug soak, simulated bus\n");
    std::printf("  cycles done:       %6d of %d\n", cyclesDone, cycles);
    std::printf("  greeted once:      %6d\n", greetedOnce);
    std::printf("  threads:           %6ld before the program, %6ld after it\n",
                beforeProgram.threads, afterProgram.threads);
    figures.Print();
    std::printf(
        "  (the simulated bus keeps the record of every board plugged in: part of the "
        "growth)\n");
    std::printf("  failures:          %6d\n", tally.Failures());
    return tally.Failures() == 0 ? 0 : 1;
}
