#pragma once

// Porvik.exe's main dialog run in a benchmark's own process, on the real window system and HID
// devices, beside a plugged board (scripts/with-board.sh).

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "app/porvik_dlg.h"
#include "panel/control_ids.h"

namespace connected_dialog {

inline constexpr DWORD kSettleMs = 1000;
inline constexpr DWORD kConnectTimeoutMs = 30000;

// The dialog of the thread; it has other windows too (the interface notices', the IME's).
inline HWND DialogOfThread(DWORD threadId) {
    HWND found = nullptr;
    for (DWORD waited = 0; found == nullptr && waited < kConnectTimeoutMs; waited += 50) {
        Sleep(50);
        EnumThreadWindows(
            threadId,
            [](HWND window, LPARAM context) -> BOOL {
                wchar_t className[16] = {};
                GetClassNameW(window, className, 16);
                if (std::wstring(className) != L"#32770") {
                    return TRUE;
                }
                *reinterpret_cast<HWND*>(context) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
    }
    return found;
}

inline bool WaitForConnection(HWND dialog) {
    for (DWORD waited = 0; waited < kConnectTimeoutMs; waited += 50) {
        wchar_t status[64] = {};
        GetDlgItemTextW(dialog, IDC_STATUS, status, 64);
        if (std::wstring(status) == L"VID:0x04D8 / PID:0x003F") {
            return true;
        }
        Sleep(50);
    }
    return false;
}

// Runs the main dialog on this thread while `measure` runs on another with the dialog's window
// once it is connected; the dialog is closed when `measure` returns.
inline bool RunConnectedDialog(const std::function<void(HWND)>& measure) {
    const DWORD uiThread = GetCurrentThreadId();
    bool connected = false;
    std::thread bench([&] {
        const HWND dialog = DialogOfThread(uiThread);
        if (dialog == nullptr) {
            std::fprintf(stderr, "the dialog did not open\n");
            ExitProcess(1);
        }
        connected = WaitForConnection(dialog);
        if (connected) {
            Sleep(kSettleMs);  // past the greeting and its replies
            measure(dialog);
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    CPorvikDlg dialog;
    dialog.DoModal();
    bench.join();
    return connected;
}

}  // namespace connected_dialog
