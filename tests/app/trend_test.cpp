// The ADC trend window beside the main dialog: opened from the system menu, fed by the reader,
// drawn, frozen, and recording to a file that holds every reply taken while it ran.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/trend_dialog_template.h"
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

namespace fs = std::filesystem;

class TrendTest : public PorvikTest {
  protected:
    ~TrendTest() override { fs::remove(file); }

    headless::Window& OpenTrend(headless::Window& main) {
        main.SystemCommand(IDM_ADCTREND);
        headless::Window* trend = ui.OpenModeless(IDD_ADCTREND);
        EXPECT_NE(trend, nullptr);
        return *trend;
    }

    static std::vector<std::string> FileLines(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // "time,ms,channel,raw,volts,port_b,port_c" split at its commas.
    static std::vector<std::string> Fields(const std::string& line) {
        std::vector<std::string> fields;
        std::stringstream stream(line.substr(0, line.find('\r')));
        for (std::string field; std::getline(stream, field, ',');) {
            fields.push_back(field);
        }
        return fields;
    }

    static std::string InputReply(int value) {
        char text[40];
        std::snprintf(text, sizeof text, "inp adc=0x%04x rb=0x%02x rc=0x%02x", value,
                      (value & 0xF) << 4, value & 0xFF);
        return text;
    }

    static bool TimerRuns(const headless::Window& trend) { return !trend.Timers().empty(); }

    fs::path file =
        fs::temp_directory_path() / ("porvik_trend_app_" + std::to_string(::getpid()) + ".csv");
};

TEST_F(TrendTest, OneWindowOpensFromTheSystemMenuComesForwardAndClosesWithTheDialog) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        EXPECT_EQ(ui.OpenModeless(IDD_ADCTREND), nullptr);
        headless::Window& trend = OpenTrend(window);
        EXPECT_EQ(trend.Owner(), &window);
        EXPECT_EQ(trend.Spec().caption, u"ADCトレンド");

        window.SystemCommand(IDM_ADCTREND | 0x0003);  // the low four bits are the system's
        EXPECT_EQ(ui.ModelessCreated(), 1);
        EXPECT_EQ(trend.TimesBroughtToFront(), 1);

        trend.SystemCommand(w::kScClose);
        EXPECT_TRUE(trend.Destroyed());
        EXPECT_FALSE(window.Ended());
        headless::Window& again = OpenTrend(window);
        EXPECT_EQ(ui.ModelessCreated(), 2);
        EXPECT_TRUE(again.TimerTick());
        window.PressEscape();
    });
    EXPECT_EQ(ui.OpenModeless(IDD_ADCTREND), nullptr);
    EXPECT_EQ(ui.ModalTemplates(), std::vector<int>{IDD_PORVIK_DIALOG});
}

