// The recording file: what reaches it and when, and the writes that fail.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "trend/csv_line.h"
#include "trend/csv_recorder.h"

namespace trend {
namespace {

namespace fs = std::filesystem;

class CsvRecorderTest : public ::testing::Test {
  protected:
    CsvRecorderTest() {
        folder = fs::temp_directory_path() /
                 ("porvik_recorder_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~CsvRecorderTest() override { fs::remove_all(folder); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string Line(int n) { return "line " + std::to_string(n) + "\r\n"; }

    fs::path folder;
};

TEST_F(CsvRecorderTest, LinesReachTheFileWithinTheFlushPeriodAndAllOfThemOnStop) {
    const fs::path file = folder / "rec.csv";
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.Start(file, 1'000));
    EXPECT_EQ(Contents(file), CsvHeader());

    recorder.Append(Line(1));
    recorder.FlushIfDue(1'000 + CsvRecorder::kFlushPeriodMs - 1);
    EXPECT_EQ(Contents(file), CsvHeader());
    EXPECT_EQ(recorder.LinesWritten(), 0u);  // gathered, not yet written
    recorder.FlushIfDue(1'000 + CsvRecorder::kFlushPeriodMs);
    EXPECT_EQ(Contents(file), std::string(CsvHeader()) + Line(1));
    EXPECT_EQ(recorder.LinesWritten(), 1u);

    recorder.Append(Line(2));
    recorder.Stop(u"記録停止");
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.StopReason(), u"記録停止");
    recorder.Append(Line(3));  // after the stop: nothing more
    EXPECT_EQ(Contents(file), std::string(CsvHeader()) + Line(1) + Line(2));
    EXPECT_EQ(recorder.LinesWritten(), 2u);
}

TEST_F(CsvRecorderTest, AStartReplacesAnOldFileAndCountsAnew) {
    const fs::path file = folder / "again.csv";
    std::ofstream(file) << "old contents that are longer than the header\n";
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.Start(file, 0));
    recorder.Append(Line(1));
    recorder.Stop(u"");
    ASSERT_TRUE(recorder.Start(file, 0));
    recorder.Stop(u"");
    EXPECT_EQ(Contents(file), CsvHeader());
    EXPECT_EQ(recorder.LinesWritten(), 0u);
}

TEST_F(CsvRecorderTest, AFileThatCannotBeMadeIsNotRecorded) {
    for (const fs::path& path : {folder / "missing" / "rec.csv", folder}) {
        CsvRecorder recorder;
        EXPECT_FALSE(recorder.Start(path, 0)) << path;
        EXPECT_FALSE(recorder.Recording());
        EXPECT_TRUE(recorder.StopReason().starts_with(u"ファイルを作れません: ")) << path;
        recorder.Append(Line(1));
        EXPECT_EQ(recorder.LinesWritten(), 0u);
    }
}

TEST_F(CsvRecorderTest, AFullDeviceStopsTheRecordingAtOnce) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    CsvRecorder recorder;
    EXPECT_FALSE(recorder.Start("/dev/full", 0));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.StopReason(), u"書き込みに失敗しました: No space left on device");
    EXPECT_EQ(recorder.LinesWritten(), 0u);
}

// A file size limit stands in for a disk that fills up during a recording: only lines whose
// end reached the file count, and the recording stops with the reason.
TEST_F(CsvRecorderTest, ADiskThatFillsMidwayStopsTheRecordingAndCountsOnlyWholeLines) {
    const fs::path file = folder / "full.csv";
    const rlim_t limit = CsvHeader().size() + 3 * Line(1).size() + 4;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    CsvRecorder recorder;
    const bool started = recorder.Start(file, 0);
    for (int n = 1; n <= 10; ++n) {
        recorder.Append(Line(n));
    }
    recorder.FlushIfDue(CsvRecorder::kFlushPeriodMs);
    const bool stillRecording = recorder.Recording();
    recorder.Append(Line(11));
    recorder.Stop(u"記録停止");
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(started);
    EXPECT_FALSE(stillRecording);
    EXPECT_EQ(recorder.StopReason(), u"書き込みに失敗しました: File too large");
    EXPECT_EQ(recorder.LinesWritten(), 3u);
    const std::string contents = Contents(file);
    EXPECT_EQ(contents.size(), limit);
    EXPECT_TRUE(contents.starts_with(std::string(CsvHeader()) + Line(1) + Line(2) + Line(3)));
}

}  // namespace
}  // namespace trend
