#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// A receive function for a device link, and the texts that the reader delivered to it.
class Receiver {
  public:
    static void Receive(void* user, const char16_t* text) {
        auto& self = *static_cast<Receiver*>(user);
        {
            std::lock_guard lock(self.mutex_);
            self.texts_.emplace_back(text);
        }
        self.received_.notify_all();
    }

    std::vector<std::u16string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    // The texts received so far, once there are at least `count` of them or `deadline` passed.
    std::vector<std::u16string> WaitForCount(
        std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        received_.wait_for(lock, deadline, [&] { return texts_.size() >= count; });
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::vector<std::u16string> texts_;
};

}  // namespace test_support