// A flood of input replies while recording, then a stop and more replies: the file holds each
// reply taken while recording, in order, and nothing after the stop.
TEST_F(TrendTest, RecordingHoldsEveryReplyInOrderAndNothingAfterTheStop) {
    const sim::DeviceId board = PlugSilentBoard();
    constexpr int kRecorded = 3000;
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.ChooseListItem(IDC_ADC_CHANNEL, 2);  // AN5
        headless::Window& trend = OpenTrend(window);
        EXPECT_FALSE(trend.Control(IDC_TREND_RECORD_STOP).enabled);

        ui.SetSaveFileAnswer(std::nullopt);  // Cancel: nothing starts
        trend.Click(IDC_TREND_RECORD_START);
        EXPECT_FALSE(trend.Control(IDC_TREND_RECORD_STOP).enabled);
        ui.SetSaveFileAnswer(file.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        EXPECT_EQ(ui.SaveFileQuestions(), 2);
        EXPECT_FALSE(trend.Control(IDC_TREND_RECORD_START).enabled);
        EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_STOP).enabled);

        for (int value = 0; value < kRecorded; ++value) {
            bus.InjectInputReport(board, TextReport(InputReply(value)));
        }
        // The reader takes the sample before it hands the value over.
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x0BB7"; }));
        trend.Click(IDC_TREND_RECORD_STOP);
        EXPECT_EQ(trend.Control(IDC_TREND_RECORD_STATUS).text,
                  u"記録を停止しました (" + file.filename().u16string() + u"): 3000 行を記録");

        bus.InjectInputReport(board, TextReport(InputReply(0x3FF)));
        bus.InjectInputReport(board, TextReport("adc v=0x0123 ch=0x05"));
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x0123"; }));
        trend.TimerTick();
        trend.Paint();
        // The picture has the reply that came after the stop as its latest sample.
        const auto& texts = trend.LastPicture().texts;
        ASSERT_FALSE(texts.empty());
        EXPECT_TRUE(texts.front().text.starts_with(u"AN5  最新 291 (1.422 V)"))
            << Ascii(texts.front().text);
    });

    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), kRecorded + 1u);
    EXPECT_EQ(lines[0], "time,ms_since_start,channel,raw,volts,port_b,port_c\r");
    long long previousMs = 0;
    for (int value = 0; value < kRecorded; ++value) {
        const std::vector<std::string> fields = Fields(lines[value + 1]);
        ASSERT_EQ(fields.size(), 7u) << lines[value + 1];
        EXPECT_EQ(fields[0].size(), 23u) << lines[value + 1];
        EXPECT_GE(std::stoll(fields[1]), previousMs);
        previousMs = std::stoll(fields[1]);
        EXPECT_EQ(fields[2], "AN5");
        ASSERT_EQ(fields[3], std::to_string(value)) << "line " << value + 1;
        char ports[16];
        std::snprintf(ports, sizeof ports, "0x%02x,0x%02x", (value & 0xF) << 4, value & 0xFF);
        EXPECT_EQ(fields[5] + "," + fields[6], ports);
    }
}

// Closing the program while recording: the window goes first and closes the file whole, with
// every reply taken until then.
TEST_F(TrendTest, ClosingTheProgramWhileRecordingLeavesTheFileWhole) {
    const sim::DeviceId board = PlugSilentBoard();
    CPorvikDlg dialog;
    ui.OnNextModal([&](headless::Window& window) {
        Connect(window);
        headless::Window& trend = OpenTrend(window);
        ui.SetSaveFileAnswer(file.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        for (int value = 1; value <= 500; ++value) {
            bus.InjectInputReport(board, TextReport(InputReply(value)));
        }
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x01F4"; }));
        window.PressEscape();
    });
    dialog.DoModal();
    // The dialog object is still there; its windows are gone and the file is complete.
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(Fields(lines.back())[3], "500");
    EXPECT_TRUE(lines.back().ends_with("\r"));
}

// Windows ends a session with WM_ENDSESSION, then ends the process without destroying the
// window: by the time the message returns the board has been told to stop streaming, the
// recording is closed with every reply taken, the link is closed, and no search is left to greet
// the board again. A session that goes on after all changes nothing.
TEST_F(TrendTest, EndingTheSessionStopsTheStreamClosesTheRecordingAndTheLink) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        headless::Window& trend = OpenTrend(window);
        ui.SetSaveFileAnswer(file.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        window.Click(IDC_CONT_PORT);
        for (int value = 1; value <= 500; ++value) {
            bus.InjectInputReport(board, TextReport(InputReply(value)));
        }
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x01F4"; }));
        bus.ClearOutputReports(board);

        window.Send(w::kWmEndSession, 0, 0);
        EXPECT_TRUE(bus.OutputTexts(board).empty());
        EXPECT_EQ(dialog.ContinuousMode(), 1);
        EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_STOP).enabled);

        window.Send(w::kWmEndSession, 1, 0);
        EXPECT_EQ(bus.OutputTexts(board), std::vector<std::string>{"T"});
        EXPECT_EQ(FileLines(file).size(), 501u);
        EXPECT_EQ(bus.OpenHandleCount(), 0);
        EXPECT_FALSE(window.TimerTick()) << "the supervisor still searches";
        trend.TimerTick();
        EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_STATUS)
                        .text.starts_with(u"セッションの終了のため記録を停止しました"));
        window.PressEscape();
    });
    EXPECT_EQ(bus.OutputTexts(board), std::vector<std::string>{"T"}) << "more went out on close";
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(Fields(lines.back())[3], "500");
}

