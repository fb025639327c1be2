#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/board_state.h"
#include "protocol/reply_decoder.h"
#include "trend/column_decimator.h"
#include "trend/csv_recorder.h"
#include "trend/sample_ring.h"

namespace trend {

// When a sample was taken: a steady clock for the trend, the wall clock for the recording.
struct Timestamp {
    std::int64_t steadyMs;
    std::chrono::system_clock::time_point wall;
};

Timestamp CurrentTime();

// The ADC values the board reports, kept for the trend window and written to the recording.
// The reader thread takes samples; the UI thread reads them and starts and stops recording.
class AdcTrend {
  public:
    explicit AdcTrend(std::function<Timestamp()> clock = CurrentTime);

    // Reader thread: an ADC or an input reply, just decoded into `state`, becomes a sample and,
    // while recording, a line. Other forms are left alone.
    void TakeSample(protocol::ReplyForm form, const protocol::BoardStateRecord& state);

    // The name of the channel applied now, for the lines that follow; empty for none.
    void SetChannel(std::u16string name);
    std::u16string Channel() const;

    std::int64_t NowMs() const { return m_clock().steadyMs; }
    // Samples taken so far, including those that have aged out of the ring.
    std::uint64_t SampleCount() const;
    DecimatedTrace Decimate(TimeWindow window, int columns) const;
    // A copy of the samples of the last minute, for a picture that stands still.
    SampleRing Snapshot() const;

    // Starts a recording into `path` (or `sink`), stopping one under way; false with the reason
    // in the status when the file cannot be made. These and StopRecording wait for the disk, so
    // they never run under the lock that taking a sample takes.
    bool StartRecording(const std::filesystem::path& path);
    bool StartRecording(std::unique_ptr<RecordingSink> sink);
    void StopRecording(std::u16string reason);
    RecordingStatus Recording() const;

  private:
    bool StartRecordingWith(const std::function<bool()>& start);

    const std::function<Timestamp()> m_clock;
    mutable std::mutex m_mutex;
    SampleRing m_ring;
    std::u16string m_channel;
    std::string m_channelUtf8;
    CsvRecorder m_recorder;
    std::int64_t m_recordingStartMs = 0;
};

}  // namespace trend
