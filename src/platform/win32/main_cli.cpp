// porvik-cli.exe: the command-line program on the real HID devices, a console program.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/cli_program.h"
#include "cli/inbox.h"
#include "cli/stdio_console.h"
#include "device/hid_port.h"
#include "device/system_hid_port.h"
#include "platform/win32/system_library.h"
#include "text/utf8.h"

namespace {

// How long a console that closes, or a session that ends, lets the program end a stream before
// the system ends it.
constexpr DWORD kCloseGrace = 4000;
// The class of the hidden window that hears of the session's end.
constexpr wchar_t kSessionWindowClass[] = L"PorvikCliSession";

// Never destroyed: the system calls the handler on a thread of its own until the process ends.
cli::Inbox& g_inbox = *new cli::Inbox;
HANDLE g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Ends the command as its end does (a stream sends "T" first) and waits until it has ended, at
// most the grace the system gives.
void EndCommandBeforeTheProcessEnds() {
    g_inbox.Interrupt();
    WaitForSingleObject(g_finished, kCloseGrace);
}

// Ctrl+C and Ctrl+Break end a command as its end does. When the console closes the system ends
// the process once this returns: it waits until the command has ended.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        g_inbox.Interrupt();
    } else {
        EndCommandBeforeTheProcessEnds();
    }
    return TRUE;
}

// A console program that loads user32 (this one does, and SetupAPI would) hears of a sign-out or
// a shutdown only as a top-level window's WM_ENDSESSION: the console handler gets no
// CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT then. The system ends the process once it returns.
LRESULT CALLBACK OnSessionWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                EndCommandBeforeTheProcessEnds();
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI RunSessionWindow(void*) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OnSessionWindowMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSessionWindowClass;
    // Top level and never shown: a message-only window is not told of the session's end.
    if (RegisterClassW(&windowClass) == 0 ||
        CreateWindowExW(0, kSessionWindowClass, L"porvik-cli", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                        nullptr, windowClass.hInstance, nullptr) == nullptr) {
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    win32::RestrictLibrarySearchToSystemFolder();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    if (HANDLE thread = CreateThread(nullptr, 0, RunSessionWindow, nullptr, 0, nullptr)) {
        CloseHandle(thread);
    }
    // Records are UTF-8, in a console as in a pipe. The console's code page is the calling
    // cmd.exe's too: it is given back on every way out, Ctrl+C and errors included, since they
    // all return here (0: there is no console).
    const UINT callersCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);

    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(text::ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    const auto port = device::MakeSystemHidPort();
    device::SetHidPort(port.get());
    cli::StdioConsole console;
    const int exitCode = cli::RunCli(words, console, g_inbox);
    // Before a handler that waits for the end lets the system end the process.
    if (callersCodePage != 0) {
        SetConsoleOutputCP(callersCodePage);
    }
    SetEvent(g_finished);
    return exitCode;
}
