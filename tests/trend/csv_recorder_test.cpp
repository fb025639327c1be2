// The recording: what reaches the file and when, a disk that stalls, and the writes that fail.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "german_locale.h"
#include "stalling_sink.h"
#include "trend/csv_line.h"
#include "trend/csv_recorder.h"

namespace trend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trend_test::StallingSink;

// A period that never ends within a test: only the size of what gathered, or a stop, writes.
constexpr auto kNoPeriod = std::chrono::hours(1);

std::string Line(int n) {
    return "line " + std::to_string(n) + "\r\n";
}

std::string Lines(int first, int last) {
    std::string lines;
    for (int n = first; n <= last; ++n) {
        lines += Line(n);
    }
    return lines;
}

TEST(CsvRecorderTest, LinesGatherIntoOneWriteAndAStopWritesTheRest) {
    StallingSink sink;
    CsvRecorder recorder(kNoPeriod);
    ASSERT_TRUE(recorder.Start(sink.Take()));
    EXPECT_EQ(sink.Writes(), std::vector<std::string>{std::string(CsvHeader())});
    EXPECT_TRUE(recorder.Recording());

    for (int n = 1; n <= 3; ++n) {
        recorder.Append(Line(n));
    }
    recorder.Stop(u"記録停止");
    recorder.Append(Line(4));  // after the stop: nothing more

    EXPECT_EQ(sink.Writes(), (std::vector<std::string>{std::string(CsvHeader()), Lines(1, 3)}));
    EXPECT_TRUE(sink.Closed());
    const RecordingStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    EXPECT_EQ(status.linesWritten, 3u);
    EXPECT_EQ(status.linesLost, 0u);
    EXPECT_EQ(status.stopReason, u"記録停止");
}

TEST(CsvRecorderTest, TheFlushPeriodWritesWithoutAStop) {
    StallingSink sink;
    CsvRecorder recorder(20ms);
    ASSERT_TRUE(recorder.Start(sink.Take()));
    recorder.Append(Line(1));
    ASSERT_TRUE(sink.WaitForWrites(2));
    EXPECT_TRUE(recorder.Recording());
    recorder.Stop(u"");
    EXPECT_EQ(sink.Writes(), (std::vector<std::string>{std::string(CsvHeader()), Line(1)}));
    EXPECT_EQ(recorder.Status().linesWritten, 1u);
}

// Without waiting for the period: the write that the size sets off holds every line up to the
// one that reached the size, so none of them was written before.
TEST(CsvRecorderTest, EnoughGatheredIsWrittenAtOnce) {
    StallingSink sink;
    CsvRecorder recorder(kNoPeriod);
    ASSERT_TRUE(recorder.Start(sink.Take()));
    std::string appended;
    int lines = 0;
    while (appended.size() < CsvRecorder::kWriteSoonBytes) {
        appended += Line(++lines);
        recorder.Append(Line(lines));
    }
    ASSERT_TRUE(sink.WaitForWrites(2));
    EXPECT_EQ(sink.Writes()[1], appended);
    recorder.Stop(u"");
    EXPECT_EQ(sink.Writes().size(), 2u);
    EXPECT_EQ(recorder.Status().linesWritten, static_cast<std::uint64_t>(lines));
}

// The reader thread hands lines over while the disk holds a write: it never waits, the lines
// that find no room are counted as lost, and the rest reach the file in order once the disk
// moves again.
TEST(CsvRecorderTest, AStalledSinkNeverHoldsWhoAppendsAndCountsTheLinesWithoutRoom) {
    StallingSink sink;
    CsvRecorder recorder(kNoPeriod);
    ASSERT_TRUE(recorder.Start(sink.Take()));
    sink.Stall();
    int lines = 0;
    std::string held;
    while (held.size() < CsvRecorder::kWriteSoonBytes) {
        held += Line(++lines);
        recorder.Append(Line(lines));
    }
    ASSERT_TRUE(sink.WaitForWrites(2));  // the writer now waits in the held write

    // Every line of the flood has the same size, so exactly `room` of them fit.
    constexpr int kFloodStart = 1'000'000;
    const int room = static_cast<int>(CsvRecorder::kMaxPendingBytes / Line(kFloodStart).size());
    constexpr int kBeyondRoom = 1000;
    auto reader = std::async(std::launch::async, [&] {
        for (int n = 0; n < room + kBeyondRoom; ++n) {
            recorder.Append(Line(kFloodStart + n));
        }
    });
    const bool readerFinished = reader.wait_for(10s) == std::future_status::ready;
    sink.Release();
    ASSERT_TRUE(readerFinished) << "appending waited for the stalled sink";
    EXPECT_EQ(recorder.Status().linesLost, static_cast<std::uint64_t>(kBeyondRoom));

    recorder.Stop(u"記録停止");
    const RecordingStatus status = recorder.Status();
    EXPECT_EQ(status.linesWritten, static_cast<std::uint64_t>(lines + room));
    EXPECT_EQ(status.linesLost, static_cast<std::uint64_t>(kBeyondRoom));
    std::string expected = std::string(CsvHeader()) + held;
    for (int n = 0; n < room; ++n) {
        expected += Line(kFloodStart + n);
    }
    EXPECT_TRUE(sink.Contents() == expected) << "the file holds other lines";
}

