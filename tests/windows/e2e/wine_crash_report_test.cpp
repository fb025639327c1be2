// A Wine process that faults during the test runs ends at once, and winedbg's report on its
// output names it: on the tests' virtual display the prefix keeps winedbg's crash dialog, which
// nobody would click, closed. Needs DISPLAY and WINEPREFIX from scripts/test.sh.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "program_window.h"

namespace {

constexpr DWORD kEndLimitMs = 30000;
// Room for the whole report, so that winedbg never waits for the test to read.
constexpr DWORD kPipeBytes = 1 << 20;

TEST(WineCrashReport, AFaultingProcessEndsAtOnceAndTheReportNamesIt) {
    const auto started = e2e::StartWithOutputPipe(FAULTING_PROGRAM, L"", kPipeBytes);
    ASSERT_TRUE(started) << "error " << GetLastError();
    const PROCESS_INFORMATION& process = started->process;
    const HANDLE readEnd = started->output;

    const DWORD waited = WaitForSingleObject(process.hProcess, kEndLimitMs);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // The report is written before winedbg ends the process; winedbg may still hold the pipe.
    std::string output;
    DWORD available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!ReadFile(readEnd, chunk.data(), available, &read, nullptr)) {
            break;
        }
        output.append(chunk, 0, read);
    }
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the faulting process still ran after " << kEndLimitMs
                                     << " ms: a crash dialog waits for a click";
    EXPECT_NE(exitCode, 0u);
    EXPECT_NE(output.find("page fault on read access to 0x0000000000000008"), std::string::npos)
        << output;
    // winedbg's list of threads marks the process it debugs with "(D)".
    EXPECT_NE(output.find("(D) "), std::string::npos) << output;
    EXPECT_NE(output.find("faulting_program.exe"), std::string::npos) << output;
}

}  // namespace
