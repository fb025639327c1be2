#include "platform/linux/report_writer.h"

#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace linux_hid {

struct ReportWriter::Shared {
    Shared(FileDescriptor node, std::shared_ptr<NodeCloser> closer)
        : node(std::move(node)), closer(std::move(closer)) {}

    enum class Phase {
        Idle,
        Queued,   // handed over, not begun: the caller may still take it back
        Writing,  // in the kernel
        Done,     // ended, its outcome not yet taken by the caller
    };

    FileDescriptor node;
    const std::shared_ptr<NodeCloser> closer;
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    bool callerGaveUp = false;
    bool stopping = false;
    std::vector<std::uint8_t> report;
    device::WriteOutcome outcome = device::WriteOutcome::Failed;
};

namespace {

device::WriteOutcome WriteWhole(int node, const std::vector<std::uint8_t>& report) {
    while (true) {
        // hidraw takes the report ID first, 0 for unnumbered reports, as the framing builds it.
        const ssize_t written = ::write(node, report.data(), report.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // ENODEV once the device has gone; a part of a report is no report.
        return written == static_cast<ssize_t>(report.size()) ? device::WriteOutcome::Written
                                                              : device::WriteOutcome::Failed;
    }
}

}  // namespace

std::unique_ptr<ReportWriter> ReportWriter::Start(FileDescriptor node,
                                                  std::shared_ptr<NodeCloser> closer) {
    auto shared = std::make_shared<Shared>(std::move(node), std::move(closer));
    std::unique_ptr<ReportWriter> writer(new ReportWriter(shared));
    try {
        writer->thread_ = std::thread(Run, shared);
    } catch (const std::system_error&) {
        shared->closer->Close(std::move(shared->node));
        return nullptr;
    }
    return writer;
}

ReportWriter::ReportWriter(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

ReportWriter::~ReportWriter() {
    if (!thread_.joinable()) {
        return;
    }
    bool inKernel;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        inKernel = shared_->phase == Shared::Phase::Writing;
    }
    shared_->changed.notify_all();
    if (inKernel) {
        thread_.detach();  // it owns what the write uses, and ends with it
    } else {
        thread_.join();
    }
}

device::WriteOutcome ReportWriter::Write(std::span<const std::uint8_t> report,
                                         std::chrono::milliseconds timeout) {
    using Phase = Shared::Phase;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    // A write given up on may still be in the kernel: this one waits for it within its own bound.
    if (!shared.changed.wait_until(lock, deadline, [&] { return shared.phase == Phase::Idle; })) {
        return device::WriteOutcome::TimedOut;
    }
    shared.report.assign(report.begin(), report.end());
    shared.phase = Phase::Queued;
    shared.callerGaveUp = false;
    // Woken with the lock free, the writer does not run only to wait for it.
    lock.unlock();
    shared.changed.notify_all();
    lock.lock();
    if (shared.changed.wait_until(lock, deadline, [&] { return shared.phase == Phase::Done; })) {
        shared.phase = Phase::Idle;
        return shared.outcome;
    }
    if (shared.phase == Phase::Queued) {
        shared.phase = Phase::Idle;  // never begun: nothing reaches the device
    } else {
        shared.callerGaveUp = true;
        shared.closer->WriteHeld();
    }
    return device::WriteOutcome::TimedOut;
}

void ReportWriter::Run(const std::shared_ptr<Shared>& shared) {
    using Phase = Shared::Phase;
    // hidraw never raises SIGPIPE; should a path name a FIFO whose reader has gone, the write
    // fails instead of ending the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    std::unique_lock lock(shared->mutex);
    while (true) {
        shared->changed.wait(lock,
                             [&] { return shared->stopping || shared->phase == Phase::Queued; });
        if (shared->phase != Phase::Queued) {
            break;
        }
        shared->phase = Phase::Writing;
        lock.unlock();
        shared->closer->WriteBegins();
        const device::WriteOutcome outcome = WriteWhole(shared->node.Get(), shared->report);
        lock.lock();
        // Decided with the caller's lock held: once Done, the caller can no longer give up.
        const bool wasHeld = shared->callerGaveUp;
        shared->outcome = outcome;
        shared->phase = wasHeld ? Phase::Idle : Phase::Done;
        lock.unlock();
        shared->changed.notify_all();
        shared->closer->WriteEnds(wasHeld);
        lock.lock();
    }
    lock.unlock();
    shared->closer->Close(std::move(shared->node));
}

}  // namespace linux_hid