TEST(CsvRecorderTest, AFailedWriteOrCloseEndsTheRecordingWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(StallingSink&)> fail;
        std::uint64_t written;
        std::uint64_t lost;
        std::u16string reason;
        std::string lines;  // what the sink keeps after the header
    };
    const Case cases[] = {
        {"a write cut short: only whole lines count",
         [](StallingSink& sink) { sink.FailNextWrite(Line(1).size() + 2, ENOSPC); }, 1, 2,
         u"書き込みに失敗しました: No space left on device", Line(1)},
        {"a write that fails without saying why",
         [](StallingSink& sink) { sink.FailNextWrite(0, 0); }, 0, 3,
         u"書き込みに失敗しました: Input/output error", ""},
        {"a close that fails: what was written may be lost",
         [](StallingSink& sink) { sink.FailClose(EIO); }, 3, 0,
         u"ファイルを閉じられません: Input/output error", Lines(1, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StallingSink sink;
        CsvRecorder recorder(kNoPeriod);
        ASSERT_TRUE(recorder.Start(sink.Take()));
        c.fail(sink);
        for (int n = 1; n <= 3; ++n) {
            recorder.Append(Line(n));
        }
        recorder.Stop(u"記録停止");
        const RecordingStatus status = recorder.Status();
        EXPECT_FALSE(status.recording);
        EXPECT_TRUE(sink.Closed());
        EXPECT_EQ(status.linesWritten, c.written);
        EXPECT_EQ(status.linesLost, c.lost);
        EXPECT_EQ(status.stopReason, c.reason);
        EXPECT_EQ(sink.Contents(), std::string(CsvHeader()) + c.lines);
    }
}

// The recording ends when a write fails, not at the next stop, and what comes after is not
// taken; the stop that follows keeps the failure as the reason.
TEST(CsvRecorderTest, AWriteThatFailsEndsTheRecordingAtOnce) {
    StallingSink sink;
    CsvRecorder recorder(20ms);
    ASSERT_TRUE(recorder.Start(sink.Take()));
    sink.FailNextWrite(0, ENOSPC);
    recorder.Append(Line(1));
    ASSERT_TRUE(sink.WaitUntilClosed());
    recorder.Append(Line(2));
    recorder.Stop(u"記録停止");
    const RecordingStatus status = recorder.Status();
    EXPECT_EQ(status.linesWritten, 0u);
    EXPECT_EQ(status.linesLost, 1u);
    EXPECT_EQ(status.stopReason, u"書き込みに失敗しました: No space left on device");
    EXPECT_EQ(sink.Writes().size(), 2u);
}

class CsvRecorderFileTest : public ::testing::Test {
  protected:
    CsvRecorderFileTest() {
        folder = fs::temp_directory_path() /
                 ("porvik_recorder_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~CsvRecorderFileTest() override { fs::remove_all(folder); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
};

TEST_F(CsvRecorderFileTest, AStartReplacesAnOldFileAndCountsAnew) {
    const fs::path file = folder / "again.csv";
    std::ofstream(file) << "old contents that are longer than the header\n";
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.Start(file));
    recorder.Append(Line(1));
    recorder.Stop(u"");
    EXPECT_EQ(Contents(file), std::string(CsvHeader()) + Line(1));
    ASSERT_TRUE(recorder.Start(file));
    recorder.Stop(u"");
    EXPECT_EQ(Contents(file), CsvHeader());
    EXPECT_EQ(recorder.Status().linesWritten, 0u);
}

TEST_F(CsvRecorderFileTest, AFileThatCannotBeMadeIsNotRecorded) {
    for (const fs::path& path : {folder / "missing" / "rec.csv", folder}) {
        CsvRecorder recorder;
        EXPECT_FALSE(recorder.Start(path)) << path;
        EXPECT_FALSE(recorder.Recording());
        EXPECT_TRUE(recorder.Status().stopReason.starts_with(u"ファイルを作れません: ")) << path;
        recorder.Append(Line(1));
        EXPECT_EQ(recorder.Status().linesWritten, 0u);
    }
}

TEST_F(CsvRecorderFileTest, AFullDeviceStopsTheRecordingAtOnce) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    CsvRecorder recorder;
    EXPECT_FALSE(recorder.Start("/dev/full"));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.Status().stopReason, u"書き込みに失敗しました: No space left on device");
    EXPECT_EQ(recorder.Status().linesWritten, 0u);
}

// The C library's message comes in the language and encoding of the user's locale; the window
// shows it as a person there reads it.
TEST_F(CsvRecorderFileTest, TheReasonReadsCorrectlyInTheUsersLanguage) {
    trend_test::GermanLocale locale;
    ASSERT_TRUE(locale.Made()) << "no de_DE.UTF-8 locale here; scripts/test.sh makes it";
    CsvRecorder recorder;
    EXPECT_FALSE(recorder.Start("/dev/full"));
    EXPECT_EQ(recorder.Status().stopReason,
              u"書き込みに失敗しました: Auf dem Gerät ist kein Speicherplatz mehr verfügbar");
}

// A file size limit stands in for a disk that fills up during a recording: only lines whose
// end reached the file count and stay in it, the others are lost, and the recording stops with
// the reason.
TEST_F(CsvRecorderFileTest, ADiskThatFillsMidwayCountsOnlyWholeLines) {
    const fs::path file = folder / "full.csv";
    const rlim_t limit = CsvHeader().size() + 3 * Line(1).size() + 4;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    CsvRecorder recorder;
    const bool started = recorder.Start(file);
    for (int n = 1; n <= 9; ++n) {
        recorder.Append(Line(n));
    }
    recorder.Stop(u"記録停止");
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(started);
    const RecordingStatus status = recorder.Status();
    EXPECT_EQ(status.stopReason, u"書き込みに失敗しました: File too large");
    EXPECT_EQ(status.linesWritten, 3u);
    EXPECT_EQ(status.linesLost, 6u);
    EXPECT_EQ(Contents(file), std::string(CsvHeader()) + Lines(1, 3));
}

}  // namespace
}  // namespace trend
