/*
 * Puts the firmware on the simulated bus and gives it a sense of time. A report from the bus
 * passes through BusConnection to OnCommand, which runs the firmware and injects its reply before
 * returning. Streamed replies and the return from the bootloader are scheduled as due times, which
 * NextDueLocked finds and RunDueLocked acts on, driven by the board's thread or by the manual
 * clock's listener. Methods whose names end in Locked expect mutex_ to be held by the caller.
 */
#include "platform/sim/board_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "device/report_framing.h"

namespace sim {

using namespace std::string_literals;

namespace {

// Periods that a stream may fall behind and still make up for.
constexpr int kMaxStreamLag = 10;

}  // namespace

DeviceDescription DefaultBoardDescription() {
    return DeviceDescription{
        .ids = {0x04D8, 0x003F},
        .path =
            u"\\\\?\\hid#vid_04d8&pid_003f#7&1a2b3c4d&0&0000#"
            u"{4d1e55b2-f16f-11cf-88cb-001111000030}",
        .inputReportByteLength = 65,
        .outputReportByteLength = 65,
        .serialNumber = u"SIM-0001",
        .location = u"Port_#0001.Hub_#0001",
    };
}

// What the bus holds of the board. The bus keeps it for its own lifetime, so the board
// cuts the link here when it is destroyed, after any call under way has returned.
class BoardModel::BusConnection : public DeviceBehaviour {
  public:
    explicit BusConnection(BoardModel* board) : board_(board) {}

    void OnOutputReport(const Report& report) override {
        std::lock_guard lock(mutex_);
        if (board_ != nullptr)
            board_->OnCommand(report);
    }

    void Disconnect() {
        std::lock_guard lock(mutex_);
        board_ = nullptr;
    }

  private:
    std::mutex mutex_;
    BoardModel* board_;
};

BoardModel::BoardModel(SimBus& bus, BoardOptions options)
    : bus_(bus),
      description_(std::move(options.description)),
      clock_(options.clock),
      connection_(std::make_shared<BusConnection>(this)),
      firmware_(options.kind),
      streamPeriod_(options.streamPeriod),
      bootAwayTime_(options.bootAwayTime),
      hostile_(options.hostile) {
    adcFollowsWave_.fill(options.adcWave);
    {
        // Once attached, the board can get a command on another thread; the lock makes that wait
        // until the first due time is set.
        std::lock_guard lock(mutex_);
        AttachLocked();
        nextStreamReply_ = Now() + streamPeriod_;
    }
    if (clock_ != nullptr) {
        clockListener_ = clock_->AddListener([this](Clock::time_point now) {
            std::lock_guard lock(mutex_);
            // One call may cover several due times. If a stream with a 50 ms period began 200 ms
            // before `now`, the loop sends four replies. It ends because a pass moves the due time
            // on, which needs a stream period above zero.
            for (auto due = NextDueLocked(); due && *due <= now; due = NextDueLocked())
                RunDueLocked(now);
        });
    } else {
        // Started last, as the thread uses the members set up above.
        streamer_ = std::thread([this] { RunStreaming(); });
    }
}

BoardModel::~BoardModel() {
    // Called without mutex_ held: a command under way holds the connection's mutex while it waits
    // for mutex_, so the opposite order could deadlock.
    connection_->Disconnect();
    if (clock_ != nullptr) {
        clock_->RemoveListener(clockListener_);
    } else {
        {
            // Set under the mutex, or the thread could test stopping_, miss the notification and
            // then sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        streamer_.join();
    }
    // Detached after the thread or listener is gone, since a return from the bootloader could
    // otherwise attach the board again under a new id.
    bus_.Detach(id_);
}

BoardModel::Clock::time_point BoardModel::Now() const {
    return clock_ != nullptr ? clock_->Now() : Clock::now();
}

void BoardModel::OnCommand(const Report& report) {
    // Output reports carry their text as input reports do: after the report ID, up to a zero.
    const std::string command(device::InputReportText(report));
    std::lock_guard lock(mutex_);
    // Brings the waves up to the present, so that an ADC reply carries the value of this moment.
    FollowAdcWaveLocked();
    const BoardFirmware::Outcome outcome = firmware_.Execute(command);
    if (outcome.reply)
        InjectLocked(*outcome.reply);
    switch (outcome.action) {
        case BoardFirmware::Action::StartStreaming:
            if (hostile_.streamsWithoutEnd)
                break;  // already streaming, at its own pace
            // The first streamed reply comes a full period after the command, and a repeated start
            // command puts it off again.
            nextStreamReply_ = Now() + streamPeriod_;
            break;
        case BoardFirmware::Action::Boot:
            // The firmware restarts in its bootloader: off the bus until it comes back.
            bus_.Detach(id_);
            // This also ends a running stream, so the board does not resume it after coming back.
            firmware_.Reset();
            returnFromBoot_ = Now() + bootAwayTime_;
            break;
        case BoardFirmware::Action::StopStreaming:
        case BoardFirmware::Action::None:
            break;
    }
    // The thread may be waiting without a deadline, or for one that this command has changed.
    wake_.notify_all();
}

void BoardModel::RunStreaming() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::optional<Clock::time_point> due = NextDueLocked();
        if (!due) {
            wake_.wait(lock);
            continue;
        }
        // A wake before the deadline, by notification or by chance, leads back to computing the
        // due time again, because the schedule may have changed while the wait had released the
        // mutex.
        if (wake_.wait_until(lock, *due) != std::cv_status::timeout)
            continue;
        RunDueLocked(Now());
    }
}

