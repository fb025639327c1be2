// Porvik beside hidapi and a bare poll() and read() loop on the kernel's HID stack, on one uhid
// board and then on one USB board that usbhid drives (a HID gadget on dummy_hcd), as root in the
// VM of testbed/linux/run-vm.sh (with --counted-time, so that the figures count the work done
// rather than what else the host does meanwhile); for each board:
// - the board streams every 1 ms to each reader in turn, each reader in a process of its own
//   (the board's threads are in this one): reports received against reports sent, and the
//   reader's CPU time per 1,000 reports;
// - round trips, "v" written and its reply read, 1,000 for each: median and 99th percentile.
// Prints its figures, and for each board one line a figure for a script to compare, starting
// with the board's kind:
//   uhid cpu-ms-per-1000-reports ours=X hidapi=Y floor=Z
//   uhid round-trip-us-median ours=X hidapi=Y floor=Z
//   uhid round-trip-us-p99 ours=X hidapi=Y floor=Z
//   uhid ui-ms-per-1000-reports ours=X
//   usb cpu-ms-per-1000-reports ... (and the three others)
// BENCH_STREAM_SECONDS (3) and BENCH_ROUND_TRIPS (1000) change the stream's length and the
// number of round trips.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "latency_figures.h"
#include "peer_readers_linux.h"
#include "porvik_readers_linux.h"
#include "stream_session_linux.h"
#include "uhid_board.h"
#include "usb_board.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kStreamMode[] = "--stream";
constexpr char kRoundTripMode[] = "--round-trips";
constexpr auto kStreamPeriod = 1ms;
constexpr int kBoardPriority = 50;
constexpr auto kReadyTimeout = 120s;
constexpr auto kAnswerTimeout = 10s;
constexpr auto kSettleTimeout = 10s;
// A reader that read nothing for this long after the board stopped will read nothing more.
constexpr auto kDrainQuiet = 1s;
constexpr auto kRoundTripTimeout = 300s;

enum class Reader { Ours, Hidapi, Floor };
constexpr std::array kReaders{Reader::Ours, Reader::Hidapi, Reader::Floor};

const char* Name(Reader reader) {
    switch (reader) {
        case Reader::Ours:
            return "ours";
        case Reader::Hidapi:
            return "hidapi";
        case Reader::Floor:
            return "floor";
    }
    return "";
}

std::optional<Reader> ReaderNamed(const std::string& name) {
    for (const Reader reader : kReaders) {
        if (name == Name(reader)) {
            return reader;
        }
    }
    return std::nullopt;
}

