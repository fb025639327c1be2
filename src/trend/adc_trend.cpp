/*
 * Stamps decoded board replies and hands each accepted one to the sample ring and, while
 * recording, to the recorder as a finished CSV line. One mutex guards the ring, the channel name
 * and the recording's start time; the recorder locks for itself. A sample takes the recorder's
 * lock inside this one, so nothing may take the two in the opposite order.
 */
#include "trend/adc_trend.h"

#include "text/utf8.h"
#include "trend/csv_line.h"

namespace trend {

Timestamp CurrentTime() {
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::milliseconds>(steady).count(),
            std::chrono::system_clock::now()};
}

AdcTrend::AdcTrend(std::function<Timestamp()> clock) : m_clock(std::move(clock)) {}

void AdcTrend::TakeSample(protocol::ReplyForm form, const protocol::BoardStateRecord& state) {
    if (form != protocol::ReplyForm::Adc && form != protocol::ReplyForm::Input) {
        return;
    }
    const Timestamp now = m_clock();
    std::lock_guard lock(m_mutex);
    m_ring.Push({now.steadyMs, state.m_nAdcValue});
    if (!m_recorder.Recording()) {
        return;
    }
    // The record only views m_channelUtf8, so the lock must hold until FormatCsvLine has built its
    // own string.
    CsvRecord record{text::ToLocalTime(now.wall),
                     now.steadyMs - m_recordingStartMs,
                     m_channelUtf8,
                     state.m_nAdcValue,
                     std::nullopt,
                     std::nullopt};
    if (form == protocol::ReplyForm::Input) {
        record.portBLevels = state.m_nPortBLevels;
        record.portCLevels = state.m_nPortCLevels;
    }
    m_recorder.Append(FormatCsvLine(record));
}

void AdcTrend::SetChannel(std::u16string name) {
    // Converted before the lock, to keep the reader thread's wait short, and before `name` is
    // moved away below.
    std::string utf8 = text::ToUtf8(name);
    std::lock_guard lock(m_mutex);
    m_channel = std::move(name);
    m_channelUtf8 = std::move(utf8);
}

std::u16string AdcTrend::Channel() const {
    std::lock_guard lock(m_mutex);
    return m_channel;
}

std::uint64_t AdcTrend::SampleCount() const {
    std::lock_guard lock(m_mutex);
    return m_ring.PushCount();
}

DecimatedTrace AdcTrend::Decimate(TimeWindow window, int columns) const {
    std::lock_guard lock(m_mutex);
    return trend::Decimate(m_ring, window, columns);
}

SampleRing AdcTrend::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_ring;
}

bool AdcTrend::StartRecording(const std::filesystem::path& path) {
    return StartRecordingWith([&] { return m_recorder.Start(path); });
}

bool AdcTrend::StartRecording(std::unique_ptr<RecordingSink> sink) {
    return StartRecordingWith([&] { return m_recorder.Start(std::move(sink)); });
}

bool AdcTrend::StartRecordingWith(const std::function<bool()>& start) {
    // The lines of a recording under way keep their own start.
    m_recorder.Stop(u"");
    const std::int64_t nowMs = m_clock().steadyMs;
    {
        std::lock_guard lock(m_mutex);
        // Set before `start` opens the recorder to lines, or the first of them would count from
        // the previous start. With 5000 here, a sample stamped 6500 is written as 1500.
        m_recordingStartMs = nowMs;
    }
    return start();
}

void AdcTrend::StopRecording(std::u16string reason) {
    m_recorder.Stop(std::move(reason));
}

RecordingStatus AdcTrend::Recording() const {
    return m_recorder.Status();
}

}  // namespace trend
