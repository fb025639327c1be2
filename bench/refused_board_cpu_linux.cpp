// The Linux program's CPU when the system refuses it the board's node (a user without the udev
// rule), over 10 s after the permission notice has been closed, beside the same program with no
// board at all. Run as root in the VM of testbed/linux/run-vm.sh: it plays the board through
// /dev/uhid and starts the program as a process of its own, under the user nobody, on Qt's
// offscreen platform, so that the board's threads are not counted.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "afx/ui_port.h"
#include "afx/win_app.h"
#include "afx/window_constants.h"
#include "device/hid_port.h"
#include "panel/control_ids.h"
#include "platform/linux/hidraw_port.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/ui_qt.h"
#include "uhid_board.h"

namespace {

constexpr auto kSpan = std::chrono::seconds(10);
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr int kPollMs = 50;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr char kProgramMode[] = "--program";

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Inside the program: waits for the main dialog (and, when a board is refused, closes the
// permission notice), then measures the process's CPU over the span without any timer of its
// own running, and closes the program. Writes "cpu-seconds wall-seconds status" to `out`.
class Measurement {
  public:
    Measurement(bool expectNotice, int out) : m_expectNotice(expectNotice), m_out(out) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(kPollMs);
        m_deadline = std::chrono::steady_clock::now() + kStartTimeout;
    }

  private:
    void Poll() {
        auto* top = dynamic_cast<qtui::QtDialog*>(QApplication::activeModalWidget());
        if (std::chrono::steady_clock::now() > m_deadline) {
            std::fprintf(stderr, "the %s never appeared\n",
                         m_expectNotice ? "permission notice" : "main dialog");
            std::exit(1);
        }
        if (top == nullptr) {
            return;
        }
        if (m_main == nullptr) {
            m_main = top;  // the first dialog up; the notice, if any, opens over it
        }
        if (m_expectNotice) {
            if (top == m_main) {
                return;
            }
            top->EndDialog(afx::win::kIdOk);
        }
        m_poll.stop();
        m_cpuStart = ProcessCpuSeconds();
        m_wallStart = WallSeconds();
        QTimer::singleShot(kSpan, Qt::PreciseTimer, [this] { Finish(); });
    }

    void Finish() {
        const double cpu = ProcessCpuSeconds() - m_cpuStart;
        const double wall = WallSeconds() - m_wallStart;
        const bool connected = m_main->GetItemText(IDC_STATUS).starts_with(u"VID:");
        const std::string line = std::to_string(cpu) + " " + std::to_string(wall) + " " +
                                 (connected ? "connected" : "not-connected");
        [[maybe_unused]] const ssize_t written = ::write(m_out, line.data(), line.size());
        ::close(m_out);
        m_main->EndDialog(afx::win::kIdCancel);
    }

    const bool m_expectNotice;
    const int m_out;
    QTimer m_poll;
    qtui::QtDialog* m_main = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
    double m_cpuStart = 0;
    double m_wallStart = 0;
};

int RunProgram(int argc, char* argv[], bool expectNotice, int out) {
    QApplication application(argc, argv);
    qtui::QtUiPort uiPort;
    afx::SetUiPort(&uiPort);
    linux_hid::HidrawPort hidPort;
    device::SetHidPort(&hidPort);
    Measurement measurement(expectNotice, out);
    return afx::AfxWinMain();
}

struct Figure {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::string state;
    double Percent() const { return 100.0 * cpuSeconds / wallSeconds; }
};

// Starts this program in its program mode as the user nobody and returns what it measured.
std::optional<Figure> MeasureProgram(const char* self, bool boardRefused) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("HOME", "/tmp", 1);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
            std::perror("dropping to the user nobody");
            ::_exit(1);
        }
        char runtimeDirectory[] = "/tmp/porvik-bench-XXXXXX";
        if (::mkdtemp(runtimeDirectory) != nullptr) {
            ::setenv("XDG_RUNTIME_DIR", runtimeDirectory, 1);
        }
        const std::string fd = std::to_string(pipeFds[1]);
        ::execl("/proc/self/exe", self, kProgramMode, boardRefused ? "refused" : "none", fd.c_str(),
                static_cast<char*>(nullptr));
        std::perror("exec");
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Figure figure;
    char state[32] = {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf %31s", &figure.cpuSeconds, &figure.wallSeconds, state) !=
            3) {
        std::fprintf(stderr, "the program %s (wait status %d) and measured \"%s\"\n",
                     boardRefused ? "beside the refused board" : "with no board", status,
                     text.c_str());
        return std::nullopt;
    }
    figure.state = state;
    return figure;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], kProgramMode) == 0) {
        return RunProgram(argc, argv, std::strcmp(argv[2], "refused") == 0, std::atoi(argv[3]));
    }
    if (::geteuid() != 0 || ::access("/dev/uhid", R_OK | W_OK) != 0) {
        std::fprintf(stderr, "needs root and /dev/uhid: run it with testbed/linux/run-vm.sh\n");
        return 1;
    }
    const std::optional<Figure> noBoard = MeasureProgram(argv[0], false);
    std::optional<Figure> refused;
    {
        testbed::UhidBoard board({}, "bench-refused-board");
        board.Plug();
        if (board.WaitForNode(std::chrono::seconds(5)).empty()) {
            std::fprintf(stderr, "the board's hidraw node never appeared\n");
            return 1;
        }
        refused = MeasureProgram(argv[0], true);
    }
    if (!noBoard || !refused) {
        std::fprintf(stderr, "a run of the program failed\n");
        return 1;
    }
    if (refused->state != "not-connected") {
        std::fprintf(stderr, "the board was not refused: the program connected it\n");
        return 1;
    }
    std::printf("porvik as nobody, %.1f s after the permission notice was closed, in the VM:\n",
                refused->wallSeconds);
    std::printf("  board present but refused: %5.2f %% CPU (%.3f s)\n", refused->Percent(),
                refused->cpuSeconds);
    std::printf("  no board at all:           %5.2f %% CPU (%.3f s over %.1f s)\n",
                noBoard->Percent(), noBoard->cpuSeconds, noBoard->wallSeconds);
    std::printf("  difference: %+.2f points (target: within 1 point)\n",
                refused->Percent() - noBoard->Percent());
    return 0;
}
