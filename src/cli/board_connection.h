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

    bool Open(const std::u16string& path) { return link_.Open(path, this, OnReceive); }
    // After Open(path) failed: the system's sentence for a refusal the user can fix, or "".
    std::u16string PermissionNotice(const std::u16string& path) {
        return link_.PermissionNotice(path);
    }
    // False, with nothing written, once the board has left or failed a write.
    bool Send(std::u16string_view text) { return link_.Send(text); }
    bool Alive() const { return link_.Health() == CHidDevice::LinkHealth::Alive; }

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
