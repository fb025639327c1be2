// porvik: the program on Qt 6 Widgets and the system's HID devices. With --demo it runs on the
// simulated HID bus instead, with a board attached whose analogue inputs follow slow waves, as
// PorvikDemo.exe does.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <string_view>

#include "afx/ui_port.h"
#include "afx/win_app.h"
#include "device/hid_port.h"
#include "device/system_hid_port.h"
#include "platform/qt/ui_qt.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"
#include "porvik_version.h"

int main(int argc, char* argv[]) {
    // Answered before the window system starts, so that it needs no display.
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--version") {
            std::puts("porvik " PORVIK_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("porvik"));
    QApplication::setDesktopFileName(QStringLiteral("porvik"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sets, reads and samples the pins of a PIC18F14K50 USB HID I/O board from "
                       "one dialog, and finds and connects the board by itself."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(QStringLiteral("version"),
                                        QStringLiteral("Print the program's version and exit.")));
    const QCommandLineOption demo(
        QStringLiteral("demo"), QStringLiteral("Run on a simulated board instead of a real one."));
    parser.addOption(demo);
    parser.process(application);

    qtui::QtUiPort uiPort;
    afx::SetUiPort(&uiPort);
    if (parser.isSet(demo)) {
        sim::SimBus bus;
        sim::BoardOptions boardOptions;
        boardOptions.adcWave = true;
        sim::BoardModel board(bus, boardOptions);
        device::SetHidPort(&bus);
        return afx::AfxWinMain();
    }
    const auto hidPort = device::MakeSystemHidPort();
    device::SetHidPort(hidPort.get());
    return afx::AfxWinMain();
}
