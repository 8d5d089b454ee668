#pragma once

#include <string>
#include <utility>
#include <vector>

#include "comms/ALIOutportTxRx.h"
#include "comms/CommsController.h"
#include "core/DeviceDiscovery.h"
#include "core/PortScanner.h"
#include "core/SwitchHandler.h"
#include "core/test/RouteFixture.h"
#include "dezedu/Configure.h"
#include "dezedu/Event.h"

namespace discoverytest {

using namespace routetest;

// The route fixture's unit with device discovery telling a (not started)
// communications controller what each CIP-side port holds.
class DiscoveryFixture : public RouteFixture {
protected:
    void SetUp() override {
        RouteFixture::SetUp();
        // The controller installed itself as the outbound queue: record instead.
        OutboundQueue::install(&queue_);
        discovery().setCommsController(&controller_);
    }
    void TearDown() override {
        Debug::instance().clearSwitches();
        discovery().setCommsController(nullptr);
        // Discovery marked the CIP-side ports whose devices named themselves.
        for (int port : {129, 130, 131, 132}) PortScanner::instance().clearPortState(port);
        RouteFixture::TearDown();
    }

    static DeviceDiscovery& discovery() { return DeviceDiscovery::instance(); }

    // The CIP-side master's visits of the port: ALIOutportTxRx::CIP_VISITS
    // for a CIP, ALWAYS_VISIT for a unit, 0 for nothing.
    unsigned masterVisits(int port) { return controller_.outports().countdown(port - 129); }

    // Every message of type M sent, with its port.
    template <class Message>
    static std::vector<std::pair<int, Message>> of(const std::vector<Sent>& sent) {
        std::vector<std::pair<int, Message>> result;
        for (const Sent& s : sent) {
            if (s.type() == Message::TYPE) result.emplace_back(s.port, s.as<Message>());
        }
        return result;
    }

    // A route switched from the input to the output for the DOVs, as the
    // route handling leaves it: the matrix, the switched route, the DOVs
    // using the output's link, one user each on both links.
    void route(int in, int out, const UID& cip, std::vector<UID> dovs) {
        ASSERT_EQ(1, SwitchHandler::instance().addSwitch(in, out, true));
        db().addSwitchedRoute(in, out);
        Link* outLink = db().getLink(out);
        ASSERT_NE(nullptr, outLink);
        outLink->setCipUid(cip);
        Link* inLink = db().getLink(in);
        for (const UID& dov : dovs) {
            ASSERT_EQ(1, db().addDovUsingLink(dov, in, outLink));
            outLink->addUser();
            if (inLink != nullptr) inLink->addUser();
        }
        if (inLink != nullptr) inLink->setCipUid(cip);
    }

    // An EventDevice as this unit sends it about a CIP.
    static void expectCipEvent(const std::pair<int, EventDeviceKel>& event, int port,
                               const UID& dest, const UID& cip, std::uint32_t type) {
        EXPECT_EQ(port, event.first);
        EXPECT_EQ(dest, event.second.getDestination());
        EXPECT_EQ(type, event.second.getEventType());
        EXPECT_EQ(cip, event.second.getDeviceUid());
    }

    CommsController controller_{PortMap(4, 4)};
};

}  // namespace discoverytest
