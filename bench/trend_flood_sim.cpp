// The ADC trend at the USB limit on the simulated bus (natively, and in the Windows build under
// Wine): the board streams continuous ADC readings one report per millisecond for 10 s while a
// recording runs. The reader decodes each reply and takes its sample, as the dialog does; a
// stand-in for the UI thread flushes the recording and decimates the window for a 600-column
// picture at the trend window's redraw period. Prints the replies received, the samples taken,
// the lines written and the CPU the process used, then what one picture of a full ring costs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/trend_dlg.h"
#include "device/hid_device.h"
#include "platform/sim/board_model.h"
#include "protocol/commands.h"
#include "protocol/reply_decoder.h"
#include "trend/adc_trend.h"

namespace {

constexpr auto kSpan = std::chrono::seconds(10);
constexpr int kPictureColumns = 600;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

int main() {
    sim::SimBus bus;
    device::SetHidPort(&bus);
    sim::BoardOptions options;
    options.adcWave = true;
    options.streamPeriod = std::chrono::milliseconds(1);
    const auto board = sim::AttachBoard(bus, options);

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

    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::uint64_t redraws = 0;
    while (std::chrono::steady_clock::now() - wallStart < kSpan) {
        std::this_thread::sleep_for(std::chrono::milliseconds(CTrendDlg::kRedrawPeriodMs));
        reader.trend.FlushRecordingIfDue();
        const trend::TimeWindow window{reader.trend.NowMs(), trend::SampleRing::kSpanMs};
        reader.trend.Decimate(window, kPictureColumns);
        ++redraws;
    }
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    device.Send(protocol::kContinuousEndCommand);
    device.Close();
    reader.trend.StopRecording(u"");

    const trend::RecordingStatus recording = reader.trend.Recording();
    std::printf("ADC trend, simulated board streaming every 1 ms for %.1f s\n", wallSeconds);
    std::printf("  replies received:             %10llu\n",
                static_cast<unsigned long long>(reader.replies.load()));
    std::printf("  samples taken:                %10llu\n",
                static_cast<unsigned long long>(reader.trend.SampleCount()));
    std::printf("  samples kept (ring, 60 s):    %10zu\n", reader.trend.Snapshot().Size());
    std::printf("  lines written (recorder):     %10llu\n",
                static_cast<unsigned long long>(recording.linesWritten));
    std::printf("  lines in the file (+ header): %10llu\n",
                static_cast<unsigned long long>(FileLines(file)));
    std::printf("  pictures decimated:           %10llu (%.1f per second)\n",
                static_cast<unsigned long long>(redraws),
                static_cast<double>(redraws) / wallSeconds);
    std::printf("  process CPU:                  %10.1f %% of one core\n",
                100.0 * cpuSeconds / wallSeconds);
    std::printf("  one picture of a full ring (%zu samples, %d columns): %.0f us\n",
                trend::SampleRing::kCapacity, kPictureColumns, FullRingDecimationMicroseconds());
    std::filesystem::remove(file);
    return 0;
}
