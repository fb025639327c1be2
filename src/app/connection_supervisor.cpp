#include "app/connection_supervisor.h"

#include <algorithm>

#include "protocol/commands.h"

// One open board. Its reports reach the receiver only while it is the connection, so a board
// opened for a switch says nothing until the old one has been let go.
struct ConnectionSupervisor::Link {
    Link(ConnectionSupervisor& owner, device::BoardId board) : owner(owner), board(board) {}

    ConnectionSupervisor& owner;
    const device::BoardId board;
    std::atomic<bool> live{false};
    std::atomic<bool> broken{false};
    CHidDevice device;  // last: its reader stops before the flags go
};

ConnectionSupervisor::ConnectionSupervisor(ConnectionHost& host, void* user, HidReceiveProc receive,
                                           int vid, int pid, SearchSchedule::Now now)
    : host_(host),
      user_(user),
      receive_(receive),
      monitor_(device::GetHidPort(), vid, pid),
      schedule_(std::move(now)) {}

ConnectionSupervisor::~ConnectionSupervisor() {
    monitor_.StopWatching();
    Close();
}

void ConnectionSupervisor::Start() {
    stopped_ = false;
    schedule_.SetNoticesAvailable(monitor_.Watch([this] { schedule_.RequestSearch(); }));
    schedule_.RequestSearch();
}

void ConnectionSupervisor::Stop() {
    stopped_ = true;
    monitor_.StopWatching();
}

void ConnectionSupervisor::Tick() {
    if (stopped_) {
        return;
    }
    if (link_ && link_->broken.load()) {
        // The board may still be listed (a reset, a resume), but this link is dead.
        if (link_->device.Health() == CHidDevice::LinkHealth::Unresponsive) {
            unresponsive_.push_back(link_->board);
        }
        Disconnect();
        schedule_.RequestSearch();
        host_.ShowBoards();
        return;
    }
    schedule_.SetConnected(link_ != nullptr);
    if (!schedule_.TakeDueSearch()) {
        return;
    }
    const std::vector<OpenFailure> failures = Search();
    schedule_.SearchEnded(/*openFailed=*/!failures.empty());
    host_.ShowBoards();
    // Last: the host may show a notice, and timer ticks go on while it is open.
    for (const OpenFailure& failure : failures) {
        host_.ShowOpenFailure(failure.board, failure.error, /*chosen=*/false);
    }
}

std::vector<ConnectionSupervisor::OpenFailure> ConnectionSupervisor::Search() {
    if (!monitor_.Refresh()) {
        // Not a removal: a link still alive stays, and a later search tells.
        return {};
    }
    // A board that has left is tried again when it comes back.
    std::erase_if(unresponsive_, [&](device::BoardId board) { return !monitor_.Find(board); });
    if (link_) {
        if (monitor_.Find(link_->board)) {
            return {};
        }
        Disconnect();
    }
    std::vector<OpenFailure> failures;
    for (const device::PresentBoard& board : Candidates()) {
        device::OpenError error;
        auto link = OpenLink(board, error);
        if (!link) {
            failures.push_back({board, std::move(error)});
            continue;
        }
        if (Adopt(std::move(link))) {
            break;
        }
    }
    return failures;
}

void ConnectionSupervisor::Choose(device::BoardId board) {
    const device::PresentBoard* chosen = monitor_.Find(board);
    if (chosen == nullptr || stopped_) {
        return;
    }
    const device::PresentBoard target = *chosen;
    if (link_ && link_->board == target.id) {
        chosen_ = device::IdentityOf(target.listing);
        chosenId_ = target.id;
        return;
    }
    // Chosen by hand: tried again even if it took no report before.
    std::erase(unresponsive_, target.id);
    device::OpenError error;
    auto link = OpenLink(target, error);
    if (!link) {
        host_.ShowOpenFailure(target, error, /*chosen=*/true);
        return;
    }
    if (link_) {
        host_.ReleaseForSwitch();
        CloseLink();
    }
    chosen_ = device::IdentityOf(target.listing);
    chosenId_ = target.id;
    if (!Adopt(std::move(link))) {
        schedule_.RequestSearch();
    }
    host_.ShowBoards();
}

std::unique_ptr<ConnectionSupervisor::Link> ConnectionSupervisor::OpenLink(
    const device::PresentBoard& board, device::OpenError& error) {
    auto link = std::make_unique<Link>(*this, board.id);
    Link* opened = link.get();
    const bool open = link->device.Open(board.listing.path, opened, &Deliver, [opened] {
        opened->broken.store(true);
        opened->owner.schedule_.RequestSearch();
    });
    if (!open) {
        error = link->device.LastOpenError();
        return nullptr;
    }
    return link;
}

bool ConnectionSupervisor::Adopt(std::unique_ptr<Link> link) {
    link_ = std::move(link);
    link_->live.store(true);
    Send(protocol::kVersionCommand);
    Send(protocol::kGreetingCommand);
    if (link_->broken.load()) {
        // Never shown as connected, and not reopened while present, since every try would fail
        // the same way.
        unresponsive_.push_back(link_->board);
        CloseLink();
        host_.ShowDisconnected();
        return false;
    }
    const device::PresentBoard* board = monitor_.Find(link_->board);
    lastConnected_ = device::IdentityOf(board->listing);
    lastConnectedId_ = board->id;
    host_.ShowConnected();
    return true;
}

bool ConnectionSupervisor::Send(std::u16string_view text) {
    return link_ && link_->device.Send(text);
}

void ConnectionSupervisor::Close() {
    if (link_) {
        CloseLink();
    }
}

void ConnectionSupervisor::CloseLink() {
    link_->live.store(false);
    link_->device.Close();
    link_.reset();
    host_.LinkClosed();
}

void ConnectionSupervisor::Disconnect() {
    CloseLink();
    host_.ShowDisconnected();
}

const device::PresentBoard* ConnectionSupervisor::ConnectedBoard() const {
    return link_ ? monitor_.Find(link_->board) : nullptr;
}

std::vector<device::PresentBoard> ConnectionSupervisor::Candidates() const {
    std::vector<device::PresentBoard> candidates;
    const auto add = [&](const device::PresentBoard* board) {
        if (board == nullptr ||
            std::find(unresponsive_.begin(), unresponsive_.end(), board->id) !=
                unresponsive_.end() ||
            std::find(candidates.begin(), candidates.end(), *board) != candidates.end()) {
            return;
        }
        candidates.push_back(*board);
    };
    if (chosen_) {
        add(monitor_.FindByIdentity(*chosen_, chosenId_));
    }
    if (lastConnected_) {
        add(monitor_.FindByIdentity(*lastConnected_, lastConnectedId_));
    }
    for (const device::PresentBoard& board : monitor_.Boards()) {
        add(&board);
    }
    return candidates;
}

void ConnectionSupervisor::Deliver(void* user, const char16_t* text) {
    const Link& link = *static_cast<Link*>(user);
    if (link.live.load()) {
        link.owner.receive_(link.owner.user_, text);
    }
}
