#include "device/hid_device.h"

#include <system_error>
#include <vector>

#include "device/device_match.h"
#include "device/report_framing.h"

CHidDevice::CHidDevice() : m_port(device::GetHidPort()), m_reader{&m_port, &m_hRead, &m_nInLen} {}

CHidDevice::~CHidDevice() {
    Close();
}

int CHidDevice::FindDevices(int vid, int pid, std::u16string* paths) {
    if (!m_port.HidLibraryLoaded()) {
        return 0;
    }
    const std::u16string pattern = device::DeviceMatchPattern(vid, pid);
    int written = 0;
    m_port.EnumerateInterfaces([&](device::HidInterfaceEntry& entry) {
        const auto hardwareIds = entry.ReadHardwareIds();
        if (!hardwareIds || !device::HardwareIdMatches(*hardwareIds, pattern)) {
            return false;
        }
        auto path = entry.ReadDevicePath();
        if (!path) {
            return false;
        }
        paths[written++] = std::move(*path);
        return true;
    });
    return written;
}

bool CHidDevice::Open(const std::u16string& path, void* user, HidReceiveProc receive) {
    Close();
    if (!m_port.HidLibraryLoaded()) {
        return false;
    }
    m_hWrite = m_port.OpenForWrite(path);
    m_hRead.store(m_port.OpenForOverlappedRead(path));
    if (m_hWrite == device::kInvalidHandle || m_hRead.load() == device::kInvalidHandle) {
        Close();
        return false;
    }
    const auto caps = m_port.ReadCaps(m_hRead.load());
    if (!caps) {
        Close();
        return false;
    }
    m_nOutLen = caps->outputReportByteLength - 1;
    m_nInLen.store(caps->inputReportByteLength - 1);

    m_reader.m_bReaderRunning.store(false);
    m_reader.m_pUser = user;
    m_reader.m_pfnReceive = receive;
    // With no input payload there is nothing to read; the device still takes commands.
    if (m_nInLen.load() >= 1 && receive != nullptr) {
        try {
            m_readerThread = std::thread(ReaderThreadProc, &m_reader);
        } catch (const std::system_error&) {
            // Without a reader the device still takes commands; nothing is read.
        }
    }
    return true;
}

bool CHidDevice::Send(std::u16string_view text) {
    if (m_hWrite == device::kInvalidHandle || m_nOutLen < 1) {
        return false;
    }
    std::string ansi(static_cast<std::size_t>(m_nOutLen), '\0');
    ansi.resize(m_port.WideToAnsi(text, ansi.data(), ansi.size()));
    const auto report = device::BuildOutputReport(ansi, m_nOutLen);
    return m_port.WriteReport(m_hWrite, report.data(), report.size());
}

void CHidDevice::Close() {
    // Marked closed before anything is closed, so that no delivery starts once Close has begun.
    const device::OsHandle read = m_hRead.exchange(device::kInvalidHandle);
    if (m_hWrite != device::kInvalidHandle) {
        m_port.CloseHandle(m_hWrite);
        m_hWrite = device::kInvalidHandle;
        m_nOutLen = 0;
    }
    if (read != device::kInvalidHandle) {
        m_nInLen.store(0);
        // Closing the handle ends the read the reader is waiting in.
        m_port.CloseHandle(read);
    }
    if (m_readerThread.joinable()) {
        m_readerThread.join();
    }
}

void CHidDevice::ReaderThreadProc(ReaderContext* context) {
    context->m_bReaderRunning.store(true);
    const int inLen = context->m_pnInLen->load();
    std::vector<std::uint8_t> report(static_cast<std::size_t>(inLen) + 1);
    std::vector<char16_t> text(kMaxReceivedUnits + 1);
    while (true) {
        const device::OsHandle handle = context->m_phRead->load();
        if (handle == device::kInvalidHandle) {
            break;
        }
        if (context->m_pPort->ReadReport(handle, report.data(), report.size()) ==
            device::ReadOutcome::Failed) {
            break;
        }
        if (context->m_phRead->load() == device::kInvalidHandle) {
            break;
        }
        const std::size_t units = context->m_pPort->AnsiToWide(device::InputReportText(report),
                                                               text.data(), kMaxReceivedUnits);
        text[units] = u'\0';
        context->m_pfnReceive(context->m_pUser, text.data());
    }
    context->m_bReaderRunning.store(false);
}
