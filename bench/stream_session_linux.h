#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The reader's side of a stream measurement, in a process of its own: commands from the
// benchmark, one a line on standard input, each answered at once with one line on standard
// output.
//   count  -> the reports received so far
//   go     -> the reports received so far; the CPU clocks start
//   stop   -> "RECEIVED READER_NS MAIN_NS ID:NAME=MS...": the reports received so far, and the
//             CPU time since "go" of every thread but the one that answers (the reader's) and of
//             that one (the main thread, which is the UI thread of the program), then each
//             thread's in milliseconds
//   quit   -> no answer; the session ends
// The answering thread is the one that calls HandleInput, the process's main thread.
class StreamSession {
  public:
    explicit StreamSession(std::function<std::uint64_t()> received);

    // Says "ready" to the benchmark.
    static void SayReady();
    // Takes what standard input holds (waiting for some) and answers each whole line; false
    // once "quit" or the end of the input has come.
    bool HandleInput();

  private:
    struct ThreadCpu {
        std::string name;
        double seconds = 0;
    };
    static std::map<pid_t, ThreadCpu> ThreadCpuSeconds();

    bool Handle(const std::string& command);

    const std::function<std::uint64_t()> m_received;
    std::string m_pending;
    double m_processCpuAtGo = 0;
    double m_mainCpuAtGo = 0;
    std::map<pid_t, ThreadCpu> m_threadsAtGo;
};

// Writes one line to standard output at once.
void WriteLine(const std::string& line);
