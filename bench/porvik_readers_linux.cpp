/*
 * Drives the program and its device link on one hidraw node for measurement. For the stream, a
 * timer in the UI thread's event loop looks for the connected dialog, then gives way to a notifier
 * on standard input that passes commands to the session until it asks to stop. For the round
 * trips, no UI is involved: a board connection sends the command and waits on its inbox. Both
 * install their port through device::SetHidPort before anything opens the board.
 */
#include "porvik_readers_linux.h"

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "afx/ui_port.h"
#include "afx/win_app.h"
#include "afx/window_constants.h"
#include "cli/board_connection.h"
#include "cli/inbox.h"
#include "device/hid_port.h"
#include "../tests/support/counting_hidraw_port.h"
#include "latency_figures.h"
#include "panel/control_ids.h"
#include "peer_readers_linux.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/ui_qt.h"
#include "stream_session_linux.h"

namespace ours {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(60);
constexpr int kConnectPollMs = 50;
constexpr auto kReplyTimeout = std::chrono::seconds(1);

// Waits on the UI thread for the main dialog to connect the board, then answers the session
// from the UI thread's event loop.
class ProgramSession {
  public:
    // The session keeps a reference to the port for its read count, so the port must outlive this
    // object.
    explicit ProgramSession(const CountingHidrawPort& port)
        : m_session([&port] { return port.Reads(); }),
          m_deadline(std::chrono::steady_clock::now() + kConnectTimeout) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { WaitForConnection(); });
        m_poll.start(kConnectPollMs);
    }

  private:
    void WaitForConnection() {
        // Checked before the dialog, so a connection first seen after the deadline still ends the
        // process with status 1.
        if (std::chrono::steady_clock::now() > m_deadline) {
            std::fprintf(stderr, "the program did not connect the board\n");
            std::exit(1);
        }
        // The cast gives null while no modal dialog is up or when it is of another type; the next
        // tick then tries again.
        m_main = dynamic_cast<qtui::QtDialog*>(QApplication::activeModalWidget());
        if (m_main == nullptr || m_main->GetItemText(IDC_STATUS) != u"VID:0x04D8 / PID:0x003F") {
            return;
        }
        m_poll.stop();
        m_commands = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(m_commands.get(), &QSocketNotifier::activated, [this] {
            if (!m_session.HandleInput()) {
                m_commands->setEnabled(false);
                m_main->EndDialog(afx::win::kIdCancel);
            }
        });
        // Said last, when the notifier is already in place for the commands that follow.
        StreamSession::SayReady();
    }

    StreamSession m_session;
    const std::chrono::steady_clock::time_point m_deadline;
    QTimer m_poll;
    qtui::QtDialog* m_main = nullptr;
    std::unique_ptr<QSocketNotifier> m_commands;
};

}  // namespace

int RunProgramStream(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt reads the platform variable while this is constructed, so it is set first; the 0 keeps a
    // value already in the environment.
    QApplication application(argc, argv);
    qtui::QtUiPort uiPort;
    afx::SetUiPort(&uiPort);
    CountingHidrawPort hidPort;
    device::SetHidPort(&hidPort);
    ProgramSession session(hidPort);
    return afx::AfxWinMain();
}

SplitTimes LinkRoundTrips(const std::string& node, int count) {
    linux_hid::HidrawPort port;
    device::SetHidPort(&port);
    cli::Inbox inbox;
    cli::BoardConnection board(inbox);
    // Widens the path byte by byte, which suits ASCII names such as /dev/hidraw0.
    if (!board.Open(std::u16string(node.begin(), node.end()))) {
        return {};
    }
    // The - 1 drops the terminating null, leaving 4 characters; with it, starts_with would not
    // match a reply that continues after the prefix.
    const std::u16string versionReply(std::begin(peers::kVersionReply),
                                      std::end(peers::kVersionReply) - 1);
    return TimeEachSplit(count, [&](auto sent) {
        if (!board.Send(u"v")) {
            return false;
        }
        sent();
        cli::Inbox::Arrival answer;
        // The deadline is fixed once per run, after the send; any outcome but Answer fails the run
        // and empties the result.
        return board.WaitFor(
                   std::chrono::steady_clock::now() + kReplyTimeout,
                   [&](std::u16string_view text) { return text.starts_with(versionReply); },
                   answer) == cli::BoardConnection::Wait::Answer;
    });
}

}  // namespace ours
