#pragma once

// What the threads of this process are blocked in, as /proc shows it: a test waits for a thread
// to reach a blocking call instead of sleeping, and sees a write still under way in the kernel.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace linux_test {

inline constexpr auto kBlockedCallLimit = std::chrono::seconds(10);

struct BlockedCall {
    long number = -1;
    unsigned long long firstArgument = 0;
};

// The system call that thread `tid` of this process is blocked in; empty while the thread runs,
// or once it has ended.
inline std::optional<BlockedCall> BlockedCallOf(pid_t tid) {
    // "<number> <arguments...> <sp> <pc>" while blocked in a call, "running" otherwise.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    BlockedCall call;
    if (!(file >> call.number) || call.number < 0 || !(file >> std::hex >> call.firstArgument)) {
        return std::nullopt;
    }
    return call;
}

// Waits until thread `tid` is blocked in a read().
inline bool WaitUntilBlockedReading(pid_t tid) {
    const auto deadline = std::chrono::steady_clock::now() + kBlockedCallLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto call = BlockedCallOf(tid);
        if (call && call->number == SYS_read) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Whether some thread of this process is blocked in a write() to the file at `path`.
inline bool SomeThreadBlockedWriting(const std::string& path) {
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error)) {
        const auto call = BlockedCallOf(std::stoi(task->path().filename().string()));
        if (!call || call->number != SYS_write) {
            continue;
        }
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(
            "/proc/self/fd/" + std::to_string(call->firstArgument), unreadable);
        if (!unreadable && target == path) {
            return true;
        }
    }
    return false;
}

// The number of threads of this process.
inline int ThreadCount() {
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error)) {
        ++count;
    }
    return count;
}

}  // namespace linux_test
