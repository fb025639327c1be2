// The ADC trend at the USB limit on the simulated bus (natively, and in the Windows build under
// Wine): the board streams continuous ADC readings one report per millisecond for 10 s while a
// recording runs. The reader decodes each reply and takes its sample, as the dialog does; the
// recorder's writer thread writes the file; a stand-in for the UI thread decimates the window
// for a 600-column picture at the trend window's redraw period. Prints what happened within the
// measured span (replies received, samples taken, lines written and lost) and the CPU of the
// program's threads, without the simulated board's own, then what one picture of a full ring
// costs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/trend_dlg.h"
#include "device/hid_device.h"
#include "platform/sim/board_model.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_bus.h"
#include "protocol/commands.h"
#include "protocol/reply_decoder.h"
#include "trend/adc_trend.h"

namespace {

constexpr auto kSpan = std::chrono::seconds(10);
constexpr int kPictureColumns = 600;

double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The simulated board, stepped a millisecond at a time on a thread of its own, which keeps the
// CPU that it has used so far: the figures leave it out.
class SteppedBoard {
  public:
    explicit SteppedBoard(sim::BoardOptions options) {
        options.clock = &m_clock;
        m_model = sim::AttachBoard(m_bus, options);
        m_stepper = std::thread([this] { Run(); });
    }
    ~SteppedBoard() {
        m_running = false;
        m_stepper.join();
    }

    sim::SimBus& Bus() { return m_bus; }
    double CpuSeconds() const { return m_cpuSeconds.load(); }

  private:
    void Run() {
        auto next = std::chrono::steady_clock::now();
        while (m_running) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            m_clock.Advance(std::chrono::milliseconds(1));
            m_cpuSeconds = ::CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        }
    }

    sim::SimBus m_bus;
    sim::ManualClock m_clock;
    std::shared_ptr<sim::BoardModel> m_model;
    std::atomic<bool> m_running{true};
    std::atomic<double> m_cpuSeconds{0};
    std::thread m_stepper;
};

struct Reader {
    trend::AdcTrend trend;
    protocol::BoardStateRecord state;
    std::atomic<std::uint64_t> replies{0};
};

void OnReply(void* user, const char16_t* text) {
    auto* reader = static_cast<Reader*>(user);
    ++reader->replies;
    reader->trend.TakeSample(protocol::DecodeReply(text, reader->state), reader->state);
}

std::uint64_t FileLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

// The cost of one picture at its worst: a full minute at the USB limit in the ring.
double FullRingDecimationMicroseconds() {
    trend::SampleRing ring;
    for (std::size_t i = 0; i < trend::SampleRing::kCapacity; ++i) {
        ring.Push({static_cast<std::int64_t>(i), static_cast<std::int32_t>(i % 1024)});
    }
    constexpr int kRounds = 200;
    const trend::TimeWindow window{ring.Newest().timeMs, trend::SampleRing::kSpanMs};
    std::int64_t checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        checksum += trend::Decimate(ring, window, kPictureColumns).stats.count;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return checksum > 0 ? seconds * 1e6 / kRounds : 0;
}

}  // namespace

// What the program has done by a moment, and the CPU it has used.
struct Tally {
    std::uint64_t replies;
    std::uint64_t samples;
    trend::RecordingStatus recording;
    double programCpuSeconds;
    double boardCpuSeconds;
};

int main() {
    sim::BoardOptions options;
    options.adcWave = true;
    options.streamPeriod = std::chrono::milliseconds(1);
    SteppedBoard board(options);
    device::SetHidPort(&board.Bus());

    Reader reader;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "porvik_bench_trend.csv";
    CHidDevice device;
    if (!device.Open(options.description.path, &reader, OnReply) ||
        !reader.trend.StartRecording(file)) {
        std::puts("open failed");
        return 1;
    }
    device.Send(protocol::ContinuousAdcCommand(1));

    const auto tally = [&] {
        const double boardCpu = board.CpuSeconds();
        return Tally{reader.replies.load(), reader.trend.SampleCount(), reader.trend.Recording(),
                     CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - boardCpu, boardCpu};
    };
    const Tally start = tally();
    const auto wallStart = std::chrono::steady_clock::now();
    std::uint64_t redraws = 0;
    while (std::chrono::steady_clock::now() - wallStart < kSpan) {
        std::this_thread::sleep_for(std::chrono::milliseconds(CTrendDlg::kRedrawPeriodMs));
        const trend::TimeWindow window{reader.trend.NowMs(), trend::SampleRing::kSpanMs};
        reader.trend.Decimate(window, kPictureColumns);
        ++redraws;
    }
    const Tally end = tally();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    device.Send(protocol::kContinuousEndCommand);
    device.Close();
    reader.trend.StopRecording(u"");

    const auto count = [](std::uint64_t later, std::uint64_t earlier) {
        return static_cast<unsigned long long>(later - earlier);
    };
    std::printf("ADC trend, simulated board streaming every 1 ms, measured over %.1f s\n",
                wallSeconds);
    std::printf("  replies received:             %10llu\n", count(end.replies, start.replies));
    std::printf("  samples taken:                %10llu\n", count(end.samples, start.samples));
    std::printf("  lines written (recorder):     %10llu (the writer lags by %lld ms at most)\n",
                count(end.recording.linesWritten, start.recording.linesWritten),
                static_cast<long long>(trend::CsvRecorder::kFlushPeriod.count()));
    std::printf("  lines lost (recorder):        %10llu\n",
                count(end.recording.linesLost, start.recording.linesLost));
    std::printf("  pictures decimated:           %10llu (%.1f per second)\n",
                static_cast<unsigned long long>(redraws),
                static_cast<double>(redraws) / wallSeconds);
    std::printf("  program CPU:                  %10.1f %% of one core (reader, recorder, UI)\n",
                100.0 * (end.programCpuSeconds - start.programCpuSeconds) / wallSeconds);
    std::printf("  simulated board (left out):   %10.1f %% of one core\n",
                100.0 * (end.boardCpuSeconds - start.boardCpuSeconds) / wallSeconds);
    std::printf("  after the stop: lines in the file (+ header): %llu\n",
                static_cast<unsigned long long>(FileLines(file)));
    std::printf("  one picture of a full ring (%zu samples, %d columns): %.0f us\n",
                trend::SampleRing::kCapacity, kPictureColumns, FullRingDecimationMicroseconds());
    std::filesystem::remove(file);
    return 0;
}
