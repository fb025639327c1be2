// Samples taken from decoded replies, and the lines they become while recording.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "protocol/reply_decoder.h"
#include "stalling_sink.h"
#include "trend/adc_trend.h"
#include "trend/csv_line.h"

namespace trend {
namespace {

namespace fs = std::filesystem;
using protocol::ReplyForm;

class AdcTrendTest : public ::testing::Test {
  protected:
    // Removes the recording even when a test fails early. A file that was not created is no error.
    ~AdcTrendTest() override { fs::remove(file); }

    // A clock that tests move by hand.
    AdcTrend trend{[this] { return Timestamp{nowMs, std::chrono::system_clock::time_point{}}; }};
    // The clock reads this at each call, so a test sets the time by assigning it.
    std::int64_t nowMs = 10'000;
    // The process ID keeps test processes running side by side off each other's file.
    fs::path file = fs::temp_directory_path() / ("porvik_trend_" + std::to_string(::getpid()));
};

TEST_F(AdcTrendTest, AdcAndInputRepliesBecomeSamplesAndLinesOtherFormsDoNot) {
    protocol::BoardStateRecord state;
    trend.SetChannel(u"AN5");
    ASSERT_TRUE(trend.StartRecording(file));

    // The port state and version replies must add neither a sample nor a line, though they go
    // through the same call.
    const struct {
        const char* text;
        std::int64_t atMs;
    } replies[] = {
        {"adc v=0x0200 ch=0x05", 10'000},
        {"b l:f0 t:f0 w:00 a:00  c l:01 t:fc a:00", 10'001},
        {"inp adc=0x03ff rb=0x10 rc=0x01", 10'020},
        {"ver 1.0", 10'021},
    };
    for (const auto& reply : replies) {
        nowMs = reply.atMs;
        std::u16string text(reply.text, reply.text + std::strlen(reply.text));
        trend.TakeSample(protocol::DecodeReply(text, state), state);
    }
    // Stopped before the file is read, so that the recorded lines have been written out.
    trend.StopRecording(u"記録停止");

    EXPECT_EQ(trend.Snapshot().Copy(), (std::vector<AdcSample>{{10'000, 0x200}, {10'020, 0x3ff}}));
    EXPECT_EQ(trend.SampleCount(), 2u);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    // The wall clock stands at the epoch, whose local time depends on the time zone. The expected
    // 23 characters of date and time are therefore taken from a formatted line.
    const std::string time = FormatCsvLine({text::ToLocalTime({}), 0, "", 0, {}, {}}).substr(0, 23);
    // The second column is the milliseconds since the recording began, 10,020 - 10,000 = 20. An
    // ADC reply carries no ports, so its last two columns stay empty.
    EXPECT_EQ(contents.str(), std::string(CsvHeader()) + time + ",0,AN5,512,2.502,,\r\n" + time +
                                  ",20,AN5,1023,5.000,0x10,0x01\r\n");
    const RecordingStatus status = trend.Recording();
    EXPECT_FALSE(status.recording);
    EXPECT_EQ(status.linesWritten, 2u);
    EXPECT_EQ(status.stopReason, u"記録停止");
}

TEST_F(AdcTrendTest, TheWindowEndingNowDecimatesTheRing) {
    protocol::BoardStateRecord state;
    for (std::int32_t value : {100, 700, 300}) {
        state.m_nAdcValue = value;
        trend.TakeSample(ReplyForm::Adc, state);
        nowMs += 1'000;
    }
    // Now is 13,000, so the window starts at 10,500 and each of the five columns spans 500 ms. The
    // samples at 11,000 and 12,000 lie on column borders and count for the earlier column: 0 and
    // 2.
    const DecimatedTrace trace = trend.Decimate({nowMs, 2'500}, 5);
    EXPECT_EQ(trace.stats.count, 2);  // the first is 3 s old
    EXPECT_EQ(trace.stats.latest, 300);
    EXPECT_EQ(trace.columns[0], (ColumnRange{700, 700}));
    EXPECT_EQ(trace.columns[2], (ColumnRange{300, 300}));
}

// The reader thread takes a sample for every reply; a recording that stops while the disk holds
// its last write must not hold the reader meanwhile.
TEST_F(AdcTrendTest, AStopThatWaitsForTheDiskNeverHoldsTheReader) {
    constexpr int kSamplesWhileHeld = 100;
    trend_test::StallingSink sink;
    ASSERT_TRUE(trend.StartRecording(sink.Take()));
    const protocol::BoardStateRecord state;
    trend.TakeSample(ReplyForm::Adc, state);  // a line for the stop to write
    sink.Stall();
    auto stop = std::async(std::launch::async, [&] { trend.StopRecording(u"記録停止"); });
    // Without this wait the reader could finish before the stop reaches the disk, and the test
    // would prove nothing.
    ASSERT_TRUE(sink.WaitForWrites(2));  // the stop's write is held

    auto reader = std::async(std::launch::async, [&] {
        for (int n = 0; n < kSamplesWhileHeld; ++n) {
            trend.TakeSample(ReplyForm::Adc, state);
        }
    });
    const bool readerFinished =
        reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Must come before the assertion. A future from std::async waits for its thread when
    // destroyed, so a fatal failure with the sink still stalled would hang the test.
    sink.Release();
    stop.wait();
    ASSERT_TRUE(readerFinished) << "the reader waited for the disk";
    EXPECT_EQ(trend.SampleCount(), 1u + kSamplesWhileHeld);
    // The samples taken during the stop are counted but not recorded. The one line is from the
    // sample before it.
    EXPECT_EQ(trend.Recording().linesWritten, 1u);
}

}  // namespace
}  // namespace trend
