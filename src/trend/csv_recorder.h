#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace trend {

// Writes one recording: a header, then lines gathered in memory and written out at least every
// flush period. A write that fails ends the recording and keeps why; only lines that reached the
// file count as written. Not thread-safe: its owner serialises the calls.
class CsvRecorder {
  public:
    static constexpr std::int64_t kFlushPeriodMs = 250;
    // Gathered text beyond this is written at once, so a stalled flusher keeps memory bounded.
    static constexpr std::size_t kMaxPendingBytes = 64 * 1024;

    CsvRecorder() = default;
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    // Creates (or empties) the file and writes the header. False, with the reason in Failure(),
    // when that fails. `nowMs` starts the flush period.
    bool Start(const std::filesystem::path& path, std::int64_t nowMs);
    // Adds one whole line while recording; ignored otherwise.
    void Append(std::string_view line);
    // Writes what is gathered once the flush period has passed since the last write.
    void FlushIfDue(std::int64_t nowMs);
    // Writes what is gathered and closes the file. `reason` says why recording stopped; a write
    // that fails on the way replaces it.
    void Stop(std::u16string reason);

    bool Recording() const { return m_file != nullptr; }
    std::uint64_t LinesWritten() const { return m_linesWritten; }
    // Why the last recording stopped (or could not start); empty while none has stopped.
    const std::u16string& StopReason() const { return m_stopReason; }

  private:
    bool Flush();
    void Fail(std::u16string_view what);

    std::FILE* m_file = nullptr;
    std::string m_pending;
    std::uint64_t m_pendingLines = 0;
    std::uint64_t m_linesWritten = 0;
    std::int64_t m_lastFlushMs = 0;
    std::u16string m_stopReason;
};

}  // namespace trend
