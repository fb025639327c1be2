#include "platform/linux/read_interrupter.h"

#include <signal.h>

namespace linux_hid {

namespace {

// A real-time signal that neither glibc nor Qt uses.
int InterruptSignal() {
    return SIGRTMIN + 1;
}

void InterruptsTheCall(int) {}

}  // namespace

ReadInterrupter::ReadInterrupter() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = InterruptsTheCall;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: the interrupted read fails with EINTR.
        sigaction(InterruptSignal(), &action, nullptr);
    });
}

ReadInterrupter::Reading::Reading(ReadInterrupter& interrupter) : m_interrupter(interrupter) {
    interrupter.m_reader.store(pthread_self(), std::memory_order_relaxed);
    interrupter.m_reading.store(true);
}

ReadInterrupter::Reading::~Reading() {
    m_interrupter.Leave();
}

void ReadInterrupter::Leave() {
    m_reading.store(false);
    // Interrupt() may have seen this reader still reading: it holds the mutex until it has
    // signalled, so the thread cannot end under its signal.
    if (m_interrupted.load()) {
        std::lock_guard lock(m_mutex);
        m_left.notify_all();
    }
}

void ReadInterrupter::Interrupt() {
    std::unique_lock lock(m_mutex);
    m_interrupted.store(true);
    while (m_reading.load()) {
        pthread_kill(m_reader.load(std::memory_order_relaxed), InterruptSignal());
        m_left.wait_for(lock, kResignalPeriod);
    }
}

}  // namespace linux_hid
