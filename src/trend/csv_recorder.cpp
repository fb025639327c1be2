/*
 * Moves recorded lines from the threads that append them to a file through one writer thread.
 * Append puts text into a shared buffer under the mutex; WriteLoop swaps that buffer out and
 * writes it with the mutex free, so a slow disk holds up no appender. A recording ends in Finish,
 * on the writer thread, after Stop asks for it or a write falls short. Stop must still join the
 * writer before another can start.
 */
#include "trend/csv_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "text/error_text.h"
#include "trend/csv_line.h"

namespace trend {
namespace {

class FileSink : public RecordingSink {
  public:
    explicit FileSink(std::FILE* file) : m_file(file) {
        // The recorder gathers the lines itself; the C library's buffer would hide what
        // reached the file and what did not.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    }
    ~FileSink() override {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    WriteResult Write(std::string_view bytes) override {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        m_size += written;
        // errno may still be 0 after a short write; WriteFailure then reports EIO.
        return {written, written == bytes.size() ? 0 : errno};
    }

    int TakeBack(std::size_t bytes) override {
        // Capped at what was written, so the size cannot wrap below zero.
        const std::uint64_t size = m_size - std::min<std::uint64_t>(bytes, m_size);
#ifdef _WIN32
        const int error = _chsize_s(_fileno(m_file), static_cast<long long>(size));
#else
        const int error = ::ftruncate(fileno(m_file), static_cast<off_t>(size)) == 0 ? 0 : errno;
#endif
        if (error != 0) {
            return error;
        }
        m_size = size;
        // The stream still stands at the old end; writing there would leave a gap of zero bytes.
        return std::fseek(m_file, 0, SEEK_END) == 0 ? 0 : errno;
    }

    int Close() override {
        errno = 0;
        const int result = std::fclose(m_file);
        // fclose gives up the stream even when it fails, so the destructor must not close it
        // again.
        m_file = nullptr;
        return result == 0 ? 0 : errno;
    }

  private:
    std::FILE* m_file;
    std::uint64_t m_size = 0;  // what this sink has written: the file is made empty
};

std::u16string WriteFailure(int error) {
    return u"書き込みに失敗しました: " + text::ErrorText(error != 0 ? error : EIO);
}

}  // namespace

std::unique_ptr<RecordingSink> CreateRecordingFile(const std::filesystem::path& path) {
#ifdef _WIN32
    // Binary mode, or the C library would turn each LF into CR LF and double the CR.
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_unique<FileSink>(file);
}

CsvRecorder::CsvRecorder(std::chrono::milliseconds flushPeriod) : m_flushPeriod(flushPeriod) {}

CsvRecorder::~CsvRecorder() {
    Stop(u"");
}

bool CsvRecorder::Start(const std::filesystem::path& path) {
    Stop(u"");
    errno = 0;
    std::unique_ptr<RecordingSink> sink = CreateRecordingFile(path);
    if (sink == nullptr) {
        const int error = errno != 0 ? errno : EIO;
        std::lock_guard lock(m_mutex);
        m_status = {};
        m_status.stopReason = u"ファイルを作れません: " + text::ErrorText(error);
        return false;
    }
    return Start(std::move(sink));
}

bool CsvRecorder::Start(std::unique_ptr<RecordingSink> sink) {
    // Also joins a writer that ended by itself after a failed write; assigning to m_writer while
    // it is joinable would terminate the program.
    Stop(u"");
    const std::string_view header = CsvHeader();
    const RecordingSink::WriteResult result = sink->Write(header);
    std::unique_lock lock(m_mutex);
    m_status = {};
    if (result.written != header.size()) {
        m_status.stopReason = WriteFailure(result.error);
        lock.unlock();
        sink->Close();
        return false;
    }
    m_sink = std::move(sink);
    m_pending.clear();
    m_pendingLines = 0;
    m_stopping = false;
    m_requestedStopReason.clear();
    try {
        // The new thread waits for the mutex held here, so it cannot finish before the flags below
        // are set.
        m_writer = std::thread([this] { WriteLoop(); });
    } catch (const std::system_error&) {
        m_status.stopReason = u"記録を始められません";
        std::unique_ptr<RecordingSink> unused = std::move(m_sink);
        lock.unlock();
        unused->Close();
        return false;
    }
    m_accepting = true;
    m_status.recording = true;
    return true;
}

void CsvRecorder::Append(std::string_view line) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_accepting) {
            return;
        }
        const std::size_t before = m_pending.size();
        if (before + line.size() > kMaxPendingBytes) {
            ++m_status.linesLost;
            return;
        }
        m_pending += line;
        ++m_pendingLines;
        // Wakes the writer only where one of its two waits can end: at the first text, and on
        // crossing 65,536 bytes. From 65,500 a 50-byte line wakes it; the next one does not.
        wake = before == 0 || (before < kWriteSoonBytes && m_pending.size() >= kWriteSoonBytes);
    }
    if (wake) {
        m_wake.notify_one();
    }
}

