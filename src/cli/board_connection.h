#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "cli/inbox.h"
#include "device/hid_device.h"

namespace cli {

// One board opened for a command: what it sends goes to the inbox, and waits for its answers
// end when the board leaves.
class BoardConnection {
  public:
    enum class Wait { Answer, Interrupted, TimedOut, BoardGone };
    using Clock = std::chrono::steady_clock;

    explicit BoardConnection(Inbox& inbox) : inbox_(inbox) {}

    // The inbox hears of it when the link breaks.
    bool Open(const std::u16string& path) {
        return link_.Open(path, this, OnReceive, [this] { inbox_.Notify(); });
    }
    // Why the last Open failed.
    const device::OpenError& OpenError() const { return link_.LastOpenError(); }
    // False, with nothing written, once the board has left or failed a write.
    bool Send(std::u16string_view text) { return link_.Send(text); }
    bool Alive() const { return link_.Health() == CHidDevice::LinkHealth::Alive; }
    // A write was not taken within its bound: the board is there but takes no output.
    bool TakesNoOutput() const { return link_.Health() == CHidDevice::LinkHealth::Unresponsive; }

    // Takes what the board sends, in order, until `wanted` accepts a text (it is then in
    // `answer`), the inbox is interrupted, `deadline` passes or the board has gone. The texts
    // that `wanted` passes over are dropped, and so are those still waiting once `deadline` has
    // passed: a reader slower than the board still ends on time.
    Wait WaitFor(Clock::time_point deadline, const std::function<bool(std::u16string_view)>& wanted,
                 Inbox::Arrival& answer);

  private:
    static void OnReceive(void* user, const char16_t* text);

    Inbox& inbox_;
    CHidDevice link_;
};

}  // namespace cli
