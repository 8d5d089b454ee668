/*
 * Checks that the core lock excludes a second holder, and that core threads and a master thread
 * can share the matrix and the links without blocking each other for good. The core threads take
 * the core lock first and reach DeviceComms inside it, through SwitchHandler; the master takes
 * DeviceComms alone. Bounded waits on futures turn a thread that hangs into a failed assertion.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "comms/OpenSerialiser.h"
#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "core/SwitchHandler.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/core/CoreTearDown.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using namespace std::chrono_literals;

TEST(CoreLock, ASecondHolderWaitsForTheFirst) {
    // Declared outside the block, because the destructor of a std::async future waits for its
    // task: destroyed while first was still held, it would wait for ever.
    std::future<void> second;
    {
        CoreLockHolder first;
        ASSERT_TRUE(first.held());
        second = std::async(std::launch::async, [] { CoreLockHolder again; });
        EXPECT_EQ(std::future_status::timeout, second.wait_for(50ms));
    }
    EXPECT_EQ(std::future_status::ready, second.wait_for(10s));
}

// Two core threads (message processing and discovery) change the tables and
// the matrix under the core lock while a master thread, which never takes
// the core lock, opens CIP-side nodes through DeviceComms: the matrix
// operations wait for the master's holds and the master for theirs, and all
// of them finish.
TEST(CoreLock, CoreThreadsAndTheMasterRunSideBySide) {
    sim::FakeClock clock;
    platform::ScopedClock scoped(clock);
    sim::Board board(2, 2);
    DynamicDB& db = DynamicDB::instance();
    db.setPortMap(PortMap(2, 2));
    // Declared before the futures, so it is destroyed after them, when their tasks have ended and
    // no thread uses the database any more.
    const coretest::LiveDatabaseEmptied emptied;
    const UID cip(1, 2, 3, 0, 0, 1, UID::CIP, 7);
    const UID dov(1, 2, 3, 0, 0, 1, UID::DOV, 7);
    constexpr int ROUNDS = 200;

    auto routes = std::async(std::launch::async, [&] {
        int switched = 0;
        for (int i = 0; i < ROUNDS; ++i) {
            CoreLockHolder core;
            Link* link = new Link(129, 1, new Device(cip, sim::unicodeText("server")));
            // A Link that the database refused still belongs to this thread, which deletes it.
            if (db.addConnectedCip(129, link) == 0) {
                delete link;
                continue;
            }
            // Each round starts with no route, since removeSwitch ended the last one, so the
            // current output is 0 and only the add is requested. Even rounds ask for the pod.
            if (SwitchHandler::instance().swapSwitch(1, db.getSwitchedOutPort(1), 129,
                                                     i % 2 == 0) != 0) {
                db.addSwitchedRoute(1, 129);
                ++switched;
            }
            SwitchHandler::instance().removeSwitch(1);
            db.removeConnectedCip(link);
            db.removeLink(129);
        }
        return switched;
    });
    auto discovery = std::async(std::launch::async, [&] {
        for (int i = 0; i < ROUNDS; ++i) {
            CoreLockHolder core;
            Link* link = new Link(2, 1, new Device(dov, sim::unicodeText("user")));
            if (db.addConnectedDov(2, link) == 0) {
                delete link;
                continue;
            }
            SwitchHandler::instance().getSwitchStatus(2);
            db.removeConnectedDov(link);
            db.removeLink(2);
        }
    });
    auto master = std::async(std::launch::async, [] {
        int visits = 0;
        for (int i = 0; i < ROUNDS; ++i) {
            DeviceComms& comms = DeviceComms::instance();
            const int fd = comms.dopen("/dev/dlin1", O_RDWR);
            if (fd >= 0 && comms.dclose(fd) == 0) ++visits;
        }
        return visits;
    });

    ASSERT_EQ(std::future_status::ready, routes.wait_for(60s));
    ASSERT_EQ(std::future_status::ready, discovery.wait_for(60s));
    ASSERT_EQ(std::future_status::ready, master.wait_for(60s));
    // All 200 rounds must have switched; a round skipped because its CIP was refused would lower
    // the count.
    EXPECT_EQ(ROUNDS, routes.get());
    EXPECT_EQ(ROUNDS, master.get());
    CoreLockHolder core;
    EXPECT_TRUE(db.getAllLinks().empty());
    EXPECT_EQ(0, db.getSwitchedOutPort(1));
    // The matrix counts inputs from 0, so this is input 1.
    EXPECT_FALSE(board.matrix().switchOf(0));
}

}  // namespace
