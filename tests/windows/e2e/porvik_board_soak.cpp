// Soaks of Porvik.exe on a virtual board that Wine's own HID stack serves: plug and unplug cycles
// while it runs, each greeted once, with the status line after every step and the program's
// handle count and private memory first, halfway and last, which must not grow over the second
// half; unplugs at every moment of the program's connecting; then starts and closes while the
// board streams every millisecond without end. Runs under scripts/with-board.sh.
// PORVIK_FULL_SOAKS=1 runs the full sizes (200 cycles, 50 starts); otherwise fewer, to keep the
// test run short.
#include <gtest/gtest.h>

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board_server_link.h"
#include "panel/control_ids.h"
#include "board_program_test.h"
#include "protocol/commands.h"

namespace {

using board_test::Board;
using e2e::Clock;
using e2e::Milliseconds;
using e2e::StartsWith;
using e2e::WaitUntil;

constexpr wchar_t kNoConnection[] = L"Non Connections";
constexpr auto kCleanExit = std::chrono::seconds(1);

bool FullSoaks() {
    const char* full = std::getenv("PORVIK_FULL_SOAKS");
    return full != nullptr && std::string(full) == "1";
}

struct ProcessFigures {
    DWORD handles = 0;
    ULONG threads = 0;
    SIZE_T privateBytes = 0;
    std::map<std::wstring, DWORD> handlesByType;  // at one look once settled
};

class PorvikBoardSoak : public e2e::BoardProgramTest {
  protected:
    // From the system's lists, which Wine answers for other processes too: the program's open
    // handles (the process list's handle count is the size of Wine's handle table, which only
    // grows) and its private (page-file-backed) memory.
    ProcessFigures Figures() const {
        ProcessFigures figures;
        figures.handles = static_cast<DWORD>(ProgramHandles().size());
        const std::vector<std::uint8_t> processes = SystemList(SystemProcessInformation);
        for (std::size_t offset = 0; !processes.empty();) {
            const auto* entry =
                reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(&processes[offset]);
            if (reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId) == process_.dwProcessId) {
                figures.privateBytes = entry->VirtualMemoryCounters.PagefileUsage;
                figures.threads = entry->NumberOfThreads;
                break;
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            offset += entry->NextEntryOffset;
        }
        return figures;
    }

    // The least of the program's figures taken 100 ms apart over 6 s: a search under way on the
    // program's timer holds handles for a moment, and a worker thread of Wine's own pool, with
    // its handles, stays up to 5 s after its last work; a leak's would outlast both.
    ProcessFigures SettledFigures() const {
        ProcessFigures least = Figures();
        for (int sample = 1; sample < 60; ++sample) {
            Sleep(100);
            const ProcessFigures figures = Figures();
            least.handles = std::min(least.handles, figures.handles);
            least.threads = std::min(least.threads, figures.threads);
            least.privateBytes = std::min(least.privateBytes, figures.privateBytes);
        }
        least.handlesByType = HandlesByType();
        return least;
    }

    // The program's open handles, from the system's list of every process's.
    std::vector<HANDLE> ProgramHandles() const {
        std::vector<HANDLE> owned;
        const std::vector<std::uint8_t> handles = SystemList(SystemHandleInformation);
        const auto* handleList = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(handles.data());
        for (ULONG i = 0; !handles.empty() && i < handleList->Count; ++i) {
            if (handleList->Handle[i].OwnerPid == process_.dwProcessId) {
                owned.push_back(reinterpret_cast<HANDLE>(
                    static_cast<ULONG_PTR>(handleList->Handle[i].HandleValue)));
            }
        }
        return owned;
    }

    // The program's handles by the kind of object each names ("Event", "Key", "File", ...): a
    // copy of each is made in this process and asked for its type.
    std::map<std::wstring, DWORD> HandlesByType() const {
        std::map<std::wstring, DWORD> byType;
        for (const HANDLE handle : ProgramHandles()) {
            HANDLE copy = nullptr;
            if (!DuplicateHandle(process_.hProcess, handle, GetCurrentProcess(), &copy, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS)) {
                ++byType[L"(not copied)"];
                continue;
            }
            alignas(PUBLIC_OBJECT_TYPE_INFORMATION) std::uint8_t type[1024];
            ULONG length = 0;
            const NTSTATUS status =
                NtQueryObject(copy, ObjectTypeInformation, type, sizeof type, &length);
            CloseHandle(copy);
            const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(type);
            ++byType[status == 0 ? std::wstring(info->TypeName.Buffer,
                                                info->TypeName.Length / sizeof(wchar_t))
                                 : L"(no type)"];
        }
        return byType;
    }