std::optional<BoardModel::Clock::time_point> BoardModel::NextDueLocked() const {
    const bool streaming = StreamingLocked();
    if (streaming && returnFromBoot_)
        return std::min(nextStreamReply_, *returnFromBoot_);
    if (streaming)
        return nextStreamReply_;
    return returnFromBoot_;
}

void BoardModel::RunDueLocked(Clock::time_point now) {
    // Handled before the stream, so that a reply due in the same pass goes out under the new id.
    if (returnFromBoot_ && now >= *returnFromBoot_) {
        returnFromBoot_.reset();
        AttachLocked();
    }
    if (StreamingLocked() && now >= nextStreamReply_) {
        FollowAdcWaveLocked();
        InjectLocked(firmware_.InputReply());
        // The rate holds when a reply falls due late (a timer that woke late): the replies owed
        // follow at once. After a stall it goes on from now rather than in a long burst.
        nextStreamReply_ += streamPeriod_;
        // With a 50 ms period, a reply 600 ms late leaves the next one 550 ms late, above the
        // limit of 500, so it is set to now and the rest are dropped. At 550 ms late the lag is
        // exactly 500 and the owed replies are still sent.
        if (now - nextStreamReply_ > kMaxStreamLag * streamPeriod_)
            nextStreamReply_ = now;
    }
}

void BoardModel::InjectLocked(const std::string& text) {
    if (hostile_.silent)
        return;
    // The report length counts the ID byte, so 65 leaves 64 for the text. The clamp below keeps a
    // length of 0 from turning into a huge unsigned size.
    const int payloadLength = description_.inputReportByteLength - 1;
    // An input report is framed as an output report is: report ID, text, zero padding.
    Report report = device::BuildOutputReport(
        DamageReply(text, hostile_, static_cast<std::size_t>(std::max(payloadLength, 0))),
        payloadLength);
    if (!report.empty())
        report.front() = description_.reportId;
    bus_.InjectInputReport(id_, report);
}

// The bus keeps these flags by id, so a new id needs them set again.
void BoardModel::AttachLocked() {
    id_ = bus_.Attach(description_, connection_);
    bus_.SetWritesFail(id_, hostile_.writesFail);
    bus_.SetLeaving(id_, hostile_.leaving);
}

