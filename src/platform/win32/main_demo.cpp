// PorvikDemo.exe: the same program on the simulated HID bus, with a board attached from the
// start whose analogue inputs follow slow waves.
#include <windows.h>

#include "afx/ui_port.h"
#include "afx/win_app.h"
#include "device/hid_port.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"
#include "platform/win32/system_library.h"
#include "platform/win32/ui_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win32::RestrictLibrarySearchToSystemFolder();
    win32::Win32UiPort uiPort;
    sim::SimBus bus;
    sim::BoardOptions boardOptions;
    boardOptions.adcWave = true;
    sim::BoardModel board(bus, boardOptions);
    afx::SetUiPort(&uiPort);
    device::SetHidPort(&bus);
    return afx::AfxWinMain();
}