    static std::vector<std::uint8_t> SystemList(SYSTEM_INFORMATION_CLASS kind) {
        std::vector<std::uint8_t> list(1 << 16);
        for (;;) {
            ULONG needed = 0;
            const NTSTATUS status = NtQuerySystemInformation(
                kind, list.data(), static_cast<ULONG>(list.size()), &needed);
            if (status == 0) {
                return list;
            }
            if (list.size() >= (1u << 26)) {
                ADD_FAILURE() << "no system list " << kind << ", status " << std::hex << status;
                return {};
            }
            list.resize(list.size() * 2);
        }
    }

    // Waits for the status line to read `status`, and prints it with the time it took.
    bool StatusAfterStep(const char* step, int cycle, const wchar_t* status,
                         Clock::time_point start) {
        const bool reached = WaitUntil([&] { return Text(IDC_STATUS) == status; });
        std::printf("cycle %3d %-6s -> \"%ls\" after %.0f ms\n", cycle, step,
                    Text(IDC_STATUS).c_str(), Milliseconds(Clock::now() - start));
        return reached;
    }

    // Prints the program's handles (by kind too) and private memory first, halfway and last,
    // and expects neither to grow over the second half. The first few cycles add a couple of
    // handles and about a mebibyte, which then stay. Past them, a look may find some handles more
    // than another (a connection found gone stays open until the next open; on a loaded machine
    // up to nine more, as Wine's own threads come and go), and the heap moves by some tens of
    // KiB, a little more as the prefix keeps a record of every board ever plugged, which each
    // search walks. A handle kept per cycle adds 20 over the second half even of the short soak,
    // and memory kept per cycle adds to each of those 20 cycles.
    static void ReportGrowth(const ProcessFigures& first, const ProcessFigures& halfway,
                             const ProcessFigures& last, int cycles) {
        constexpr DWORD kHandleJitter = 12;
        const SIZE_T memoryJitter = (256 + static_cast<SIZE_T>(cycles / 2)) * 1024;
        std::printf("  handles:         %6lu first, %6lu halfway, %6lu last\n", first.handles,
                    halfway.handles, last.handles);
        std::map<std::wstring, DWORD> types = first.handlesByType;
        types.insert(halfway.handlesByType.begin(), halfway.handlesByType.end());
        types.insert(last.handlesByType.begin(), last.handlesByType.end());
        for (const auto& entry : types) {
            const std::wstring& type = entry.first;
            const auto count = [&type](const ProcessFigures& figures) {
                const auto found = figures.handlesByType.find(type);
                return found == figures.handlesByType.end() ? 0ul : found->second;
            };
            std::printf("    %-14ls %6lu first, %6lu halfway, %6lu last\n", type.c_str(),
                        count(first), count(halfway), count(last));
        }
        std::printf("  threads:         %6lu first, %6lu halfway, %6lu last\n", first.threads,
                    halfway.threads, last.threads);
        std::printf("  private memory:  %6zu KiB first, %6zu KiB halfway, %6zu KiB last\n",
                    first.privateBytes / 1024, halfway.privateBytes / 1024,
                    last.privateBytes / 1024);
        EXPECT_GT(first.handles, 0u);
        EXPECT_GT(first.privateBytes, 0u);
        EXPECT_LE(last.handles, halfway.handles + kHandleJitter) << "handles grew";
        EXPECT_LE(last.privateBytes, halfway.privateBytes + memoryJitter) << "memory grew";
    }

    // The board has received exactly "v" then "i" since the last look, and then the marker
    // sent now: one greeting.
    bool GreetedOnce() { return OutputsThroughAMarker() == e2e::GreetingThenMarker(); }
};

TEST_F(PorvikBoardSoak, PlugCyclesWhileItRunsAreEachGreetedOnceAndNothingGrows) {
    const int cycles = FullSoaks() ? 200 : 40;
    NewOutputs();
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    ASSERT_TRUE(GreetedOnce());
    const ProcessFigures first = SettledFigures();

    ProcessFigures halfway;
    int greetedOnce = 0;
    int cyclesDone = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        auto start = Clock::now();
        ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        ASSERT_TRUE(StatusAfterStep("unplug", cycle, kNoConnection, start));
        start = Clock::now();
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
        ASSERT_TRUE(StatusAfterStep("plug", cycle, e2e::kConnectedStatus, start));
        const bool once = GreetedOnce();
        EXPECT_TRUE(once);
        greetedOnce += once ? 1 : 0;
        ++cyclesDone;
        if (cycle == cycles / 2) {
            ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"b l:"); }));
            halfway = SettledFigures();
        }
    }
    // Where the first figures were taken: connected, greeted, the greeting's replies shown.
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"b l:"); }));
    const ProcessFigures last = SettledFigures();

    std::printf("plug and unplug soak, Porvik.exe on the virtual board under Wine\n");
    std::printf("  cycles done:     %6d of %d\n", cyclesDone, cycles);
    std::printf("  greeted once:    %6d\n", greetedOnce);
    ReportGrowth(first, halfway, last, cycles);
    EXPECT_EQ(greetedOnce, cycles);
    CloseWithEndButtonAndExpectCleanExit();
}

