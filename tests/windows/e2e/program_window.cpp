/*
 * Finds, drives and captures the windows of a program that runs in another process, on behalf of
 * the end-to-end tests. The free functions search the visible dialogs, poll for conditions, copy
 * screen pixels into BMP files and start console programs with their output piped. The fixture
 * builds on them: StartProgram fills process_ and dialog_, and the methods that send to controls
 * or look for further windows depend on those two, so it has to come first. Nothing here is
 * notified by the program, so its progress is seen by polling through WaitUntil. TearDown closes
 * the handles and ends a process that is still running.
 */
#include "program_window.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <dlgs.h>

#include "../../../res/resource.h"
#include "app/trend_dialog_template.h"
#include "panel/control_ids.h"

namespace e2e {

namespace {

// A length of -1 makes both calls count the terminating null: "abc" measures 4, 4 units are
// converted, and the final resize to 3 drops the null from the string.
std::wstring Widen(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// The first visible dialog for which `matches` holds, or null.
HWND FindDialog(const std::function<bool(HWND)>& matches) {
    // EnumWindows takes a plain function pointer, so the lambda cannot capture; the predicate and
    // the result travel through the LPARAM instead. The struct may live on the stack because
    // EnumWindows returns only after its last callback.
    struct Search {
        const std::function<bool(HWND)>& matches;
        HWND found;
    } search{matches, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            // A longer class name is cut to 15 characters, which still cannot equal the six of
            // "#32770", the system's dialog class.
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (IsWindowVisible(window) && std::wstring(className) == L"#32770" &&
                s->matches(window)) {
                s->found = window;
                // Stopping early makes EnumWindows itself return FALSE, so the outcome is taken
                // from `found` and not from its return value.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Capture and SaveBitmap share this header, so the rows in memory have the layout the file
// announces. A positive height means bottom-up rows, and at 32 bits a pixel no row needs padding:
// 200 by 100 pixels take 80000 bytes.
BITMAPINFOHEADER BottomUpHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(width * height * 4);
    return header;
}

// `width` by `height` pixels of `source` from (x, y); empty when they could not be copied.
Screenshot Capture(HDC source, int x, int y, int width, int height) {
    BITMAPINFOHEADER header = BottomUpHeader(width, height);
    HDC memoryDc = CreateCompatibleDC(source);
    void* pixels = nullptr;
    // The pixel memory belongs to the bitmap, so it has to be copied into the Screenshot before
    // DeleteObject.
    HBITMAP bitmap = CreateDIBSection(source, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &pixels, nullptr, 0);
    Screenshot shot;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        if (BitBlt(memoryDc, 0, 0, width, height, source, x, y, SRCCOPY)) {
            // GDI may batch drawing calls; the flush makes sure the copy has reached the memory
            // before it is read directly.
            GdiFlush();
            const auto* first = static_cast<const RGBQUAD*>(pixels);
            shot = {width, height, std::vector<RGBQUAD>(first, first + width * height)};
            // Text drawing leaves the fourth byte 0, which viewers read as transparent.
            for (RGBQUAD& pixel : shot.pixels) {
                pixel.rgbReserved = 0xFF;
            }
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject(memoryDc, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memoryDc);
    return shot;
}

// Writes the pixels as a 32-bit bottom-up BMP.
bool SaveBitmap(const Screenshot& shot, const std::wstring& path) {
    // An empty shot is how Capture reports failure; returning here leaves no file behind and an
    // existing one untouched.
    if (shot.pixels.empty()) {
        return false;
    }
    const BITMAPINFOHEADER header = BottomUpHeader(shot.width, shot.height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers of 14 and 40 bytes, so they start at 54; a 200 by 100
    // picture makes a file of 80054 bytes.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&header, sizeof header, 1, out) == 1 &&
                         std::fwrite(shot.pixels.data(), header.biSizeImage, 1, out) == 1;
    // The close stands first so that it also runs after a failed write. Its result counts because
    // buffered bytes may not reach the disk until then.
    return std::fclose(out) == 0 && written;
}

}  // namespace

// The conversion function is an export of Wine's kernel32, looked up at run time because Windows
// has none. Without it, or for a path that does not start with a slash, the text is only widened.
std::wstring HostPath(const char* path) {
    using ToDosName = WCHAR*(CDECL*)(LPCSTR);
    const FARPROC proc =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    if (path[0] != '/' || proc == nullptr) {
        return Widen(path);
    }
    WCHAR* dosName = reinterpret_cast<ToDosName>(reinterpret_cast<void*>(proc))(path);
    std::wstring result = dosName != nullptr ? dosName : Widen(path);
    // Wine allocates the name on the process heap and leaves freeing it to the caller; HeapFree
    // accepts the null of a failed conversion.
    HeapFree(GetProcessHeap(), 0, dosName);
    return result;
}

// compare stops at the end of a shorter text, which then differs from the prefix, so no length
// check is needed.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The condition is tested before the clock, so it runs at least once and still counts if it came
// true during the last sleep. It runs repeatedly, which lets callers assign the window they look
// for inside it.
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

// The caption has to match in full, and at most 31 characters of it are read, so a longer
// `caption` would not be found.
HWND FindDialogOf(DWORD processId, const wchar_t* caption) {
    return FindDialog([&](HWND window) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[32] = {};
        GetWindowTextW(window, text, 32);
        return owner == processId && std::wstring(text) == caption;
    });
}

HWND FindDialogOwnedBy(HWND owner) {
    return FindDialog([&](HWND window) { return GetWindow(window, GW_OWNER) == owner; });
}

std::wstring RecordingStatus(HWND trend) {
    wchar_t text[256] = {};
    GetDlgItemTextW(trend, IDC_TREND_RECORD_STATUS, text, 256);
    return text;
}

// Counts newline bytes, so "a\nb" gives 1: a last line without its end is left out. A file that
// does not exist yet gives 0, which lets a test poll for it.
std::size_t CountLines(const std::wstring& path) {
    std::size_t lines = 0;
    if (FILE* in = _wfopen(path.c_str(), L"rb")) {
        for (int c; (c = std::fgetc(in)) != EOF;) {
            lines += c == '\n' ? 1 : 0;
        }
        std::fclose(in);
    }
    return lines;
}

bool SaveWindowBitmap(HWND window, const std::wstring& path) {
    RECT frame{};
    GetWindowRect(window, &frame);
    HDC windowDc = GetWindowDC(window);
    // A window DC has its origin at the frame's top left corner, so the copy starts at (0, 0) and
    // the screen rectangle supplies just the size.
    const Screenshot shot =
        Capture(windowDc, 0, 0, frame.right - frame.left, frame.bottom - frame.top);
    ReleaseDC(window, windowDc);
    return SaveBitmap(shot, path);
}

bool SaveScreenOfWindows(HWND first, HWND second, const std::wstring& path) {
    RECT a{};
    RECT b{};
    GetWindowRect(first, &a);
    GetWindowRect(second, &b);
    RECT both{};
    // The union is the smallest rectangle around both windows, with whatever lies between them:
    // spans 0 to 300 and 320 to 500 give 0 to 500.
    UnionRect(&both, &a, &b);
    HDC screenDc = GetDC(nullptr);
    const Screenshot shot =
        Capture(screenDc, both.left, both.top, both.right - both.left, both.bottom - both.top);
    ReleaseDC(nullptr, screenDc);
    return SaveBitmap(shot, path);
}

Screenshot CaptureClientArea(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    HDC clientDc = GetDC(window);
    Screenshot shot = Capture(clientDc, 0, 0, client.right, client.bottom);
    ReleaseDC(window, clientDc);
    return shot;
}

std::optional<ProgramWithOutput> StartWithOutputPipe(const char* program,
                                                     const std::wstring& arguments,
                                                     DWORD pipeBytes) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, pipeBytes)) {
        return std::nullopt;
    }
    // Both ends were created inheritable, but the program is to get the writing end alone; a copy
    // of the reading end in its hands would keep the pipe open after the caller closed its own.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
    // line, so it gets a modifiable string.
    std::wstring commandLine = L"\"" + HostPath(program) + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    ProgramWithOutput started;
    const BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &started.process);
    // Only the program holds the writing end now, so the pipe ends when the program does.
    CloseHandle(writeEnd);
    if (!created) {
        CloseHandle(readEnd);
        return std::nullopt;
    }
    started.output = readEnd;
    return started;
}

// A failed ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void ProgramWindowTest::StartProgram(const char* program) {
    std::wstring commandLine = L"\"" + HostPath(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process_))
        << "cannot start " << program << ", error " << GetLastError();
    ASSERT_TRUE(WaitUntil([&] {
        return (dialog_ = FindDialogOf(process_.dwProcessId, L"Porvik")) != nullptr;
    })) << "no dialog \"Porvik\" of "
        << program << " appeared";
}

