#include "trend/csv_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "trend/csv_line.h"

namespace trend {
namespace {

std::FILE* CreateForWriting(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// The C library's text for errno, which is ASCII in the C locale the program runs in.
std::u16string ErrnoText(int error) {
    const char* text = std::strerror(error);
    return std::u16string(text, text + std::strlen(text));
}

std::u16string WriteFailure(int error) {
    return u"書き込みに失敗しました: " + ErrnoText(error != 0 ? error : EIO);
}

}  // namespace

CsvRecorder::~CsvRecorder() {
    Stop(u"");
}

bool CsvRecorder::Start(const std::filesystem::path& path, std::int64_t nowMs) {
    Stop(u"");
    m_linesWritten = 0;
    m_stopReason.clear();
    m_file = CreateForWriting(path);
    if (m_file == nullptr) {
        m_stopReason = u"ファイルを作れません: " + ErrnoText(errno);
        return false;
    }
    // Our own buffer decides what counts as written; the C library's would hide failures.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_lastFlushMs = nowMs;
    m_pending.clear();
    m_pendingLines = 0;
    const std::string_view header = CsvHeader();
    errno = 0;
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size()) {
        Fail(WriteFailure(errno));
        return false;
    }
    return true;
}

void CsvRecorder::Append(std::string_view line) {
    if (m_file == nullptr) {
        return;
    }
    m_pending += line;
    ++m_pendingLines;
    if (m_pending.size() >= kMaxPendingBytes) {
        Flush();
    }
}

void CsvRecorder::FlushIfDue(std::int64_t nowMs) {
    if (m_file != nullptr && nowMs - m_lastFlushMs >= kFlushPeriodMs) {
        m_lastFlushMs = nowMs;
        Flush();
    }
}

bool CsvRecorder::Flush() {
    if (m_pending.empty()) {
        return true;
    }
    errno = 0;
    const std::size_t written = std::fwrite(m_pending.data(), 1, m_pending.size(), m_file);
    if (written == m_pending.size()) {
        m_linesWritten += m_pendingLines;
        m_pending.clear();
        m_pendingLines = 0;
        return true;
    }
    const int error = errno;
    // A line whose end reached the file was written.
    m_linesWritten += static_cast<std::uint64_t>(std::count(
        m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(written), '\n'));
    Fail(WriteFailure(error));
    return false;
}

void CsvRecorder::Stop(std::u16string reason) {
    if (m_file == nullptr) {
        return;
    }
    if (!Flush()) {
        return;  // Fail has closed the file and kept its reason
    }
    m_stopReason = std::move(reason);
    errno = 0;
    if (std::fclose(m_file) != 0) {
        m_file = nullptr;
        m_stopReason = u"ファイルを閉じられません: " + ErrnoText(errno != 0 ? errno : EIO);
        return;
    }
    m_file = nullptr;
}

void CsvRecorder::Fail(std::u16string_view what) {
    std::fclose(m_file);
    m_file = nullptr;
    m_pending.clear();
    m_pendingLines = 0;
    m_stopReason = what;
}

}  // namespace trend
