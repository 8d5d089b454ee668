#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "core/test/CoreTearDown.h"
#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "dezedu/UID.h"
#include "dezedu/WireBytes.h"
#include "diag/Debug.h"
#include "sim/board/Board.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/dezedu/TestUid.h"

namespace routetest {

inline constexpr auto uid = &sim::testUid;

inline const UID self = uid(UID::KEL, 9);
inline const UID cip1 = uid(UID::CIP, 1);
inline const UID cip2 = uid(UID::CIP, 2);
inline const UID dov1 = uid(UID::DOV, 1);
inline const UID dov2 = uid(UID::DOV, 2);
inline const UID dov3 = uid(UID::DOV, 3);
inline const UID kelA = uid(UID::KEL, 1);
inline const UID kelB = uid(UID::KEL, 2);
inline const UID kelUp = uid(UID::KEL, 3);

// One message the unit sent: its port and, read back, its type.
struct Sent {
    int port;
    std::vector<std::uint8_t> bytes;
    std::uint32_t type() const { return bytes.size() > 3 ? bytes[3] : 0; }
    template <class Message>
    Message as() const {
        return Message(WireBytes(bytes.data(), static_cast<int>(bytes.size())));
    }
};

// A unit of 4 DOV-side (1 to 4) and 4 CIP-side (129 to 132) ports on a
// simulated board, recording what it sends. What a test leaves in the live
// database, the route handling and discovery is taken down after it.
class RouteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::instance().clearSwitches();
        db().setPortMap(PortMap(4, 4));
    }
    void TearDown() override {
        Debug::instance().clearSwitches();
        coretest::endRouteHandling({self, cip1, cip2, dov1, dov2, dov3, kelA, kelB, kelUp});
        coretest::idleDiscovery();
        coretest::emptyLiveDatabase();
    }

    static DynamicDB& db() { return DynamicDB::instance(); }
    static RouteHandler& handler() { return RouteHandler::instance(); }
    sim::Matrix& matrix() { return board_.matrix(); }

    static Link* link(int port, const UID& device, int remotePort) {
        return new Link(port, remotePort, new Device(device, sim::unicodeText("unit")));
    }
    static void addDov(int port, const UID& dov, int remotePort = 1) {
        ASSERT_EQ(1, db().addConnectedDov(port, link(port, dov, remotePort)));
    }
    static void addCip(int port, const UID& cip, int remotePort = 1) {
        ASSERT_EQ(1, db().addConnectedCip(port, link(port, cip, remotePort)));
    }
    // A unit cabled on the port, reporting the CIPs behind it.
    static void addKel(int port, const UID& kel, int remotePort, std::vector<UID> cips = {}) {
        ASSERT_EQ(1, db().addConnectedKel(port, link(port, kel, remotePort)));
        for (const UID& cip : cips)
            ASSERT_EQ(1, db().remoteCipConnected(port, cip, sim::unicodeText("c")));
    }

    // Everything sent since the last call.
    std::vector<Sent> takeSent() {
        std::vector<Sent> result;
        for (auto& s : queue_.sent) result.push_back({s.port, s.bytes});
        queue_.sent.clear();
        return result;
    }
    // The one message sent since the last call, which must be of type M.
    template <class Message>
    Message only(int port) {
        std::vector<Sent> sent = takeSent();
        EXPECT_EQ(1u, sent.size());
        if (sent.empty()) return Message(WireBytes(nullptr, 0));
        EXPECT_EQ(port, sent[0].port);
        EXPECT_EQ(Message::TYPE, sent[0].type());
        return sent[0].template as<Message>();
    }

    sim::Board board_{4, 4};
    sim::RecordingQueue queue_;
    sim::ScopedIdentity identity_{self};
};

}  // namespace routetest