// The board leaves again at a later moment of each cycle after it is plugged, from at once to
// well after the program has greeted it, spread evenly over each half of the cycles: before the
// program's search, between its two opens, during its greeting, or once connected. The second
// half, over which growth is looked for, thus meets every moment too. Each unplug ends in
// "Non Connections", and the board, plugged for good at the end, is greeted once; the program's
// handles and memory do not grow.
TEST_F(PorvikBoardSoak, UnplugsWhileItConnectsEndUnconnectedAndTheLastPlugIsGreetedOnce) {
    const int cycles = FullSoaks() ? 200 : 40;
    constexpr DWORD kLatestUnplugMs = 150;
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    const ProcessFigures first = SettledFigures();

    ProcessFigures halfway;
    int unconnected = 0;
    DWORD earliestUnplugMs = kLatestUnplugMs;
    DWORD latestUnplugMs = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        const bool reached = WaitUntil([&] { return Text(IDC_STATUS) == kNoConnection; });
        EXPECT_TRUE(reached) << "status line: \"" << Text(IDC_STATUS) << "\"";
        unconnected += reached ? 1 : 0;
        if (cycle == cycles / 2) {
            halfway = SettledFigures();
        }
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
        const int half = cycles / 2;
        const DWORD unplugMs =
            static_cast<DWORD>((cycle - 1) % half) * kLatestUnplugMs / (half - 1);
        earliestUnplugMs = std::min(earliestUnplugMs, unplugMs);
        latestUnplugMs = std::max(latestUnplugMs, unplugMs);
        Sleep(unplugMs);
    }
    ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kNoConnection; }));
    // Taken as halfway's were: unplugged, after the unplug's "Non Connections".
    const ProcessFigures last = SettledFigures();
    NewOutputs();  // what the cycles' greetings got through before each board left
    ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == e2e::kConnectedStatus; }))
        << "status line: \"" << Text(IDC_STATUS) << "\"";
    const bool greetedOnce = GreetedOnce();

    std::printf("unplugs while the program connects, Porvik.exe on the virtual board under Wine\n");
    std::printf("  cycles:          %6d (unplugged %lu to %lu ms after the plug)\n", cycles,
                earliestUnplugMs, latestUnplugMs);
    std::printf("  unconnected:     %6d after the unplug\n", unconnected);
    std::printf("  last plug:       %s\n", greetedOnce ? "greeted once" : "not greeted once");
    // A handle kept for each board that left while the program connected would show here.
    ReportGrowth(first, halfway, last, cycles);
    EXPECT_EQ(unconnected, cycles);
    EXPECT_TRUE(greetedOnce);
    CloseWithEndButtonAndExpectCleanExit();
}

TEST_F(PorvikBoardSoak, StartsAndClosesWhileTheBoardStreamsEveryMillisecond) {
    const int starts = FullSoaks() ? 50 : 10;
    ASSERT_NO_FATAL_FAILURE(Board("stream-period 1 1"));
    ASSERT_NO_FATAL_FAILURE(Board("habits 1 stream-forever"));
    int cleanExits = 0;
    int slowExits = 0;
    double slowest = 0;
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
        ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }))
            << "status \"" << Text(IDC_STATUS) << "\", log \"" << Text(IDC_LOG) << "\"";
        const auto closing = Clock::now();
        Click(IDCANCEL);
        ASSERT_EQ(WaitForSingleObject(process_.hProcess, e2e::kMessageTimeoutMs), WAIT_OBJECT_0)
            << "the program still runs after \"終了\"";
        const Clock::duration took = Clock::now() - closing;
        DWORD exitCode = 1;
        GetExitCodeProcess(process_.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
        cleanExits += exitCode == 0 ? 1 : 0;
        slowExits += took > kCleanExit ? 1 : 0;
        slowest = std::max(slowest, Milliseconds(took));
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        process_ = {};
    }
    std::printf("start and close soak, the board streaming every 1 ms without end\n");
    std::printf("  starts:          %6d\n", starts);
    std::printf("  exit code 0:     %6d\n", cleanExits);
    std::printf("  over 1 s:        %6d (slowest %.0f ms)\n", slowExits, slowest);
    EXPECT_EQ(cleanExits, starts);
}

}  // namespace