// Silence wins over endless streaming; the thread then has no reply to wake for that InjectLocked
// would drop.
bool BoardModel::StreamingLocked() const {
    return !hostile_.silent &&
           (hostile_.streamsWithoutEnd || firmware_.Streaming() != StreamSource::None);
}

void BoardModel::FollowAdcWaveLocked() {
    constexpr double kPeriodSeconds = 8.0;
    const double seconds = std::chrono::duration<double>(Now() - start_).count();
    for (int channel = BoardFirmware::kFirstAdcChannel; channel <= BoardFirmware::kLastAdcChannel;
         ++channel) {
        if (!adcFollowsWave_[static_cast<std::size_t>(channel - BoardFirmware::kFirstAdcChannel)])
            continue;
        // Each channel a quarter period behind the one before.
        const double phase = 2 * std::numbers::pi * (seconds / kPeriodSeconds + channel / 4.0);
        // Dividing by 2.0 keeps 511.5, so the wave spans 0 to 1023 in full. At the start channel 5
        // stands at 1023 and channel 7 at 0; two seconds later channel 4 is at 1023.
        const double halfScale = BoardFirmware::kAdcFullScale / 2.0;
        firmware_.SetAdcValue(channel, static_cast<std::uint16_t>(
                                           std::lround(halfScale + halfScale * std::sin(phase))));
    }
}

DeviceId BoardModel::Id() const {
    std::lock_guard lock(mutex_);
    return id_;
}

bool BoardModel::OnBus() const {
    std::lock_guard lock(mutex_);
    return bus_.IsAttached(id_);
}

void BoardModel::SetExternalInputs(Port port, std::uint8_t drivenMask, std::uint8_t levels) {
    std::lock_guard lock(mutex_);
    firmware_.SetExternalInputs(port, drivenMask, levels);
}

void BoardModel::SetAdcValue(int channel, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    // Without this the next FollowAdcWaveLocked would overwrite the value.
    SetFollowsWaveLocked(channel, false);
    firmware_.SetAdcValue(channel, value);
}

void BoardModel::SetAdcWave(int channel) {
    std::lock_guard lock(mutex_);
    SetFollowsWaveLocked(channel, true);
    FollowAdcWaveLocked();
}

void BoardModel::SetFollowsWaveLocked(int channel, bool follows) {
    if (BoardFirmware::IsAdcChannel(channel))
        adcFollowsWave_[static_cast<std::size_t>(channel - BoardFirmware::kFirstAdcChannel)] =
            follows;
}

// A reply already scheduled keeps its due time; the new period counts from there.
void BoardModel::SetStreamPeriod(std::chrono::milliseconds period) {
    std::lock_guard lock(mutex_);
    streamPeriod_ = period;
}

// A board already away keeps the return time it was given.
void BoardModel::SetBootAwayTime(std::chrono::milliseconds awayTime) {
    std::lock_guard lock(mutex_);
    bootAwayTime_ = awayTime;
}

void BoardModel::SetHostile(const HostileOptions& hostile) {
    {
        std::lock_guard lock(mutex_);
        hostile_ = hostile;
        // Applied to the present id at once; AttachLocked repeats it for later ones.
        bus_.SetWritesFail(id_, hostile_.writesFail);
        bus_.SetLeaving(id_, hostile_.leaving);
    }
    // Silence or endless streaming may have changed what falls due next.
    wake_.notify_all();
}

PortRegisters BoardModel::Registers(Port port) const {
    std::lock_guard lock(mutex_);
    return firmware_.Registers(port);
}

std::uint8_t BoardModel::PinLevels(Port port) const {
    std::lock_guard lock(mutex_);
    return firmware_.PinLevels(port);
}

StreamSource BoardModel::Streaming() const {
    std::lock_guard lock(mutex_);
    return firmware_.Streaming();
}

std::shared_ptr<BoardModel> AttachBoard(SimBus& bus, BoardOptions options) {
    return std::make_shared<BoardModel>(bus, std::move(options));
}

}  // namespace sim
