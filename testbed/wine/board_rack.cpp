/*
 * Runs each board as a pair: a firmware model on m_wire and a child on the real bus. Input reports
 * go from the model through the board's relay thread to the child; output reports are taken from
 * the bus by one shared thread, which finds the board by its instance number. Another thread polls
 * the models and plugs or unplugs the children to match. Public calls and these two shared threads
 * work on the boards under m_mutex, while the relays never take it, so Disconnect can join a relay
 * with the mutex held.
 */
#include "board_rack.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "device_interfaces.h"

namespace testbed {

namespace {

constexpr std::uint16_t kBoardVendorId = 0x04D8;
constexpr std::uint16_t kBoardProductId = 0x003F;
constexpr auto kChangeLimit = std::chrono::seconds(30);
// Also the pace at which FollowBootloader looks at the models.
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// Waits until the child's HID interface is there (or gone); false when it took too long.
bool WaitForHidInterface(ULONG instance, bool present) {
    const auto deadline = std::chrono::steady_clock::now() + kChangeLimit;
    // Loops while the state is the wrong one: an empty name while waiting for the interface to
    // appear, a name while waiting for it to go.
    while (HidInterfaceOfChild(instance).empty() == present) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollPeriod);
    }
    return true;
}

// "0001" for 1: board numbers as serial numbers and USB ports show them.
std::wstring FourDigits(std::size_t number) {
    const std::wstring digits = std::to_wstring(number);
    // 12 becomes "0012". The min keeps the subtraction from wrapping below zero, so 12345 simply
    // keeps its five digits.
    return std::wstring(4 - std::min<std::size_t>(4, digits.size()), L'0') + digits;
}

}  // namespace

// A model with instance 0 is a board that is powered but not on the real bus, as while its
// firmware is away in "Boot". The relay thread keeps a reference to its Board, so boards are held
// by unique_ptr and stay in place when m_boards grows.
struct BoardRack::Board {
    sim::BoardOptions options;
    std::wstring serialNumber;
    // Where it is plugged in, as Windows names a USB port: the same port at every plug.
    std::wstring location;
    // By ADC channel from 4: a value the input is held at, or nothing while it follows its wave.
    std::array<std::optional<std::uint16_t>,
               sim::BoardFirmware::kLastAdcChannel - sim::BoardFirmware::kFirstAdcChannel + 1>
        adcInputs;
    std::shared_ptr<sim::BoardModel> model;  // null while unplugged
    ULONG instance = 0;                      // 0 while off the real bus
    std::unique_ptr<device::HidLink> link;   // null while off the real bus
    std::thread relay;
    // Atomic because the relay counts up without m_mutex while InputReportsSent reads.
    std::atomic<long long> inputsSent{0};
    std::vector<Payload> outputs;
    VirtualBoardShape shape = kBoardShape;
};

// The event is manual-reset, so one SetEvent stops both threads and stays set for a later wait.
// The threads start in the body, when all members they use are built.
BoardRack::BoardRack(BusControl& bus)
    : m_bus(bus), m_stopping(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    m_outputs = std::thread([this] { DeliverOutputs(); });
    m_bootWatch = std::thread([this] { FollowBootloader(); });
}

// The two shared threads end first, so that FollowBootloader can't plug a child again behind this
// cleanup. They are joined before the mutex is taken, because each may still need it to finish its
// round.
BoardRack::~BoardRack() {
    SetEvent(m_stopping);
    m_bootWatch.join();
    m_outputs.join();
    std::lock_guard lock(m_mutex);
    for (auto& board : m_boards) {
        Disconnect(*board);
        board->model.reset();
    }
    for (ULONG decoy : m_decoys) {
        if (m_bus.Unplug(decoy)) {
            WaitForHidInterface(decoy, false);
        }
    }
    CloseHandle(m_stopping);
}

bool BoardRack::PlugDecoy(std::uint16_t vendorId, std::uint16_t productId) {
    std::lock_guard lock(m_mutex);
    const std::optional<ULONG> instance = m_bus.Plug(vendorId, productId);
    if (!instance) {
        return false;
    }
    // Noted before the wait, so a decoy that appears too late is still unplugged by the
    // destructor.
    m_decoys.push_back(*instance);
    return WaitForHidInterface(*instance, true);
}

