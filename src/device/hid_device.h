#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/board_list.h"
#include "device/hid_port.h"

// The receive function: the user pointer given to Open and one zero-terminated text, valid only
// during the call.
using HidReceiveProc = void (*)(void* user, const char16_t* text);

// The link to the board: search, connection, report framing and the reader thread.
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

    // Writes the path of the first present HID interface whose first hardware ID holds
    // "vid_%04x&pid_%04x" into paths[0] and returns 1; returns 0 and leaves paths alone otherwise.
    int FindDevices(int vid, int pid, std::u16string* paths);
    // Every present HID interface that FindDevices would match, in enumeration order, as
    // device::ListBoards lists them (`known` as there); nullopt when the present interfaces could
    // not be listed, which FindDevices reports as 0, as if none were there.
    std::optional<std::vector<device::BoardListing>> ListBoards(
        int vid, int pid, std::span<const device::BoardListing> known = {});
    // Closes any open device first. A device without an input payload opens without a reader.
    bool Open(const std::u16string& path, void* user, HidReceiveProc receive);
    // False, with nothing written, when the link is closed or no longer alive.
    bool Send(std::u16string_view text);
    // Returns only after the reader has stopped.
    void Close();
    // After Open(path) failed: the system's sentence for a refusal the user can fix, or "".
    std::u16string PermissionNotice(const std::u16string& path) {
        return m_port.PermissionNotice(path);
    }
    // Any thread may read it; it changes only from Alive to Lost or Unresponsive, and by Open
    // and Close.
    LinkHealth Health() const { return m_reader.m_health.load(); }

    // Calls `notice` on any thread whenever a HID interface arrives or leaves, until
    // StopWatchingInterfaces or destruction. False when the platform cannot watch.
    bool WatchInterfaces(std::function<void()> notice);
    void StopWatchingInterfaces();

    // Units of text a single delivery holds at most; longer input texts are cut to it.
    static constexpr int kMaxReceivedUnits = 1024;

  private:
    // What the reader thread is given.
    struct ReaderContext {
        device::HidPort* m_pPort;
        const std::atomic<device::OsHandle>* m_phRead;
        const std::atomic<int>* m_pnInLen;
        void* m_pUser = nullptr;
        HidReceiveProc m_pfnReceive = nullptr;
        std::atomic<bool> m_bReaderRunning{false};
        std::atomic<LinkHealth> m_health{LinkHealth::Closed};
    };

    // Calls `visit` with the path of each matching interface, in enumeration order, until it
    // returns true. False when the interfaces could not be listed.
    bool VisitMatchingPaths(int vid, int pid, const std::function<bool(std::u16string)>& visit);

    // Marks an alive link broken; a link already closed or broken stays as it is.
    static void MarkBroken(std::atomic<LinkHealth>& health, LinkHealth broken);

    static void ReaderThreadProc(ReaderContext* context);

    device::HidPort& m_port;
    std::atomic<device::OsHandle> m_hRead{device::kInvalidHandle};
    std::atomic<int> m_nInLen{0};
    ReaderContext m_reader;
    device::OsHandle m_hWrite = device::kInvalidHandle;
    int m_nOutLen = 0;
    std::thread m_readerThread;
    std::unique_ptr<device::InterfaceWatch> m_interfaceWatch;
};