TEST_F(TrendTest, AFileThatCannotBeWrittenIsReportedAndNothingCountsAsRecorded) {
    const struct {
        fs::path path;
        std::u16string_view reason;
    } cases[] = {
        {fs::temp_directory_path() / "porvik-no-such-folder" / "rec.csv",
         u"ファイルを作れません: "},
        {"/dev/full", u"書き込みに失敗しました: No space left on device"},
    };
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        headless::Window& trend = OpenTrend(window);
        for (const auto& c : cases) {
            ui.SetSaveFileAnswer(c.path.u16string());
            trend.Click(IDC_TREND_RECORD_START);
            const std::u16string status = Text(trend, IDC_TREND_RECORD_STATUS);
            EXPECT_TRUE(status.starts_with(c.reason)) << Ascii(status);
            EXPECT_TRUE(status.ends_with(u": 0 行を記録")) << Ascii(status);
            EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_START).enabled);
            EXPECT_FALSE(trend.Control(IDC_TREND_RECORD_STOP).enabled);
        }
    });
}

// The simulated board streams continuous ADC readings: the trend keeps taking samples while the
// picture is frozen, and the board's departure ends the recording with the reason shown.
TEST_F(TrendTest, ContinuousReadingsFromTheBoardPausedPictureAndTheBoardLeaving) {
    sim::BoardOptions options;
    options.adcWave = true;
    options.streamPeriod = std::chrono::milliseconds(1);
    const auto model = sim::AttachBoard(bus, options);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.ChooseListItem(IDC_ADC_CHANNEL, 1);  // AN4
        headless::Window& trend = OpenTrend(window);
        ui.SetSaveFileAnswer(file.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        window.Click(IDC_CONT_ADC);

        ASSERT_TRUE(WaitFor(window, [&] {
            trend.TimerTick();
            return FileLines(file).size() > 200;
        }));
        const int invalidations = trend.Invalidations();
        trend.Click(IDC_TREND_PAUSE);
        EXPECT_EQ(Text(trend, IDC_TREND_PAUSE), u"再開");
        trend.Paint();
        const std::u16string frozen = trend.LastPicture().texts.front().text;
        EXPECT_TRUE(frozen.starts_with(u"AN4  最新 ")) << Ascii(frozen);
        EXPECT_TRUE(frozen.ends_with(u"[一時停止中]")) << Ascii(frozen);
        const std::size_t linesAtPause = FileLines(file).size();
        ASSERT_TRUE(WaitFor(window, [&] {
            trend.TimerTick();
            return FileLines(file).size() > linesAtPause + 100;
        }));
        trend.Paint();
        EXPECT_EQ(trend.LastPicture().texts.front().text, frozen);
        // Only the pause itself asked for a repaint while frozen.
        EXPECT_EQ(trend.Invalidations(), invalidations + 1);

        bus.Detach(model->Id());
        ASSERT_TRUE(WaitFor(window, [&] {
            window.TimerTick();
            return Text(window, IDC_STATUS) == u"Non Connections";
        }));
        trend.TimerTick();
        EXPECT_TRUE(Text(trend, IDC_TREND_RECORD_STATUS)
                        .starts_with(u"ボードが外れたため記録を停止しました ("))
            << Ascii(Text(trend, IDC_TREND_RECORD_STATUS));
        EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_START).enabled);
        // Paused, with the recording over, nothing on the window can change.
        EXPECT_FALSE(TimerRuns(trend));

        trend.Click(IDC_TREND_PAUSE);
        EXPECT_TRUE(TimerRuns(trend));
        trend.Paint();
        EXPECT_FALSE(trend.LastPicture().texts.front().text.ends_with(u"[一時停止中]"));
    });
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_GT(lines.size(), 300u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 7u) << lines[i];
        EXPECT_EQ(fields[2], "AN4");
        EXPECT_LE(std::stoi(fields[3]), 1023);
        EXPECT_TRUE(fields[5].starts_with("0x") && fields[6].starts_with("0x")) << lines[i];
    }
}

