// What a shell around porvik-cli.exe sees of the console and the session, for
// tests/cli/cli_boards_test.sh under Wine:
//   console_session_probe codepage CP PROGRAM [ARGS...]
//     sets this console's output code page to CP, runs PROGRAM in this console, and prints
//     "exit=N;codepage=M": PROGRAM's exit code and the code page after it (without blanks, which
//     Wine's console on a terminal draws as cursor moves). Under Wine a program has a console
//     only on a terminal: run it under script(1).
//   console_session_probe end-session
//     ends the session for porvik-cli.exe's hidden window as a log-off does, and returns once
//     WM_ENDSESSION has returned, when the system may end the process, or once the program has
//     ended by itself while it handled the message (its command ended first); prints "ended".
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kMessageTimeoutMs = 10000;

std::wstring Quoted(const std::wstring& word) {
    return L"\"" + word + L"\"";
}

int RunWithCodePage(UINT codePage, int argc, wchar_t** argv) {
    if (!SetConsoleOutputCP(codePage)) {
        std::printf("no console to set\n");
        return 1;
    }
    std::wstring commandLine = Quoted(argv[0]);
    for (int i = 1; i < argc; ++i) {
        commandLine += L" " + Quoted(argv[i]);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("could not start %ls\n", argv[0]);
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("exit=%lu;codepage=%u\n", exitCode, GetConsoleOutputCP());
    return 0;
}

int EndSession() {
    // The program makes its window on a thread of its own as it starts.
    HWND window = nullptr;
    for (int tries = 0; tries < 100 && window == nullptr; ++tries) {
        window = FindWindowW(L"PorvikCliSession", nullptr);
        Sleep(window == nullptr ? 100 : 0);
    }
    if (window == nullptr) {
        std::printf("no porvik-cli window\n");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        std::printf("cannot watch porvik-cli's process\n");
        return 1;
    }
    DWORD_PTR agreed = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                             kMessageTimeoutMs, &agreed) ||
        agreed != TRUE) {
        std::printf("WM_QUERYENDSESSION was not agreed\n");
        CloseHandle(process);
        return 1;
    }
    DWORD_PTR ignored = 0;
    const bool returned = SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                              SMTO_NORMAL, kMessageTimeoutMs, &ignored) != 0;
    // The handler waits for the command to end, and the program may then end before the handler's
    // reply reaches us: the system would have ended it next anyway.
    const bool endedByItself = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    if (!returned && !endedByItself) {
        std::printf("WM_ENDSESSION did not return\n");
        return 1;
    }
    std::printf("ended\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"codepage" && argc > 3) {
        return RunWithCodePage(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)), argc - 3,
                               argv + 3);
    }
    if (mode == L"end-session" && argc == 2) {
        return EndSession();
    }
    std::printf("usage: console_session_probe codepage CP PROGRAM [ARGS...] | end-session\n");
    return 2;
}
