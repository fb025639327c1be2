#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trend/csv_recorder.h"

namespace trend_test {

// A recording sink in memory that a test holds while the recorder writes to it: it keeps each
// write (less what was taken back), can hold writes as a stalled disk does, and can fail a write
// or the close.
class StallingSink {
  public:
    // What the recorder owns; it reaches the test's sink through a shared state.
    std::unique_ptr<trend::RecordingSink> Take() { return std::make_unique<Handle>(m_state); }

    // Writes that start from now on wait until Release (those under way keep waiting too).
    void Stall() {
        std::lock_guard lock(m_state->mutex);
        m_state->stalled = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stalled = false;
        }
        m_state->changed.notify_all();
    }
    // The next write takes `bytes` bytes at most and then fails with `error`.
    void FailNextWrite(std::size_t bytes, int error) {
        std::lock_guard lock(m_state->mutex);
        m_state->failure = Failure{bytes, error};
    }
    void FailClose(int error) {
        std::lock_guard lock(m_state->mutex);
        m_state->closeError = error;
    }

    // Each write as it arrived, the held one too; whether the sink is closed.
    std::vector<std::string> Writes() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->writes;
    }
    std::string Contents() const {
        std::string contents;
        for (const std::string& write : Writes()) {
            contents += write;
        }
        return contents;
    }
    bool Closed() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->closed;
    }

    // Wait for what the sink has seen: writes begun (a held one counts), the close.
    bool WaitForWrites(std::size_t count) const {
        return WaitFor([&] { return m_state->writes.size() >= count; });
    }
    bool WaitUntilClosed() const {
        return WaitFor([&] { return m_state->closed; });
    }

  private:
    struct Failure {
        std::size_t bytes;
        int error;
    };
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> writes;
        bool stalled = false;
        std::optional<Failure> failure;
        int closeError = 0;
        bool closed = false;
    };

    class Handle : public trend::RecordingSink {
      public:
        explicit Handle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

        WriteResult Write(std::string_view bytes) override {
            std::unique_lock lock(m_state->mutex);
            std::optional<Failure> failure = std::exchange(m_state->failure, std::nullopt);
            const std::size_t taken =
                failure ? std::min(failure->bytes, bytes.size()) : bytes.size();
            m_state->writes.emplace_back(bytes.substr(0, taken));
            m_state->changed.notify_all();
            m_state->changed.wait(lock, [&] { return !m_state->stalled; });
            return {taken, failure ? failure->error : 0};
        }
        int TakeBack(std::size_t bytes) override {
            std::lock_guard lock(m_state->mutex);
            for (auto write = m_state->writes.rbegin();
                 bytes > 0 && write != m_state->writes.rend(); ++write) {
                const std::size_t taken = std::min(bytes, write->size());
                write->resize(write->size() - taken);
                bytes -= taken;
            }
            return 0;
        }
        int Close() override {
            std::lock_guard lock(m_state->mutex);
            m_state->closed = true;
            m_state->changed.notify_all();
            return m_state->closeError;
        }

      private:
        std::shared_ptr<State> m_state;
    };

    bool WaitFor(const std::function<bool()>& seen) const {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(10), seen);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace trend_test
