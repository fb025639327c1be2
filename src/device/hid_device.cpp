#include "device/hid_device.h"

#include <system_error>
#include <vector>

#include "device/report_framing.h"

CHidDevice::CHidDevice() : m_port(device::GetHidPort()), m_reader{&m_port.TextCodec()} {}

CHidDevice::~CHidDevice() {
    Close();
}

bool CHidDevice::Open(const std::u16string& path, void* user, HidReceiveProc receive,
                      std::function<void()> broken) {
    Close();
    m_lastOpenError = {};
    if (!m_port.HidLibraryLoaded()) {
        m_lastOpenError.systemMessage = u"the system's HID library could not be loaded";
        return false;
    }
    m_link = m_port.Open(path, &m_lastOpenError);
    if (!m_link) {
        return false;
    }
    const auto caps = m_link->ReadCaps();
    if (!caps) {
        Close();
        m_lastOpenError = {device::OpenFailure::Other, u"its report lengths could not be read", {}};
        return false;
    }
    m_nOutLen = caps->outputReportByteLength - 1;
    m_reader.m_nInLen = caps->inputReportByteLength - 1;

    m_reader.m_pLink = m_link.get();
    m_reader.m_bOpen.store(true);
    m_reader.m_bReaderRunning.store(false);
    m_reader.m_pUser = user;
    m_reader.m_pfnReceive = receive;
    m_reader.m_onBroken = std::move(broken);
    m_reader.m_health.store(LinkHealth::Alive);
    // With no input payload there is nothing to read; the device still takes commands.
    if (m_reader.m_nInLen >= 1 && receive != nullptr) {
        try {
            m_readerThread = std::thread(ReaderThreadProc, &m_reader);
        } catch (const std::system_error&) {
            // Commands would still go out, but nothing the board says would ever be seen.
            MarkBroken(m_reader, LinkHealth::Lost);
        }
    }
    return true;
}

bool CHidDevice::Send(std::u16string_view text) {
    // A broken link is not written to: a board that took no report before would hold the
    // caller for the whole bound again.
    if (!m_link || m_nOutLen < 1 || Health() != LinkHealth::Alive) {
        return false;
    }
    std::string ansi(static_cast<std::size_t>(m_nOutLen), '\0');
    ansi.resize(m_port.TextCodec().Encode(text, ansi.data(), ansi.size()));
    const auto report = device::BuildOutputReport(ansi, m_nOutLen);
    switch (m_link->WriteReport(report.data(), report.size(), kWriteTimeout)) {
        case device::WriteOutcome::Written:
            return true;
        case device::WriteOutcome::Failed:
            MarkBroken(m_reader, LinkHealth::Lost);
            return false;
        case device::WriteOutcome::TimedOut:
            MarkBroken(m_reader, LinkHealth::Unresponsive);
            return false;
    }
    return false;
}

void CHidDevice::Close() {
    // Marked closed before anything is closed, so that no delivery starts once Close has begun.
    m_reader.m_bOpen.store(false);
    if (m_link) {
        // Ends the read the reader is waiting in.
        m_link->Close();
    }
    if (m_readerThread.joinable()) {
        m_readerThread.join();
    }
    m_link.reset();
    m_reader.m_pLink = nullptr;
    m_reader.m_nInLen = 0;
    m_nOutLen = 0;
    m_reader.m_health.store(LinkHealth::Closed);
    m_reader.m_onBroken = nullptr;
}

void CHidDevice::MarkBroken(ReaderContext& context, LinkHealth broken) {
    LinkHealth alive = LinkHealth::Alive;
    if (context.m_health.compare_exchange_strong(alive, broken) && context.m_onBroken) {
        context.m_onBroken();
    }
}

void CHidDevice::ReaderThreadProc(ReaderContext* context) {
    context->m_bReaderRunning.store(true);
    std::vector<std::uint8_t> report(static_cast<std::size_t>(context->m_nInLen) + 1);
    std::vector<char16_t> text(kMaxReceivedUnits + 1);
    while (context->m_bOpen.load()) {
        if (context->m_pLink->ReadReport(report.data(), report.size()) ==
            device::ReadOutcome::Failed) {
            // Unless Close is under way, the link has died under a path that may still be found.
            if (context->m_bOpen.load()) {
                MarkBroken(*context, LinkHealth::Lost);
            }
            break;
        }
        if (!context->m_bOpen.load()) {
            break;
        }
        const std::size_t units = context->m_pCodec->Decode(device::InputReportText(report),
                                                            text.data(), kMaxReceivedUnits);
        text[units] = u'\0';
        context->m_pfnReceive(context->m_pUser, text.data());
    }
    context->m_bReaderRunning.store(false);
}