void CsvRecorder::Stop(std::u16string reason) {
    {
        std::lock_guard lock(m_mutex);
        // Joinable means started and not yet joined, even if the recording already failed; its own
        // reason then stands.
        if (!m_writer.joinable()) {
            return;
        }
        m_stopping = true;
        m_accepting = false;
        m_requestedStopReason = std::move(reason);
    }
    m_wake.notify_one();
    m_writer.join();
}

bool CsvRecorder::Recording() const {
    std::lock_guard lock(m_mutex);
    return m_status.recording;
}

RecordingStatus CsvRecorder::Status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void CsvRecorder::WriteLoop() {
    std::string batch;
    auto lastWrite = std::chrono::steady_clock::now();  // the header's, just before
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
        // Lines gather until the period since the last write has passed, so a flood of replies
        // costs one write a period.
        m_wake.wait_until(lock, lastWrite + m_flushPeriod,
                          [&] { return m_stopping || m_pending.size() >= kWriteSoonBytes; });
        // Empty here only when stopping: what had gathered is written first, and the next round
        // finds nothing left.
        if (m_pending.empty()) {
            Finish(lock, {});
            return;
        }
        batch.swap(m_pending);
        const std::uint64_t lines = std::exchange(m_pendingLines, 0);
        // Usable without the lock because, while this thread runs, only its own call to Finish
        // moves m_sink away.
        RecordingSink& sink = *m_sink;
        lock.unlock();
        const RecordingSink::WriteResult result = sink.Write(batch);
        lastWrite = std::chrono::steady_clock::now();
        lock.lock();
        if (result.written == batch.size()) {
            m_status.linesWritten += lines;
            batch.clear();
            continue;
        }
        // A line whose end reached the sink was written; the rest and what gathered meanwhile
        // are lost. The start of a cut line is taken back, so the file ends with a whole line.
        const std::string_view reached(batch.data(), result.written);
        const auto whole =
            static_cast<std::uint64_t>(std::count(reached.begin(), reached.end(), '\n'));
        const std::size_t lastLineEnd = reached.rfind('\n');
        // If 25 bytes of three 10-byte lines get through, two lines are whole, the last end is at
        // 19 and 5 bytes are cut.
        const std::size_t cut =
            reached.size() - (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
        if (cut > 0) {
            lock.unlock();
            sink.TakeBack(cut);  // should this fail too, the write's failure is still the reason
            lock.lock();
        }
        m_status.linesWritten += whole;
        // The lock is kept from here until Finish refuses new lines, so none slips in uncounted.
        m_status.linesLost += lines - whole + m_pendingLines;
        m_pending.clear();
        m_pendingLines = 0;
        Finish(lock, WriteFailure(result.error));
        return;
    }
}

void CsvRecorder::Finish(std::unique_lock<std::mutex>& lock, std::u16string reason) {
    m_accepting = false;
    std::unique_ptr<RecordingSink> sink = std::move(m_sink);
    lock.unlock();
    const int closeError = sink->Close();
    sink.reset();
    // A failed write outranks a failed close, and both outrank the reason given to Stop.
    if (reason.empty() && closeError != 0) {
        reason = u"ファイルを閉じられません: " + text::ErrorText(closeError);
    }
    lock.lock();
    m_status.stopReason = reason.empty() ? std::move(m_requestedStopReason) : std::move(reason);
    m_status.recording = false;
}

}  // namespace trend
