// porvik: the program on Qt 6 Widgets. With --demo it runs on the simulated HID bus with a board
// attached whose analogue inputs follow slow waves, as PorvikDemo.exe does.
#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

#include "afx/ui_port.h"
#include "afx/win_app.h"
#include "device/hid_port.h"
#include "platform/qt/ui_qt.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("porvik"));
    QApplication::setDesktopFileName(QStringLiteral("porvik"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption demo(
        QStringLiteral("demo"), QStringLiteral("Run on a simulated board instead of a real one."));
    parser.addOption(demo);
    parser.process(application);
    if (!parser.isSet(demo)) {
        std::fputs("porvik: this build drives the simulated board only; start it with --demo\n",
                   stderr);
        return 2;
    }

    qtui::QtUiPort uiPort;
    sim::SimBus bus;
    sim::BoardOptions boardOptions;
    boardOptions.adcWave = true;
    sim::BoardModel board(bus, boardOptions);
    afx::SetUiPort(&uiPort);
    device::SetHidPort(&bus);
    return afx::AfxWinMain();
}
