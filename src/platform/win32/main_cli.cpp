// porvik-cli.exe: the command-line program on the real HID devices, a console program.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/cli_program.h"
#include "cli/inbox.h"
#include "cli/stdio_console.h"
#include "device/hid_port.h"
#include "platform/win32/hid_win32.h"
#include "platform/win32/system_library.h"
#include "trend/csv_line.h"

namespace {

// How long a console that closes lets the program end a stream before the system ends it.
constexpr DWORD kCloseGrace = 4000;

// Never destroyed: the system calls the handler on a thread of its own until the process ends.
cli::Inbox& g_inbox = *new cli::Inbox;
HANDLE g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Ctrl+C and Ctrl+Break end a command as its end does (a stream sends "T" first). When the
// console closes, or the user logs off, the system ends the process once this returns: it waits
// until the command has ended.
BOOL WINAPI OnConsoleControl(DWORD event) {
    g_inbox.Interrupt();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(g_finished, kCloseGrace);
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    win32::RestrictLibrarySearchToSystemFolder();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    // Records are UTF-8, in a console as in a pipe.
    SetConsoleOutputCP(CP_UTF8);

    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(trend::ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    win32::Win32HidPort port;
    device::SetHidPort(&port);
    cli::StdioConsole console;
    const int exitCode = cli::RunCli(words, console, g_inbox);
    SetEvent(g_finished);
    return exitCode;
}
