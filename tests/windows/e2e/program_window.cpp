#include "program_window.h"

#include <algorithm>
#include <thread>

#include "panel/control_ids.h"

namespace e2e {

namespace {

std::wstring Widen(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

HWND FindMainDialogOf(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t className[16] = {};
            wchar_t caption[16] = {};
            GetClassNameW(window, className, 16);
            GetWindowTextW(window, caption, 16);
            if (owner == s->processId && IsWindowVisible(window) &&
                std::wstring(className) == L"#32770" && std::wstring(caption) == L"Porvik") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::wstring HostPath(const char* path) {
    using ToDosName = WCHAR*(CDECL*)(LPCSTR);
    const FARPROC proc =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    if (path[0] != '/' || proc == nullptr) {
        return Widen(path);
    }
    WCHAR* dosName = reinterpret_cast<ToDosName>(reinterpret_cast<void*>(proc))(path);
    std::wstring result = dosName != nullptr ? dosName : Widen(path);
    HeapFree(GetProcessHeap(), 0, dosName);
    return result;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool WaitUntil(const std::function<bool()>& condition, Clock::duration deadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ProgramWindowTest::StartProgram(const char* program) {
    std::wstring commandLine = L"\"" + HostPath(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process_))
        << "cannot start " << program << ", error " << GetLastError();
    ASSERT_TRUE(WaitUntil([&] {
        return (dialog_ = FindMainDialogOf(process_.dwProcessId)) != nullptr;
    })) << "no dialog \"Porvik\" of "
        << program << " appeared";
}

void ProgramWindowTest::TearDown() {
    if (process_.hProcess == nullptr) {
        return;
    }
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, kMessageTimeoutMs);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

LRESULT ProgramWindowTest::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                             &result)) {
        ADD_FAILURE() << "the program did not answer message 0x" << std::hex << message;
    }
    return static_cast<LRESULT>(result);
}

std::wstring ProgramWindowTest::Text(int id) const {
    HWND control = Control(id);
    const auto length = static_cast<std::size_t>(Send(control, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<std::size_t>(
        Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

std::vector<std::wstring> ProgramWindowTest::LogLines() const {
    const std::wstring log = Text(IDC_LOG);
    std::vector<std::wstring> lines;
    if (log.empty()) {
        return lines;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = log.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    lines.push_back(log.substr(start));
    return lines;
}

std::wstring ProgramWindowTest::LastLogLine() const {
    const auto lines = LogLines();
    return lines.empty() ? std::wstring() : lines.back();
}

void ProgramWindowTest::WaitForGreeting() const {
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kConnectedStatus; }))
        << "status line: \"" << Text(IDC_STATUS) << "\"";
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }))
        << "log: \"" << Text(IDC_LOG) << "\"";
    const auto lines = LogLines();
    EXPECT_TRUE(StartsWith(lines[0], L"ver ")) << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], L"b l:")) << lines[1];
}

void ProgramWindowTest::CloseWithEndButtonAndExpectCleanExit() {
    Click(IDCANCEL);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, kMessageTimeoutMs), WAIT_OBJECT_0)
        << "the program still runs after \"終了\"";
    DWORD exitCode = 1;
    GetExitCodeProcess(process_.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace e2e
