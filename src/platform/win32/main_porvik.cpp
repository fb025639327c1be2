// Porvik.exe: the program on the real window system and the real HID devices.
#include <windows.h>

#include "afx/ui_port.h"
#include "afx/win_app.h"
#include "device/hid_port.h"
#include "device/system_hid_port.h"
#include "platform/win32/system_library.h"
#include "platform/win32/ui_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win32::RestrictLibrarySearchToSystemFolder();
    win32::Win32UiPort uiPort;
    const auto hidPort = device::MakeSystemHidPort();
    afx::SetUiPort(&uiPort);
    device::SetHidPort(hidPort.get());
    return afx::AfxWinMain();
}