// Runs after a failed SetUp too; a null process handle then means that nothing was started.
void ProgramWindowTest::TearDown() {
    if (process_.hProcess == nullptr) {
        return;
    }
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        // TerminateProcess merely begins the ending, so this waits for it before the handles are
        // closed.
        WaitForSingleObject(process_.hProcess, kMessageTimeoutMs);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// A timeout records a non-fatal failure and returns 0, which callers then read as an unchecked box
// or an empty text.
LRESULT ProgramWindowTest::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                             &result)) {
        ADD_FAILURE() << "the program did not answer message 0x" << std::hex << message;
    }
    return static_cast<LRESULT>(result);
}

HWND ProgramWindowTest::OpenTrendWindow() const {
    // Posted, so the call does not wait for the handler. On a timeout the last search has left
    // `trend` null, which is why the result of WaitUntil is not needed.
    PostMessageW(dialog_, WM_SYSCOMMAND, IDM_ADCTREND, 0);
    HWND trend = nullptr;
    WaitUntil(
        [&] { return (trend = FindDialogOf(process_.dwProcessId, L"ADCトレンド")) != nullptr; });
    return trend;
}

HWND ProgramWindowTest::AskToRecordInto(HWND trend, const std::wstring& file) const {
    // Posted: the button's handler runs the modal save dialog.
    PostMessageW(GetDlgItem(trend, IDC_TREND_RECORD_START), BM_CLICK, 0, 0);
    HWND saveDialog = nullptr;
    if (!WaitUntil([&] { return (saveDialog = FindDialogOwnedBy(trend)) != nullptr; })) {
        return nullptr;
    }
    // The file name field is a combo box in some forms of the dialog and a plain edit control in
    // others.
    HWND name = GetDlgItem(saveDialog, cmb13);
    Send(name != nullptr ? name : GetDlgItem(saveDialog, edt1), WM_SETTEXT, 0,
         reinterpret_cast<LPARAM>(file.c_str()));
    // Accepting an existing file opens a modal question, and a sent message would wait behind it
    // until its time limit.
    PostMessageW(saveDialog, WM_COMMAND, IDOK, 0);
    return saveDialog;
}

