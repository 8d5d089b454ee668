#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "store/FlashDatabase.h"
#include "store/PersistDB.h"
#include "comms/CommsController.h"
#include "comms/ConfigIdFilter.h"
#include "comms/DezeduFactoryFilter.h"
#include "core/DynamicDB.h"
#include "handling/DatabaseHandlingKel.h"
#include "handling/PFKel.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/TestUid.h"

namespace keltest {

// A unit in the program's network as start-up leaves it for the user database: the
// packet factory behind its TCP server and UDP receiver, the user-database
// handling over the board's flash. A test skips when the network is missing
// and starts the unit with its configuration digits; the peer's end asks.
class DatabaseUnit : public ::testing::Test {
protected:
    void startUnit(const std::uint8_t (&digits)[ConfigIdFilter::DIGITS]) {
        ASSERT_EQ(1, store_.init());
        ConfigIdFilter::instance().init(digits);
        DynamicDB::instance().setPortMap(PortMap(0, 0));
        DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
        DatabaseMessageHandling::install(&handling_);
        ASSERT_EQ(1, controller_.startupComms());
    }
    void TearDown() override {
        if (!network_.ready()) return;
        controller_.shutdownComms();
        DezeduFactoryFilter::instance().setFactory(nullptr);
        DatabaseMessageHandling::install(nullptr);
    }

    sim::NetworkSandbox& network_ = sim::programNetwork();
    sim::ScopedIdentity identity_{sim::testUid(UID::KEL, 0x40)};
    sim::TempBoardRoot root_;
    FlashNode flash_;
    PersistDB store_{flash_};
    DatabaseHandlingKel handling_{store_};
    CommsController controller_{PortMap(0, 0)};
    sim::ScopedInstall<OutboundQueue> outbound_{controller_};
};

}  // namespace keltest
