// The board monitor: which boards are present, what changed, and what names a board.
#include "device/board_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/sim/sim_bus.h"

using namespace std::string_literals;

namespace {

constexpr int kVid = 0x04D8;
constexpr int kPid = 0x003F;
// Plug attaches boards under this pair and the monitor is built with the same one, so plugged
// boards pass its filter and a device with other ids does not.
constexpr device::HidIds kBoardIds = {kVid, kPid};

using Kind = device::BoardChange::Kind;

class BoardMonitorTest : public ::testing::Test {
  protected:
    // Leaving serial number and location empty makes a board that is named by its path alone. The
    // returned id is the bus's, for Detach and the fault switches; it is not the BoardId the
    // monitor gives out.
    sim::DeviceId Plug(std::u16string path, std::u16string serial = u"",
                       std::u16string location = u"") {
        return bus.Attach({.ids = kBoardIds,
                           .path = std::move(path),
                           .serialNumber = std::move(serial),
                           .location = std::move(location)});
    }

    // The changes of one refresh as "+path" and "-path".
    std::vector<std::u16string> Changes() {
        // Each call is a real refresh and uses up what it reports, so some tests call it only to
        // bring the monitor up to date.
        const auto changes = monitor.Refresh();
        EXPECT_TRUE(changes.has_value());
        std::vector<std::u16string> seen;
        // EXPECT_TRUE does not stop the helper, so a failed refresh falls back to an empty list
        // here.
        for (const device::BoardChange& change :
             changes.value_or(std::vector<device::BoardChange>{})) {
            seen.push_back((change.kind == Kind::Arrived ? u"+" : u"-") +
                           change.board.listing.path);
        }
        return seen;
    }

    // The monitor is built on the bus, so the bus comes first and is destroyed last.
    sim::SimBus bus;
    device::BoardMonitor monitor{bus, kVid, kPid};
};

TEST_F(BoardMonitorTest, TellsArrivalsAndRemovalsOnceAndKeepsEachBoardsIdWhilePresent) {
    Plug(u"a", u"SN-A");
    const sim::DeviceId b = Plug(u"b", u"SN-B");
    bus.Attach({{0x046D, 0xC52B}, u"mouse"});
    EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"+a", u"+b"}));
    const device::BoardId idOfA = monitor.Boards().at(0).id;
    EXPECT_EQ(Changes(), std::vector<std::u16string>{});

    bus.Detach(b);
    Plug(u"c");
    // The vectors compare in order, so this also fixes that removals are told before arrivals.
    EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"-b", u"+c"}));
    ASSERT_EQ(monitor.Boards().size(), 2u);
    EXPECT_EQ(monitor.Boards().at(0).id, idOfA);
    // A board that comes back is another board to the monitor: ids are never given again.
    Plug(u"b", u"SN-B");
    Changes();
    const device::PresentBoard* again = monitor.FindByIdentity({u"SN-B", u"", u""});
    ASSERT_NE(again, nullptr);
    // If a got id 1 and the first b got 2, the returning b must be above 2.
    EXPECT_GT(again->id, monitor.Find(idOfA)->id + 1);
}

TEST_F(BoardMonitorTest, AsksABoardForItsNamesOnlyWhenItFirstAppears) {
    const sim::DeviceId board = Plug(u"a", u"SN-A", u"1-2");
    Changes();
    // As of a board on its way off the bus, which no longer answers.
    bus.SetSerialNumberReadFails(board, true);
    Plug(u"b");
    Changes();
    EXPECT_EQ(monitor.Boards().at(0).listing.serialNumber, u"SN-A");
}

TEST_F(BoardMonitorTest, AListThatCouldNotBeMadeChangesNothing) {
    Plug(u"a");
    Changes();
    bus.SetEnumerationFails(true);
    EXPECT_FALSE(monitor.Refresh().has_value());
    EXPECT_EQ(monitor.Boards().size(), 1u);
    bus.SetEnumerationFails(false);
    // Had the failed refresh been taken for an empty bus, a would now come back as "+a".
    EXPECT_EQ(Changes(), std::vector<std::u16string>{});
}

// A board enumerated anew under another path keeps its identity where the system names it by
// serial number or place; a board named by neither is its path.
TEST_F(BoardMonitorTest, IdentitySurvivesANewPathWhereTheSystemNamesTheBoard) {
    struct Case {
        const char* name;
        std::u16string serial;
        std::u16string location;
        bool sameIdentity;
    };
    const Case cases[] = {
        {"serial number and location", u"SN-1", u"1-2", true},
        {"location only", u"", u"1-2", true},
        {"serial number only", u"SN-1", u"", true},
        {"neither", u"", u"", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const device::BoardListing before{u"/dev/hidraw0", test.serial, test.location, kVid, kPid};
        device::BoardListing after = before;
        after.path = u"/dev/hidraw1";
        EXPECT_EQ(device::IdentityOf(before) == device::IdentityOf(after), test.sameIdentity);
    }
}

TEST_F(BoardMonitorTest, TwoBoardsOfOneIdentityAreFoundByThePreferredId) {
    Plug(u"a", u"SN-1");
    Plug(u"b", u"SN-1");
    Changes();
    const device::BoardId second = monitor.Boards().at(1).id;
    // With no preferred id the first match in list order wins, here a.
    EXPECT_EQ(monitor.FindByIdentity({u"SN-1", u"", u""})->listing.path, u"a");
    EXPECT_EQ(monitor.FindByIdentity({u"SN-1", u"", u""}, second)->listing.path, u"b");
    EXPECT_EQ(monitor.FindByIdentity({u"SN-2", u"", u""}), nullptr);
}

TEST_F(BoardMonitorTest, NoticesComeForArrivalsAndRemovalsUntilTheWatchStops) {
    std::atomic<int> notices = 0;
    ASSERT_TRUE(monitor.Watch([&] { ++notices; }));
    const sim::DeviceId board = Plug(u"a");
    // The count is checked without waiting, so the notice has to be delivered before Attach
    // returns.
    EXPECT_EQ(notices, 1);
    bus.Detach(board);
    EXPECT_EQ(notices, 2);
    monitor.StopWatching();
    Plug(u"b");
    EXPECT_EQ(notices, 2);

    bus.SetNoticesAvailable(false);
    EXPECT_FALSE(monitor.Watch([&] { ++notices; }));
}

}  // namespace
