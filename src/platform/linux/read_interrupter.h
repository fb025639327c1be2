#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace linux_hid {

// Lets another thread end a blocking read() of one descriptor, which closing the descriptor does
// not do. Interrupt() sends the reading thread a signal whose handler does nothing and does not
// restart the call, so the read fails with EINTR and the reader, looking at Interrupted() before
// each read, gives up. A signal that lands after that look and before the read has begun is
// spent on nothing, so Interrupt() signals again and again until the reader has left: the first
// one that finds it in read() ends it.
//
// One thread reads at a time.
class ReadInterrupter {
  public:
    // How long Interrupt() waits for the reader to leave before it signals again.
    static constexpr std::chrono::milliseconds kResignalPeriod{1};

    // While one lives, the thread that made it is the reader that Interrupt() ends.
    class Reading {
      public:
        explicit Reading(ReadInterrupter& interrupter);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

      private:
        ReadInterrupter& m_interrupter;
    };

    // Installs the signal's handler, once for the process.
    ReadInterrupter();

    // Reader: whether to give up instead of reading (again).
    bool Interrupted() const { return m_interrupted.load(); }

    // Any other thread: makes every later look at Interrupted() say so, and returns once no read
    // of the reader is under way.
    void Interrupt();

  private:
    void Leave();

    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_reading{false};
    std::atomic<pthread_t> m_reader{};
    std::mutex m_mutex;
    std::condition_variable m_left;
};

}  // namespace linux_hid
