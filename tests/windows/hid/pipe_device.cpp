/*
 * Plays the board's side of a HID link over a named pipe with two server ends, so that the real
 * Win32 link runs without hardware. The link has to write first: TakeOutputReport finds the end
 * that received the report and so learns that the other one serves the link's reads, which
 * SendInputReport needs. PipeAsDevicePort wraps an opened link so that its reads are counted under
 * one mutex, and a test thread sleeps on the condition variable until the reader thread has
 * brought a count far enough.
 */
#include "pipe_device.h"

#include "../../support/pass_through_link.h"

PipeDevice::PipeDevice() {
    // The process id and this counter keep the path apart from those of other test processes and
    // of earlier pipes in this one.
    static int made = 0;
    const std::wstring name = L"\\\\.\\pipe\\porvik-hid-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++made);
    m_path.assign(name.begin(), name.end());
    for (HANDLE& end : m_ends) {
        // Message mode keeps a report whole, so one read never joins two of them. The buffers are
        // asked to hold four reports, 260 bytes, in either direction.
        end = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 2,
                               4 * kReportLength, 4 * kReportLength, 0, nullptr);
    }
}

PipeDevice::~PipeDevice() {
    Unplug();
}

void PipeDevice::Unplug() {
    for (HANDLE& end : m_ends) {
        if (end != INVALID_HANDLE_VALUE) {
            CloseHandle(end);
            end = INVALID_HANDLE_VALUE;
        }
    }
    // This is a copy of one of the handles just closed, so it is cleared and not closed again;
    // SendInputReport then returns false.
    m_readSideEnd = INVALID_HANDLE_VALUE;
}

std::vector<std::uint8_t> PipeDevice::TakeOutputReport() {
    for (int i = 0; i < 2; ++i) {
        DWORD available = 0;
        // The pipe blocks, so reading without this look ahead would hang when nothing has arrived.
        if (m_ends[i] != INVALID_HANDLE_VALUE &&
            PeekNamedPipe(m_ends[i], nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::vector<std::uint8_t> report(available);
            DWORD read = 0;
            if (!ReadFile(m_ends[i], report.data(), available, &read, nullptr)) {
                return {};
            }
            // The peek counts the bytes of every waiting message, but a read takes one: with two
            // reports queued, 130 are available and 65 are read.
            report.resize(read);
            m_readSideEnd = m_ends[1 - i];
            return report;
        }
    }
    return {};
}

bool PipeDevice::SendInputReport(const std::string& text) {
    std::vector<std::uint8_t> report(kReportLength, 0);
    // Byte 0 stays zero and the text starts at byte 1, so it may have at most 64 characters. The
    // rest of the report remains zero.
    std::copy(text.begin(), text.end(), report.begin() + 1);
    DWORD written = 0;
    return m_readSideEnd != INVALID_HANDLE_VALUE &&
           WriteFile(m_readSideEnd, report.data(), kReportLength, &written, nullptr) &&
           written == kReportLength;
}

// The real link, counting its reads for the port.
class PipeAsDevicePort::CountingLink : public PassThroughLink {
  public:
    CountingLink(PipeAsDevicePort& port, std::unique_ptr<device::HidLink> link)
        : PassThroughLink(std::move(link)), m_port(port) {}
    device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
        {
            std::lock_guard lock(m_port.m_mutex);
            ++m_port.m_startedReads;
        }
        m_port.m_changed.notify_all();
        // A read refused before it began leaves no error of its own; a cancelled one says so.
        SetLastError(ERROR_SUCCESS);
        const auto outcome = PassThroughLink::ReadReport(buffer, length);
        if (outcome == device::ReadOutcome::Failed) {
            // Taken before the lock and the notification, since a later call on this thread could
            // replace the error.
            const bool cancelled = GetLastError() == ERROR_OPERATION_ABORTED;
            {
                std::lock_guard lock(m_port.m_mutex);
                ++m_port.m_failedReads;
                m_port.m_cancelledReads += cancelled ? 1 : 0;
            }
            m_port.m_changed.notify_all();
        }
        return outcome;
    }

  private:
    PipeAsDevicePort& m_port;
};

std::unique_ptr<device::HidLink> PipeAsDevicePort::Open(const std::u16string& path,
                                                        device::OpenError* why) {
    auto link = win32::Win32HidPort::Open(path, why);
    // A failed open stays null. The wrapper keeps a reference to this port, so the port must
    // outlive the link.
    return link ? std::make_unique<CountingLink>(*this, std::move(link)) : nullptr;
}

void PipeAsDevicePort::WaitForReadsStarted(int count) {
    std::unique_lock lock(m_mutex);
    // The count is a total over the port's life, not per link, and there is no time limit. A count
    // reached before the call returns at once.
    m_changed.wait(lock, [&] { return m_startedReads >= count; });
}

void PipeAsDevicePort::WaitForFailedReads(int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_failedReads >= count; });
}

int PipeAsDevicePort::CancelledReads() {
    std::lock_guard lock(m_mutex);
    return m_cancelledReads;
}