int Setting(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// This program started again in a mode of its own, its standard input and output piped to us.
class Child {
  public:
    explicit Child(const std::vector<std::string>& arguments) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::execv("/proc/self/exe", argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ~Child() {
        if (m_in >= 0) {
            ::close(m_in);  // the end of its input ends a session
        }
        Wait();
        if (m_out >= 0) {
            ::close(m_out);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }

    void Send(const std::string& line) {
        const std::string whole = line + "\n";
        [[maybe_unused]] const ssize_t written = ::write(m_in, whole.data(), whole.size());
    }

    // The next line it writes, or nothing when it writes none within `timeout` or ends.
    std::optional<std::string> ReadLine(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (true) {
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd wait{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    std::optional<std::string> Ask(const std::string& command) {
        Send(command);
        return ReadLine(kAnswerTimeout);
    }

    // Its exit status once it has ended.
    int Wait() {
        if (m_pid > 0) {
            ::waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_status = -1;
    std::string m_buffer;
};

std::optional<std::uint64_t> AskCount(Child& child, const char* command) {
    const auto answer = child.Ask(command);
    if (!answer) {
        return std::nullopt;
    }
    return std::strtoull(answer->c_str(), nullptr, 10);
}

double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds that the VM's CPU has spent idle since it started, from /proc/stat.
double IdleSeconds() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0;
    stat >> cpu >> user >> nice >> system >> idle;
    return static_cast<double>(idle) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct StreamFigures {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    double streamSeconds = 0;
    double readerCpuMs = 0;
    double mainCpuMs = 0;
    double boardCpuMs = 0;   // this process's: the board's threads
    double idleSeconds = 0;  // the VM's CPU's over the stream
    std::string threads;     // the reader's threads, "ID:NAME=MS" each

    double SentPerSecond() const { return static_cast<double>(sent) / streamSeconds; }
    double PerThousand(double cpuMs) const {
        return received == 0 ? 0 : 1000.0 * cpuMs / static_cast<double>(received);
    }
};

// The board streams input replies by itself, as after "P", without a reader's command.
template <typename Board>
void SetStreaming(Board& board, bool streaming) {
    sim::HostileOptions habits;
    habits.streamsWithoutEnd = streaming;
    board.Model().SetHostile(habits);
}

// Waits until the board has sent nothing for a while: what its relay held has reached the
// kernel.
template <typename Board>
void WaitForBoardQuiet(const Board& board) {
    std::uint64_t last = board.InputsSent();
    while (true) {
        std::this_thread::sleep_for(50ms);
        const std::uint64_t now = board.InputsSent();
        if (now == last) {
            return;
        }
        last = now;
    }
}

template <typename Board>
std::optional<StreamFigures> MeasureStream(const char* self, Reader reader, const std::string& node,
                                           Board& board, std::chrono::seconds span) {
    const std::uint64_t sentBeforeReader = board.InputsSent();
    Child child({self, kStreamMode, Name(reader), node});
    if (!child.Started() || child.ReadLine(kReadyTimeout) != "ready") {
        std::fprintf(stderr, "%s: the reader did not start\n", Name(reader));
        return std::nullopt;
    }
    // Past what the reader's start brought (the program's greeting and its replies).
    const auto settleDeadline = Clock::now() + kSettleTimeout;
    while (true) {
        const auto count = AskCount(child, "count");
        if (!count) {
            return std::nullopt;
        }
        if (*count == board.InputsSent() - sentBeforeReader) {
            break;
        }
        if (Clock::now() > settleDeadline) {
            std::fprintf(stderr, "%s: the reader never caught up with the greeting's replies\n",
                         Name(reader));
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }

    const std::uint64_t sentAtGo = board.InputsSent();
    const auto receivedAtGo = AskCount(child, "go");
    if (!receivedAtGo) {
        return std::nullopt;
    }
    const auto streamStart = Clock::now();
    const double boardCpuAtStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double idleAtStart = IdleSeconds();
    SetStreaming(board, true);
    std::this_thread::sleep_for(span);
    SetStreaming(board, false);
    StreamFigures figures;
    figures.streamSeconds = std::chrono::duration<double>(Clock::now() - streamStart).count();
    figures.boardCpuMs = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - boardCpuAtStart) * 1e3;
    figures.idleSeconds = IdleSeconds() - idleAtStart;
    WaitForBoardQuiet(board);
    figures.sent = board.InputsSent() - sentAtGo;

    // What is still on its way to the reader arrives, unless the kernel dropped it.
    std::uint64_t received = 0;
    auto lastProgress = Clock::now();
    while (received < figures.sent && Clock::now() - lastProgress < kDrainQuiet) {
        const auto count = AskCount(child, "count");
        if (!count) {
            return std::nullopt;
        }
        if (*count - *receivedAtGo != received) {
            received = *count - *receivedAtGo;
            lastProgress = Clock::now();
        }
        std::this_thread::sleep_for(10ms);
    }

    const auto stop = child.Ask("stop");
    unsigned long long receivedAtStop = 0;
    double readerNs = 0;
    double mainNs = 0;
    int threadsAt = 0;
    if (!stop || std::sscanf(stop->c_str(), "%llu %lf %lf %n", &receivedAtStop, &readerNs, &mainNs,
                             &threadsAt) != 3) {
        return std::nullopt;
    }
    figures.threads = stop->substr(static_cast<std::size_t>(threadsAt));
    child.Send("quit");
    if (const int status = child.Wait(); !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: the reader ended with wait status %d\n", Name(reader), status);
        return std::nullopt;
    }
    figures.received = receivedAtStop - *receivedAtGo;
    figures.readerCpuMs = readerNs * 1e-6;
    figures.mainCpuMs = mainNs * 1e-6;
    return figures;
}

// The numbers of one line, or nothing when there are not `count` of them.
std::optional<std::vector<double>> Numbers(const std::optional<std::string>& line, int count) {
    std::vector<double> numbers;
    if (line) {
        std::istringstream in(*line);
        for (double value; in >> value;) {
            numbers.push_back(value);
        }
    }
    if (numbers.size() != static_cast<std::size_t>(count)) {
        return std::nullopt;
    }
    return numbers;
}

std::optional<SplitTimes> MeasureRoundTrips(const char* self, Reader reader,
                                            const std::string& node, int count) {
    Child child({self, kRoundTripMode, Name(reader), node, std::to_string(count)});
    if (child.Started()) {
        const auto whole = Numbers(child.ReadLine(kRoundTripTimeout), count);
        const auto toWrite = Numbers(child.ReadLine(kAnswerTimeout), count);
        if (whole && toWrite) {
            return SplitTimes{*whole, *toWrite};
        }
    }
    std::fprintf(stderr, "%s: the round trips failed\n", Name(reader));
    return std::nullopt;
}

// ---- the readers' processes ----

int RunStreamReader(int argc, char* argv[], Reader reader, const std::string& node) {
    if (reader == Reader::Ours) {
        return ours::RunProgramStream(argc, argv);
    }
    const auto peer =
        reader == Reader::Hidapi ? peers::StartHidapiReader(node) : peers::StartFloorReader(node);
    if (!peer) {
        std::fprintf(stderr, "%s: could not open %s\n", Name(reader), node.c_str());
        return 1;
    }
    StreamSession session([&] { return peer->Received(); });
    StreamSession::SayReady();
    while (session.HandleInput()) {
    }
    return 0;
}

int RunRoundTrips(Reader reader, const std::string& node, int count) {
    SplitTimes micros;
    switch (reader) {
        case Reader::Ours:
            micros = ours::LinkRoundTrips(node, count);
            break;
        case Reader::Hidapi:
            micros = peers::HidapiRoundTrips(node, count);
            break;
        case Reader::Floor:
            micros = peers::FloorRoundTrips(node, count);
            break;
    }
    if (micros.whole.empty()) {
        std::fprintf(stderr, "%s: a round trip on %s failed\n", Name(reader), node.c_str());
        return 1;
    }
    for (const auto* times : {&micros.whole, &micros.toMark}) {
        std::string line;
        for (const double value : *times) {
            line += std::to_string(value) + " ";
        }
        WriteLine(line);
    }
    return 0;
}

// ---- the benchmark ----

// Measures every reader on `board`, once plugged in, and prints the figures under `kind`.
template <typename Board>
bool MeasureBoard(const char* self, const char* kind, Board& board, std::chrono::seconds span,
                  int roundTrips) {
    board.Plug();
    const std::string node = board.WaitForNode(10s);
    if (node.empty()) {
        std::fprintf(stderr, "the %s board's hidraw node never appeared\n", kind);
        return false;
    }
    board.Model().SetStreamPeriod(kStreamPeriod);

    std::array<StreamFigures, kReaders.size()> streams;
    for (std::size_t i = 0; i < kReaders.size(); ++i) {
        const auto figures = MeasureStream(self, kReaders[i], node, board, span);
        if (!figures) {
            return false;
        }
        streams[i] = *figures;
    }
    std::array<LatencyFigures, kReaders.size()> trips;
    std::array<LatencyFigures, kReaders.size()> writes;
    for (std::size_t i = 0; i < kReaders.size(); ++i) {
        const auto micros = MeasureRoundTrips(self, kReaders[i], node, roundTrips);
        if (!micros) {
            return false;
        }
        trips[i] = Summarise(micros->whole);
        writes[i] = Summarise(micros->toMark);
    }
    std::printf(
        "the %s board streaming every %lld ms to one reader after the other, %lld s each:\n", kind,
        static_cast<long long>(kStreamPeriod.count()), static_cast<long long>(span.count()));
    std::printf("  %-7s %6s %8s %10s %8s %11s %10s %11s %7s\n", "reader", "sent", "received",
                "board rate", "CPU ms", "CPU ms/1000", "UI ms/1000", "board/1000", "VM idle");
    for (std::size_t i = 0; i < kReaders.size(); ++i) {
        const StreamFigures& f = streams[i];
        char ui[16] = "-";
        if (kReaders[i] == Reader::Ours) {
            std::snprintf(ui, sizeof ui, "%.2f", f.PerThousand(f.mainCpuMs));
        }
        std::printf("  %-7s %6llu %8llu %8.1f/s %8.1f %11.2f %10s %11.2f %6.1f%%\n",
                    Name(kReaders[i]), static_cast<unsigned long long>(f.sent),
                    static_cast<unsigned long long>(f.received), f.SentPerSecond(), f.readerCpuMs,
                    f.PerThousand(f.readerCpuMs), ui, f.PerThousand(f.boardCpuMs),
                    100.0 * f.idleSeconds / f.streamSeconds);
    }
    for (std::size_t i = 0; i < kReaders.size(); ++i) {
        std::printf("  %s, each thread's CPU ms (id:name=ms): %s\n", Name(kReaders[i]),
                    streams[i].threads.c_str());
    }
    std::printf(
        "  The board's sender aims at %.0f reports a second; the rate is what it reached.\n",
        1000.0 / static_cast<double>(kStreamPeriod.count()));
    std::printf(
        "  CPU is the reader process's, all threads but its main one: for ours the Linux\n"
        "  program's reader thread (read, decoding, log ring, trend, hand-over) with its\n"
        "  idle writer and device watch, its UI thread apart; for hidapi the thread that\n"
        "  loops on hid_read_timeout (100 ms); for the floor the thread that loops on\n"
        "  poll() and read(). The board runs in another process.\n");
    std::printf(
        "round trips on the %s board, \"v\" written and the version reply read, %d each, "
        "in us:\n",
        kind, roundTrips);
    std::printf("  %-7s %9s %9s %9s %15s %13s\n", "reader", "median", "p99", "worst",
                "write returned", "then reply");
    for (std::size_t i = 0; i < kReaders.size(); ++i) {
        std::printf("  %-7s %9.0f %9.0f %9.0f %15.0f %13.0f\n", Name(kReaders[i]), trips[i].median,
                    trips[i].p99, trips[i].worst, writes[i].median,
                    trips[i].median - writes[i].median);
    }
    std::printf(
        "  ours: the device link as porvik-cli uses it (its writer thread, its reader\n"
        "  thread, the texts handed to the waiting thread); hidapi: hid_write and\n"
        "  hid_read_timeout on one thread; floor: write(), poll() and read(). \"write\n"
        "  returned\" is the median from the start to the return of the write (ours: of\n"
        "  the send), \"then reply\" the rest of the median.\n");

    const auto line = [&](const char* name, auto figure) {
        std::printf("%s %s", kind, name);
        for (std::size_t i = 0; i < kReaders.size(); ++i) {
            std::printf(" %s=%.*f", Name(kReaders[i]), name[0] == 'c' ? 2 : 0, figure(i));
        }
        std::printf("\n");
    };
    line("cpu-ms-per-1000-reports",
         [&](std::size_t i) { return streams[i].PerThousand(streams[i].readerCpuMs); });
    line("round-trip-us-median", [&](std::size_t i) { return trips[i].median; });
    line("round-trip-us-p99", [&](std::size_t i) { return trips[i].p99; });
    static_assert(kReaders[0] == Reader::Ours);
    const StreamFigures& program = streams[0];
    std::printf("%s ui-ms-per-1000-reports ours=%.2f\n", kind,
                program.PerThousand(program.mainCpuMs));
    return true;
}

int RunBenchmark(const char* self) {
    if (::geteuid() != 0 || ::access("/dev/uhid", R_OK | W_OK) != 0) {
        std::fprintf(stderr, "needs root and /dev/uhid: run it with testbed/linux/run-vm.sh\n");
        return 1;
    }
    const auto controllers = testbed::DummyDeviceControllers();
    if (controllers.empty()) {
        std::fprintf(stderr, "needs dummy_hcd and configfs: run it with testbed/linux/run-vm.sh\n");
        return 1;
    }
    const std::chrono::seconds span(Setting("BENCH_STREAM_SECONDS", 3));
    const int roundTrips = Setting("BENCH_ROUND_TRIPS", 1000);

    // The board keeps its period whatever a reader costs, as a board's own processor would: its
    // threads, made after this, inherit a real-time policy that the readers' processes do not.
    sched_param priority{};
    priority.sched_priority = kBoardPriority;
    if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) != 0) {
        std::perror("the board's real-time policy");
        return 1;
    }
    {
        testbed::UhidBoard board({}, "bench-peers-board");
        if (!MeasureBoard(self, "uhid", board, span, roundTrips)) {
            return 1;
        }
    }
    testbed::UsbBoard board({}, "bench-peers-usb-board", controllers.front(), "bench-peers-usb");
    return MeasureBoard(self, "usb", board, span, roundTrips) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc >= 4 && std::strcmp(argv[1], kStreamMode) == 0) {
        const auto reader = ReaderNamed(argv[2]);
        return reader ? RunStreamReader(argc, argv, *reader, argv[3]) : 2;
    }
    if (argc == 5 && std::strcmp(argv[1], kRoundTripMode) == 0) {
        const auto reader = ReaderNamed(argv[2]);
        return reader ? RunRoundTrips(*reader, argv[3], std::atoi(argv[4])) : 2;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s (in the VM, as root)\n", argv[0]);
        return 2;
    }
    return RunBenchmark(argv[0]);
}
