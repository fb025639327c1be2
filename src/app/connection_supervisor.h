#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/search_schedule.h"
#include "device/board_monitor.h"
#include "device/hid_device.h"

// What the connection supervisor asks of the window it serves. Every call comes on the UI thread,
// from the supervisor's Tick or Choose.
class ConnectionHost {
  public:
    virtual ~ConnectionHost() = default;
    // A board has been connected and greeted.
    virtual void ShowConnected() = 0;
    // The connected board has gone, or its link broke; or a board refused its greeting.
    virtual void ShowDisconnected() = 0;
    // The connected board is about to be let go for another that the user chose: do for it what
    // closing the program would, while it can still be sent to.
    virtual void ReleaseForSwitch() = 0;
    // A link has been closed: what its reader handed over and the window has not yet shown
    // belongs to a board that is no longer connected.
    virtual void LinkClosed() = 0;
    // `board` could not be opened; `chosen` when the user had just chosen it.
    virtual void ShowOpenFailure(const device::PresentBoard& board, const device::OpenError& error,
                                 bool chosen) = 0;
    // The boards present, or which of them is connected, may have changed.
    virtual void ShowBoards() = 0;
};

// Finds the board, connects and greets it, and keeps it: the connected board stays while it is
// present and its link alive, whatever else arrives. Another board is connected only when the
// user chooses it, and only once it has been opened; when the connected board goes, the board
// the user chose (by its identity) if present, else the first one found. Runs on the UI thread.
class ConnectionSupervisor {
  public:
    // What the connected board sends goes to `receive` with `user`, on the link's reader thread.
    ConnectionSupervisor(ConnectionHost& host, void* user, HidReceiveProc receive, int vid, int pid,
                         SearchSchedule::Now now = SearchSchedule::Clock::now);
    ~ConnectionSupervisor();
    ConnectionSupervisor(const ConnectionSupervisor&) = delete;
    ConnectionSupervisor& operator=(const ConnectionSupervisor&) = delete;

    // Starts following the system's notices; the first tick searches.
    void Start();
    // No notice and no search after this; the connection stays until Close.
    void Stop();
    // One tick of the timer: notices the link's end, and searches when a search is due.
    void Tick();
    // The user chose `board`; a board that has gone is no choice.
    void Choose(device::BoardId board);

    // False, with nothing sent, while no board is connected or its link has broken.
    bool Send(std::u16string_view text);
    // Closes the connection, telling the host nothing.
    void Close();

    bool IsConnected() const { return link_ != nullptr; }
    // The connected board, or null.
    const device::PresentBoard* ConnectedBoard() const;
    const std::vector<device::PresentBoard>& Boards() const { return monitor_.Boards(); }

  private:
    struct Link;
    struct OpenFailure {
        device::PresentBoard board;
        device::OpenError error;
    };

    // Returns the boards that could not be opened.
    std::vector<OpenFailure> Search();
    std::unique_ptr<Link> OpenLink(const device::PresentBoard& board, device::OpenError& error);
    // Makes `link` the connection and greets its board; false when the board refused the greeting.
    bool Adopt(std::unique_ptr<Link> link);
    void CloseLink();
    void Disconnect();
    // The boards to try, in order: the chosen one, the one last connected, then the rest as found.
    std::vector<device::PresentBoard> Candidates() const;
    static void Deliver(void* user, const char16_t* text);

    ConnectionHost& host_;
    void* const user_;
    const HidReceiveProc receive_;
    device::BoardMonitor monitor_;
    SearchSchedule schedule_;
    bool stopped_ = false;
    std::unique_ptr<Link> link_;
    std::optional<device::BoardIdentity> chosen_;
    device::BoardId chosenId_ = 0;
    std::optional<device::BoardIdentity> lastConnected_;
    device::BoardId lastConnectedId_ = 0;
    // Boards that took no report within the write bound, or refused their greeting: passed over
    // while present, since each try would hold the dialog or fail again.
    std::vector<device::BoardId> unresponsive_;
};