bool BoardRack::AddBoard() {
    std::lock_guard lock(m_mutex);
    auto board = std::make_unique<Board>();
    const std::size_t number = m_boards.size() + 1;
    // Each model needs a path of its own on the wire.
    const std::string name = "board-" + std::to_string(number);
    board->options.description.path.assign(name.begin(), name.end());
    board->options.kind = sim::BoardKind::Virtual;
    board->options.adcWave = true;
    board->serialNumber = L"VB-" + FourDigits(number);
    board->location = L"Port_#" + FourDigits(number) + L".Hub_#0001";
    // Stored before it is powered on, since the relay needs the board's final address. When
    // PowerOn fails the board stays, keeps its number and can be plugged again.
    m_boards.push_back(std::move(board));
    return PowerOn(*m_boards.back());
}

// The caller holds m_mutex. Numbers start at 1, so board 1 is element 0; 0, negative numbers and
// those past the end give null.
BoardRack::Board* BoardRack::Find(int number) const {
    if (number < 1 || number > static_cast<int>(m_boards.size())) {
        return nullptr;
    }
    return m_boards[static_cast<std::size_t>(number - 1)].get();
}

bool BoardRack::PlugBoard(int number) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    if (board == nullptr) {
        return false;
    }
    // A board that has its model already counts as plugged, and nothing is done.
    return board->model != nullptr || PowerOn(*board);
}

bool BoardRack::UnplugBoard(int number) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    if (board == nullptr) {
        return false;
    }
    Disconnect(*board);
    // Without a model FollowBootloader passes the board over; otherwise it would plug the child in
    // again. Unplugging an unplugged board succeeds too.
    board->model.reset();
    return true;
}

bool BoardRack::SetStreamPeriod(int number, std::chrono::milliseconds period) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    if (board == nullptr || period.count() <= 0) {
        return false;
    }
    // Kept in the options for the model of the next plug; a running model is told directly.
    board->options.streamPeriod = period;
    if (board->model != nullptr) {
        board->model->SetStreamPeriod(period);
    }
    return true;
}

bool BoardRack::SetWriteMode(int number, ULONG mode) {
    std::lock_guard lock(m_mutex);
    const Board* board = Find(number);
    // The mode belongs to the child on the bus, so a board without one is refused.
    return board != nullptr && board->instance != 0 && m_bus.SetWriteMode(board->instance, mode);
}

bool BoardRack::SetShape(int number, const VirtualBoardShape& shape) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    if (board == nullptr) {
        return false;
    }
    board->shape = shape;
    return true;
}

bool BoardRack::SetReplyHabits(int number, const sim::HostileOptions& habits) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    if (board == nullptr) {
        return false;
    }
    board->options.hostile = habits;
    if (board->model != nullptr) {
        board->model->SetHostile(habits);
    }
    return true;
}

bool BoardRack::SetSerialNumber(int number, const std::string& serialNumber) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    // One unit is left for the ending zero. The new text reaches the host at the next Connect, as
    // the child is given its serial number when it is plugged.
    if (board == nullptr || serialNumber.size() >= VIRTUAL_BOARD_SERIAL_UNITS) {
        return false;
    }
    board->serialNumber.assign(serialNumber.begin(), serialNumber.end());
    return true;
}

bool BoardRack::SetAdcInput(int number, int channel, std::optional<std::uint16_t> value) {
    std::lock_guard lock(m_mutex);
    Board* board = Find(number);
    if (board == nullptr || !sim::BoardFirmware::IsAdcChannel(channel)) {
        return false;
    }
    board->adcInputs[static_cast<std::size_t>(channel - sim::BoardFirmware::kFirstAdcChannel)] =
        value;
    ApplyAdcInputs(*board);
    return true;
}

// Sets every channel, because a model made by PowerOn knows nothing of the values held before the
// unplug.
void BoardRack::ApplyAdcInputs(Board& board) {
    if (board.model == nullptr) {
        return;
    }
    for (int channel = sim::BoardFirmware::kFirstAdcChannel;
         channel <= sim::BoardFirmware::kLastAdcChannel; ++channel) {
        const auto& value = board.adcInputs[static_cast<std::size_t>(
            channel - sim::BoardFirmware::kFirstAdcChannel)];
        if (value) {
            board.model->SetAdcValue(channel, *value);
        } else {
            board.model->SetAdcWave(channel);
        }
    }
}

std::optional<std::vector<std::vector<std::uint8_t>>> BoardRack::OutputPayloads(int number) const {
    std::lock_guard lock(m_mutex);
    const Board* board = Find(number);
    if (board == nullptr) {
        return std::nullopt;
    }
    // Copied under the lock, as DeliverOutputs may append at any moment.
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const Payload& payload : board->outputs) {
        payloads.emplace_back(payload.begin(), payload.end());
    }
    return payloads;
}

