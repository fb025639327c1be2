/*
 * Answers line commands read from standard input with one line each on standard output, so that
 * another process can time a span of streaming. "go" stores the CPU clocks and a snapshot of the
 * threads, and "stop" reports what was used since, so "go" has to come first. Both must be handled
 * on the same thread, because the main figure is the CPU clock of whichever thread runs the
 * handler.
 */
#include "stream_session_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU clock of a thread of this process, as pthread_getcpuclockid makes it from the id.
clockid_t ThreadCpuClock(pid_t thread) {
    // Linux keeps the inverted thread id above the low three bits, where 4 marks a per-thread
    // clock and 2 picks scheduler time: thread 1000 gives -1001 * 8 = -8008, then -8002.
    return (~static_cast<clockid_t>(thread) << 3) | 6;
}

}  // namespace

std::map<pid_t, StreamSession::ThreadCpu> StreamSession::ThreadCpuSeconds() {
    std::map<pid_t, ThreadCpu> threads;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error)) {
        const pid_t thread = std::atoi(task->path().filename().c_str());
        timespec cpu{};
        if (thread <= 0 || clock_gettime(ThreadCpuClock(thread), &cpu) != 0) {
            continue;  // it has ended
        }
        std::string name;
        std::getline(std::ifstream(task->path() / "comm"), name);
        // The "stop" line separates its fields with spaces, so a name must not contain one.
        std::replace(name.begin(), name.end(), ' ', '_');
        threads[thread] = {
            name, static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9};
    }
    return threads;
}

void WriteLine(const std::string& line) {
    const std::string whole = line + "\n";
    for (std::size_t done = 0; done < whole.size();) {
        const ssize_t written = ::write(STDOUT_FILENO, whole.data() + done, whole.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the benchmark has gone
        }
        done += static_cast<std::size_t>(written);
    }
}

StreamSession::StreamSession(std::function<std::uint64_t()> received)
    : m_received(std::move(received)) {}

void StreamSession::SayReady() {
    WriteLine("ready");
}

bool StreamSession::HandleInput() {
    char chunk[256];
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return false;
    }
    m_pending.append(chunk, static_cast<std::size_t>(got));
    // One read may bring several commands or part of one: "count\ngo\nst" runs two and keeps "st"
    // for the next call.
    for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        const std::string command = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        if (!Handle(command)) {
            return false;
        }
    }
    return true;
}

bool StreamSession::Handle(const std::string& command) {
    if (command == "count") {
        WriteLine(std::to_string(m_received()));
    } else if (command == "go") {
        m_processCpuAtGo = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        m_mainCpuAtGo = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        m_threadsAtGo = ThreadCpuSeconds();
        WriteLine(std::to_string(m_received()));
    } else if (command == "stop") {
        // Main is read before process here and after it at "go", so the process span encloses the
        // main span and their difference, the other threads' CPU, does not dip below zero.
        const double main = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m_mainCpuAtGo;
        const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_processCpuAtGo;
        char figures[96];
        std::snprintf(figures, sizeof figures, "%llu %.0f %.0f",
                      static_cast<unsigned long long>(m_received()), (process - main) * 1e9,
                      main * 1e9);
        std::string line = figures;
        for (const auto& [thread, now] : ThreadCpuSeconds()) {
            const auto atGo = m_threadsAtGo.find(thread);
            // A thread born after "go" counts from zero. One that ended before "stop" is not
            // listed, though its CPU remains in the process figure.
            const double used =
                now.seconds - (atGo == m_threadsAtGo.end() ? 0 : atGo->second.seconds);
            char share[32];
            std::snprintf(share, sizeof share, "=%.1f", used * 1e3);
            line.append(" ").append(std::to_string(thread)).append(":").append(now.name);
            line.append(share);
        }
        WriteLine(line);
    } else if (command == "quit") {
        return false;
    } else {
        std::fprintf(stderr, "unknown command \"%s\"\n", command.c_str());
        return false;
    }
    return true;
}
