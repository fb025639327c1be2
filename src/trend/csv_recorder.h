#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace trend {

// Where a recording's bytes go: the file, or a stand-in in tests.
class RecordingSink {
  public:
    struct WriteResult {
        std::size_t written;  // bytes that reached the sink
        int error;            // the errno when fewer than all of them did
    };

    virtual ~RecordingSink() = default;
    virtual WriteResult Write(std::string_view bytes) = 0;
    // Takes back the last `bytes` bytes written; 0, or the errno when that fails.
    virtual int TakeBack(std::size_t bytes) = 0;
    // 0, or the errno of a close that failed: what was written may then be lost.
    virtual int Close() = 0;
};

// Creates (or empties) the file at `path`; null, with errno set, when it cannot be made.
std::unique_ptr<RecordingSink> CreateRecordingFile(const std::filesystem::path& path);

struct RecordingStatus {
    bool recording = false;
    std::uint64_t linesWritten = 0;
    // Lines that never reached the file whole: no room while the sink was stalled, or a write
    // that failed.
    std::uint64_t linesLost = 0;
    // Why the last recording stopped (or could not start); empty while none has stopped.
    std::u16string stopReason;
};

// Writes one recording: the header at once, then the lines that other threads hand over,
// written by a thread of the recorder's own at least every flush period, sooner once enough has
// gathered. Handing a line over never waits for the sink: while the sink is stalled, lines
// gather up to a bound, and a line that finds no room is lost and counted. A write that fails
// ends the recording and keeps why. Start and Stop come from one thread at a time; Append from
// any thread.
class CsvRecorder {
  public:
    static constexpr std::chrono::milliseconds kFlushPeriod{250};
    // Gathered text of this size is written at once instead of at the end of the period.
    static constexpr std::size_t kWriteSoonBytes = 64 * 1024;
    // What may gather while the sink is stalled: some 40 s of replies at one a millisecond.
    static constexpr std::size_t kMaxPendingBytes = 2 * 1024 * 1024;

    explicit CsvRecorder(std::chrono::milliseconds flushPeriod = kFlushPeriod);
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    // Stops a recording under way, then starts one into the file at `path` (or into `sink`) and
    // writes the header. False, with the reason in the status, when that fails.
    bool Start(const std::filesystem::path& path);
    bool Start(std::unique_ptr<RecordingSink> sink);
    // Hands one whole line over while recording; ignored otherwise.
    void Append(std::string_view line);
    // Writes what has gathered, closes the sink and returns once that is done. `reason` says why
    // recording stopped, unless a failure on the way says it instead.
    void Stop(std::u16string reason);

    bool Recording() const;
    RecordingStatus Status() const;

  private:
    void WriteLoop();
    // Writer thread, lock held: ends the recording with `reason` and closes the sink.
    void Finish(std::unique_lock<std::mutex>& lock, std::u16string reason);

    const std::chrono::milliseconds m_flushPeriod;
    std::thread m_writer;

    // Guards everything below; the sink is written and closed without it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<RecordingSink> m_sink;
    bool m_accepting = false;  // lines are taken
    bool m_stopping = false;
    std::u16string m_requestedStopReason;
    std::string m_pending;
    std::uint64_t m_pendingLines = 0;
    RecordingStatus m_status;
};

}  // namespace trend