std::optional<long long> BoardRack::InputReportsSent(int number) const {
    std::lock_guard lock(m_mutex);
    const Board* board = Find(number);
    if (board == nullptr) {
        return std::nullopt;
    }
    return board->inputsSent.load();
}

bool BoardRack::PowerOn(Board& board) {
    board.model = sim::AttachBoard(m_wire, board.options);
    // Set before the child is plugged, so the inputs are in place when the host first sees the
    // board.
    ApplyAdcInputs(board);
    return Connect(board);
}

bool BoardRack::Connect(Board& board) {
    const std::optional<ULONG> instance =
        m_bus.Plug(kBoardVendorId, kBoardProductId, board.shape, board.serialNumber);
    if (!instance) {
        return false;
    }
    // Set before the wait below: if the interface is late, Connect returns false, but Disconnect
    // can still take down the child and its relay.
    board.instance = *instance;
    const std::u16string& path = board.options.description.path;
    board.link = m_wire.Open(path);
    // The instance and the link are passed by value, so the relay doesn't read those fields, which
    // change under m_mutex.
    board.relay = std::thread([this, &board, instance = *instance, link = board.link.get()] {
        Relay(board, instance, link);
    });
    // The location can only be set on an interface that exists, hence the order.
    return WaitForHidInterface(*instance, true) &&
           SetLocationOfHidInterface(HidInterfaceOfChild(*instance), board.location);
}

void BoardRack::Disconnect(Board& board) {
    if (board.instance == 0) {
        return;
    }
    const ULONG instance = board.instance;
    m_bus.Unplug(instance);
    // Closing the link ends the relay's wait.
    if (board.link) {
        board.link->Close();
    }
    // The relay uses the link through a plain pointer, so it must have ended before the link is
    // destroyed. Connect also needs the thread joined: assigning to a joinable std::thread ends
    // the program.
    board.relay.join();
    board.link.reset();
    board.instance = 0;
    WaitForHidInterface(instance, false);
}

void BoardRack::Relay(Board& board, ULONG instance, device::HidLink* link) {
    std::vector<std::uint8_t> report(
        static_cast<std::size_t>(board.options.description.inputReportByteLength));
    while (link != nullptr &&
           link->ReadReport(report.data(), report.size()) == device::ReadOutcome::Completed) {
        // Zeroed, so a report shorter than the payload leaves zeros behind it.
        VirtualBoardReport input{};
        input.instance = instance;
        // The wire's reports start with the report-ID byte, which the real bus does not carry.
        std::memcpy(input.payload, report.data() + 1,
                    std::min(report.size() - 1, sizeof input.payload));
        m_bus.PushInput(input);
        ++board.inputsSent;
    }
}

void BoardRack::DeliverOutputs() {
    // Blocks without the mutex, so other calls go on while no output comes. The loop ends when
    // m_stopping is set or the call fails.
    while (const std::optional<VirtualBoardReport> output = m_bus.TakeOutput(m_stopping)) {
        std::lock_guard lock(m_mutex);
        for (auto& board : m_boards) {
            if (board->instance != output->instance) {
                continue;
            }
            // Recorded before delivery, whether or not there is a link. A report whose instance no
            // longer belongs to a board is dropped.
            Payload& payload = board->outputs.emplace_back();
            std::memcpy(payload.data(), output->payload, payload.size());
            // The wire's reports start with the report-ID byte.
            std::vector<std::uint8_t> report(payload.size() + 1, 0);
            std::memcpy(report.data() + 1, payload.data(), payload.size());
            // The firmware model takes every report at once.
            if (board->link) {
                board->link->WriteReport(report.data(), report.size(), std::chrono::seconds(1));
            }
        }
    }
}

void BoardRack::FollowBootloader() {
    // The wait is both the pause between two rounds and the test for the stop.
    while (WaitForSingleObject(m_stopping, static_cast<DWORD>(kPollPeriod.count())) ==
           WAIT_TIMEOUT) {
        std::lock_guard lock(m_mutex);
        for (auto& board : m_boards) {
            if (board->model == nullptr) {
                continue;
            }
            const bool modelOnBus = board->model->OnBus();
            if (board->instance != 0 && !modelOnBus) {
                Disconnect(*board);
            } else if (board->instance == 0 && modelOnBus) {
                // When the bus refuses the plug, the instance stays 0 and the next round tries
                // again.
                Connect(*board);
            }
        }
    }
}

}  // namespace testbed