TEST_F(TrendTest, TheRedrawTimerRunsOnlyWhileShownWithSomethingThatCanChange) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        headless::Window& trend = OpenTrend(window);
        EXPECT_TRUE(TimerRuns(trend));

        // Paused, the picture stands still; a recording under way still counts its lines.
        trend.Click(IDC_TREND_PAUSE);
        EXPECT_FALSE(TimerRuns(trend));
        ui.SetSaveFileAnswer(file.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        EXPECT_TRUE(TimerRuns(trend));
        trend.Click(IDC_TREND_RECORD_STOP);
        EXPECT_FALSE(TimerRuns(trend));
        trend.Click(IDC_TREND_PAUSE);
        EXPECT_TRUE(TimerRuns(trend));

        // Hidden with its minimised owner, whatever it shows; shown again, it catches up.
        trend.Click(IDC_TREND_RECORD_START);
        window.SystemCommand(w::kScMinimize);
        EXPECT_FALSE(trend.Shown());
        EXPECT_FALSE(TimerRuns(trend));
        const int invalidations = trend.Invalidations();
        window.SystemCommand(w::kScRestore);
        EXPECT_TRUE(trend.Shown());
        EXPECT_TRUE(TimerRuns(trend));
        EXPECT_GT(trend.Invalidations(), invalidations);
    });
}

// A disk that holds the writes, played by a pipe that nobody reads yet: the reader goes on taking
// every reply, the lines that find no room are counted, and the line under the buttons says how
// many; once the disk moves again, the file holds the others in order.
TEST_F(TrendTest, LinesThatCouldNotBeWrittenAreCountedAndShown) {
    const sim::DeviceId board = PlugSilentBoard();
    const fs::path pipe = fs::path(file).replace_extension(".fifo");
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    // More than the pipe and the recorder's room take, with lines of 50 bytes or so.
    constexpr int kReports = 60'000;
    // Under a sanitizer the reader takes a while over them.
    constexpr auto kFloodTimeout = std::chrono::seconds(120);
    std::string received;
    std::thread drain;
    std::u16string lastStatus;
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        // Nothing here may end the script before the pipe is read: closing the window would
        // wait for the held write.
        Connect(window);
        headless::Window& trend = OpenTrend(window);
        ui.SetSaveFileAnswer(pipe.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_STOP).enabled);
        for (int value = 0; value < kReports; ++value) {
            bus.InjectInputReport(board, TextReport(InputReply(value)));
        }
        EXPECT_TRUE(window.PumpUntil([&] { return Text(window, IDC_ADC_VALUE) == u"0xEA5F"; },
                                     kFloodTimeout));
        trend.TimerTick();
        EXPECT_TRUE(Text(trend, IDC_TREND_RECORD_STATUS).ends_with(u" 行は書き込めませんでした"))
            << Ascii(Text(trend, IDC_TREND_RECORD_STATUS));

        // The disk moves again.
        ::fcntl(readEnd, F_SETFL, 0);
        drain = std::thread([&] {
            char buffer[65536];
            for (ssize_t got; (got = ::read(readEnd, buffer, sizeof buffer)) > 0;) {
                received.append(buffer, static_cast<std::size_t>(got));
            }
        });
        trend.Click(IDC_TREND_RECORD_STOP);
        lastStatus = Text(trend, IDC_TREND_RECORD_STATUS);
    });
    if (drain.joinable()) {
        drain.join();
    }
    ::close(readEnd);
    fs::remove(pipe);

    std::vector<std::string> lines;
    std::stringstream stream(received);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 1u);
    const auto written = lines.size() - 1;
    EXPECT_EQ(Fields(lines.back())[3], std::to_string(written - 1)) << "lines out of order";
    // Every reply is either written or counted as lost.
    const auto number = [](std::size_t n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    };
    const std::u16string expectedStatus = u"記録を停止しました (" + pipe.filename().u16string() +
                                          u"): " + number(written) + u" 行を記録、" +
                                          number(kReports - written) + u" 行は書き込めませんでした";
    EXPECT_GT(kReports - written, 0u);
    EXPECT_EQ(lastStatus, expectedStatus);
}

}  // namespace
}  // namespace porvik_test
