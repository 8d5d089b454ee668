/*
 * Drives the installed route handling on the calling thread, with no link or communications thread
 * between. Each test first fills the live database with the devices on its ports, then passes
 * built messages through receive(), which stamps the arrival port and processes them. The outcome
 * is read back from state that all messages of a test share: the route handler's locks and pod
 * holders, the matrix and the messages sent per port. Later steps therefore depend on earlier
 * ones, as an added route does on the request granted before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dezedu/CipStatus.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "handling/RouteHandlingKel.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "sim/fixtures/core/RouteFixture.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace {

using namespace routetest;

// The route handling installed for the test, as start-up installs it; the
// live database and the route state are emptied again afterwards.
class RouteHandlingKelTest : public RouteFixture {
protected:
    // Received on the port, as the factory hands it over.
    template <class Message>
    static int receive(Message message, int port) {
        // The port decides how a message is treated, so it is set before process(); the message is
        // a copy, which leaves the caller's untouched.
        message.setPort(static_cast<std::uint32_t>(port));
        return message.process();
    }

    // Declared before installed_, so it exists when the installation refers to it and is destroyed
    // only after the installation has ended.
    RouteHandlingKel handling_;
    sim::ScopedInstall<RouteMessageHandling> installed_{handling_};
};

TEST_F(RouteHandlingKelTest, RouteMessagesReachTheRouteHandlingWithTheirFieldsAndArrivalPort) {
    addDov(1, dov1, 7);
    addCip(129, cip1, 5);

    // The two modes differ so that swapped fields would show: the last argument, SHARED, has to
    // come back as the video mode.
    EXPECT_EQ(1,
              receive(RouteRequestKel(cip1, dov1, RouteHandler::PRIVATE, RouteHandler::SHARED), 1));
    const RouteInfoKel info = only<RouteInfoKel>(1);
    EXPECT_EQ(dov1, info.getDestination());
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::SHARED), info.getVideo());
    EXPECT_EQ(1, handler().getRequestingPort());

    EXPECT_EQ(1, receive(RouteAddKel(cip1, dov1, info.getRoute(), RouteHandler::PRIVATE,
                                     RouteHandler::SHARED),
                         1));
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
    // Matrix indexes count from 0 on each side: port 1 is index 0, and port 129 is cipIndex 0.
    ASSERT_TRUE(matrix().switchOf(0).has_value());
    EXPECT_EQ(0, matrix().switchOf(0)->cipIndex);
    EXPECT_EQ(platform::VIDEO_AND_POD, matrix().switchOf(0)->settings);
    EXPECT_EQ(RoutePod::GRANTED_PORT1, only<RoutePodKel>(1).getPurpose());
    EXPECT_EQ(1, handler().getPodPort(129));

    // Removing the route also releases the pod; a pod port of 0 means that nobody holds it.
    EXPECT_EQ(1, receive(RouteRemoveKel(self, dov1, cip1), 1));
    EXPECT_FALSE(matrix().switchOf(0).has_value());
    EXPECT_EQ(0, handler().getPodPort(129));
}

TEST_F(RouteHandlingKelTest, RefusalsInformationAndUnlocksTravelWithTheirPorts) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addKel(130, kelB, 1, {cip1});

    receive(RouteRequestKel(cip1, dov1, 1, 1), 1);
    EXPECT_EQ(129, handler().getLockedPort());
    // Both units reach cip1, so a busy path on 129 moves the request on to 130 instead of ending
    // it.
    receive(RouteRefuseKel(self, 1, RouteHandler::PATH_IS_BUSY, dov1, cip1), 129);
    EXPECT_EQ(130, handler().getLockedPort());
    // Drops what was sent so far, so that the next check sees the information alone.
    takeSent();
    receive(RouteInfoKel(dov1, cip1, Route(5, 0x81, 1, 0x81), 1, 1), 130);
    EXPECT_EQ(cip1, only<RouteInfoKel>(1).getSource());
    // The unlock arrives from the station and goes on to the unit now locked, kelB on 130, not to
    // kelA, which refused.
    receive(RouteUnlockKel(self), 1);
    EXPECT_EQ(kelB, only<RouteUnlockKel>(130).getDestination());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
}

// dov1 on 1 is switched to a unit on 129 that reaches cip1.
TEST_F(RouteHandlingKelTest,
       APodMessageIsARequestOnADovSidePortAndAReplyElsewhereGrantedUnlessPurposeIsZero) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    db().addSwitchedRoute(1, 129);
    matrix().setSwitch(0, 0, platform::VIDEO_ONLY);
    struct Case {
        int port;
        std::uint32_t purpose;
        std::uint32_t answer;  // what dov1 is told, or the mating call sent on
    };
    // On port 1 the purpose is ignored and a mating call goes on. From 129 each purpose listed but
    // NO_ACTIVE_USER grants. That row comes last, when the switch already carries the pod, so its
    // check proves a change back to VIDEO_ONLY.
    const Case cases[] = {
        {1, RoutePod::NO_ACTIVE_USER, RoutePod::MATING_CALL},
        {1, RoutePod::GRANTED_PORT1, RoutePod::MATING_CALL},
        {129, RoutePod::PORT1_ACTIVE, RoutePod::GRANTED_PORT1},
        {129, RoutePod::PORT2_ACTIVE, RoutePod::GRANTED_PORT1},
        {129, RoutePod::GRANTED_PORT1, RoutePod::GRANTED_PORT1},
        {129, RoutePod::GRANTED_PORT2, RoutePod::GRANTED_PORT1},
        {129, RoutePod::MATING_CALL, RoutePod::GRANTED_PORT1},
        {129, RoutePod::NO_ACTIVE_USER, RoutePod::NO_ACTIVE_USER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " purpose " << c.purpose);
        const bool request = c.port == 1;
        EXPECT_EQ(1, receive(request ? RoutePodKel(cip1, dov1, c.purpose)
                                     : RoutePodKel(dov1, cip1, c.purpose),
                             c.port));
        const RoutePodKel sent = only<RoutePodKel>(request ? 129 : 1);
        EXPECT_EQ(c.answer, sent.getPurpose());
        const bool granted = c.answer == RoutePod::GRANTED_PORT1;
        // A request is only passed on; the switch changes with the reply.
        if (!request) {
            EXPECT_EQ(granted ? platform::VIDEO_AND_POD : platform::VIDEO_ONLY,
                      matrix().switchOf(0)->settings);
        }
    }
}

TEST_F(RouteHandlingKelTest, ACipReplyCarriesItsActiveFlag) {
    addDov(1, dov1, 7);
    addDov(2, dov2, 7);
    addCip(129, cip1, 5);
    db().addSwitchedRoute(1, 129);
    db().addSwitchedRoute(2, 129);
    matrix().setSwitch(0, 0, platform::VIDEO_AND_POD);
    matrix().setSwitch(1, 0, platform::VIDEO_ONLY);
    // With port 1 recorded as holder, dov2's request can't be granted at once: the computer is
    // asked for its status first.
    handler().recordPodUser(129, 1, dov1, cip1);
    receive(RoutePodKel(cip1, dov2, RoutePod::MATING_CALL), 2);
    EXPECT_EQ(static_cast<std::uint32_t>(CipStatus::GET), only<CipStatusKel>(129).getAction());
    // The second argument is the active flag: 1 leaves the pod with port 1 and sends nothing,
    // while 0 below hands it to port 2.
    receive(CipReplyKel(0, 1, 0, 0), 129);
    EXPECT_TRUE(takeSent().empty());
    receive(CipReplyKel(0, 0, 0, 0), 129);
    EXPECT_EQ(2u, takeSent().size());
    EXPECT_EQ(2, handler().getPodPort(129));
}

}  // namespace