std::wstring ProgramWindowTest::Text(int id) const {
    HWND control = Control(id);
    // The text can change between the two messages. If it grew, the buffer cuts it; if it shrank,
    // the smaller copied count applies. For "ok" the length is 2 and the buffer 3, with room for
    // the null.
    const auto length = static_cast<std::size_t>(Send(control, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<std::size_t>(
        Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

// "a\r\nb" gives two lines, and a trailing line end would give an empty last one. An empty log
// gives no lines instead of a single empty one.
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
    // Waits for exactly two lines; the ASSERT returns otherwise, which guards the indexing below.
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }))
        << "log: \"" << Text(IDC_LOG) << "\"";
    const auto lines = LogLines();
    EXPECT_TRUE(StartsWith(lines[0], L"ver ")) << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], L"b l:")) << lines[1];
}

// The exit code means something only after the process has ended, hence the wait first. Starting
// it at 1 keeps a failed query from passing as success. The handles stay open for TearDown.
void ProgramWindowTest::CloseWithEndButtonAndExpectCleanExit() {
    Click(IDCANCEL);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, kMessageTimeoutMs), WAIT_OBJECT_0)
        << "the program still runs after \"終了\"";
    DWORD exitCode = 1;
    GetExitCodeProcess(process_.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace e2e
