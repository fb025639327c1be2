#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/hid_port.h"

// The receive function: the user pointer given to Open and one zero-terminated text, valid only
// during the call.
using HidReceiveProc = void (*)(void* user, const char16_t* text);

// The link to one board: connection, report framing and the reader thread. Boards are found with
// device::ListBoards.
class CHidDevice {
  public:
    enum class LinkHealth {
        Closed,        // nothing open
        Alive,         // open, and nothing has shown the link broken
        Lost,          // the reader ended by itself, could not start, or a write failed
        Unresponsive,  // a write was not taken within kWriteTimeout
    };

    // How long a write may keep the calling thread before it counts as never taken.
    static constexpr std::chrono::milliseconds kWriteTimeout{500};

    CHidDevice();  // reaches the OS through device::GetHidPort()
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Closes any open device first. A device without an input payload opens without a reader.
    // `broken` is called once the link breaks (see LinkHealth), on the thread that found it
    // broken, the reader's or a sender's; it must not block or call into this object.
    bool Open(const std::u16string& path, void* user, HidReceiveProc receive,
              std::function<void()> broken = nullptr);
    // Why the last Open failed.
    const device::OpenError& LastOpenError() const { return m_lastOpenError; }
    // False, with nothing written, when the link is closed or no longer alive.
    bool Send(std::u16string_view text);
    // Returns only after the reader has stopped.
    void Close();
    // Any thread may read it; it changes only from Alive to Lost or Unresponsive, and by Open
    // and Close.
    LinkHealth Health() const { return m_reader.m_health.load(); }

    // Units of text a single delivery holds at most; longer input texts are cut to it.
    static constexpr int kMaxReceivedUnits = 1024;

  private:
    // What the reader thread is given.
    struct ReaderContext {
        const device::BoardTextCodec* m_pCodec;
        device::HidLink* m_pLink = nullptr;
        // False from the moment Close begins, so that no delivery starts after it.
        std::atomic<bool> m_bOpen{false};
        int m_nInLen = 0;
        void* m_pUser = nullptr;
        HidReceiveProc m_pfnReceive = nullptr;
        std::atomic<bool> m_bReaderRunning{false};
        std::atomic<LinkHealth> m_health{LinkHealth::Closed};
        std::function<void()> m_onBroken{};
    };

    // Marks an alive link broken and tells the owner; a link already closed or broken stays as
    // it is.
    static void MarkBroken(ReaderContext& context, LinkHealth broken);

    static void ReaderThreadProc(ReaderContext* context);

    device::HidPort& m_port;
    ReaderContext m_reader;
    std::unique_ptr<device::HidLink> m_link;
    int m_nOutLen = 0;
    std::thread m_readerThread;
    device::OpenError m_lastOpenError;
};
