#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/test/TwoUnits.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "sim/board/PeerFrame.h"

namespace routetest {
namespace {

using sim::peer::wire;

constexpr int SHARED = RouteHandler::SHARED;
constexpr int PRIVATE = RouteHandler::PRIVATE;

Bytes request(const UID& cip, const UID& dov, int modes) {
    const auto mode = static_cast<std::uint32_t>(modes);
    return wire(RouteRequestKel(cip, dov, mode, mode));
}

Bytes add(const UID& cip, const UID& dov, const Route& route, int modes) {
    const auto mode = static_cast<std::uint32_t>(modes);
    return wire(RouteAddKel(cip, dov, route, mode, mode));
}

// The one message heard, which must be of type M on the port.
template <class Message>
Message onlyOne(const std::vector<Sent>& sent, int port) {
    EXPECT_EQ(1u, sent.size());
    if (sent.empty()) return Message(WireBytes(nullptr, 0));
    EXPECT_EQ(port, sent[0].port);
    EXPECT_EQ(Message::TYPE, sent[0].type());
    return sent[0].template as<Message>();
}

// dov1's request is granted below, but dov1 gives up before the route
// information is back, and dov2 asks for the computer alone: its request
// goes down the cable behind the unlock, which ends dov1's request below.
// Then the stale information for dov1 comes up. Below, dov2's request holds
// the computer until dov2 adds its route: the station there that asks for it
// alone meanwhile is refused as busy, and only dov2's route is switched.
TEST_F(TwoUnits, StaleRouteInformationNeverEndsANewerRequestBelow) {
    send(*upper_, 1, request(cip1, dov1, SHARED));
    ASSERT_TRUE(down());
    send(*upper_, 1, wire(RouteUnlockKel(upperUid)));
    send(*upper_, 2, request(cip1, dov2, PRIVATE));
    ASSERT_TRUE(down());  // the unlock
    ASSERT_TRUE(down());  // dov2's request, granted
    ASSERT_TRUE(up());    // the information for dov1
    ASSERT_TRUE(up());    // for dov2
    settle();
    const RouteInfoKel info = onlyOne<RouteInfoKel>(heard(*upper_), 2);
    EXPECT_EQ(dov2, info.getDestination());
    EXPECT_EQ(dov2, lower_->state().pendingDov);

    send(*lower_, 2, request(cip1, dov3, PRIVATE));
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::KEL_BUSY),
              onlyOne<RouteRefuseKel>(heard(*lower_), 2).getReason());

    send(*upper_, 2, add(cip1, dov2, info.getRoute(), PRIVATE));
    settle();
    const UnitState below = lower_->state();
    EXPECT_EQ((std::map<int, int>{{1, 129}}), below.switched);
    EXPECT_EQ(1, below.users.at(129));
    EXPECT_EQ(0, below.pending);
}

// dov1's request for the computer, shared, is granted below; before the
// answer is back dov1 asks again, for the computer alone (it restarted, say).
// The unlock that ends the first request below and the new request cross the
// first answer on the cable. dov1 hears the answer to its new request only,
// and below the new request holds the computer until it is added.
TEST_F(TwoUnits, AStationAskingAgainHearsTheAnswerToItsNewRequestOnly) {
    send(*upper_, 1, request(cip1, dov1, SHARED));
    ASSERT_TRUE(down());
    send(*upper_, 1, request(cip1, dov1, PRIVATE));
    ASSERT_TRUE(heard(*upper_).empty()) << "refused as busy";
    ASSERT_TRUE(down());  // the unlock
    ASSERT_TRUE(down());  // the new request, granted
    ASSERT_TRUE(up());    // the answer to the old one
    ASSERT_TRUE(up());    // to the new one
    settle();
    const RouteInfoKel info = onlyOne<RouteInfoKel>(heard(*upper_), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(PRIVATE), info.getVideo());
    EXPECT_EQ(dov1, lower_->state().pendingDov);
    send(*lower_, 2, request(cip1, dov3, SHARED));
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::KEL_BUSY),
              onlyOne<RouteRefuseKel>(heard(*lower_), 2).getReason());

    send(*upper_, 1, add(cip1, dov1, info.getRoute(), PRIVATE));
    settle();
    EXPECT_EQ((std::map<int, int>{{1, 129}}), upper_->state().switched);
    EXPECT_EQ((std::map<int, int>{{1, 129}}), lower_->state().switched);
}

// dov3 holds cip1 alone at the lower unit, so dov1's shared request for it is
// refused there; before the refusal is back dov1 asks for cip2 instead. The
// old refusal, crossing the new request, is not taken for its answer.
TEST_F(TwoUnits, TheRefusalOfAStationsOldRequestIsNotTakenForItsNewOne) {
    send(*lower_, 2, request(cip1, dov3, PRIVATE));
    const RouteInfoKel held = onlyOne<RouteInfoKel>(heard(*lower_), 2);
    send(*lower_, 2, add(cip1, dov3, held.getRoute(), PRIVATE));
    heard(*lower_);

    send(*upper_, 1, request(cip1, dov1, SHARED));
    ASSERT_TRUE(down());  // refused below
    send(*upper_, 1, request(cip2, dov1, SHARED));
    ASSERT_TRUE(down());  // the unlock
    ASSERT_TRUE(down());  // the new request, granted
    ASSERT_TRUE(up());    // the old refusal
    ASSERT_TRUE(up());    // the new answer
    settle();
    const RouteInfoKel info = onlyOne<RouteInfoKel>(heard(*upper_), 1);
    EXPECT_EQ(cip2, info.getSource());
    EXPECT_EQ(1, upper_->state().pending);
    EXPECT_EQ(dov1, lower_->state().pendingDov);
}

// Two stations behind the unit above the upper unit (on its port 3) are
// switched to cip1 through both units, and that unit is lost. The lower unit
// takes both routes down: nothing switched, no link used, and its own
// station gets the computer alone.
TEST_F(TwoUnits, AUnitAboveLostTakesEveryRouteItCarriedDownBelowToo) {
    for (const UID& far : {uid(UID::DOV, 4), uid(UID::DOV, 5)}) {
        send(*upper_, 3, request(cip1, far, SHARED));
        settle();
        const RouteInfoKel info = onlyOne<RouteInfoKel>(heard(*upper_), 3);
        send(*upper_, 3, add(cip1, far, info.getRoute(), SHARED));
        settle();
        heard(*upper_);
    }
    UnitState below = lower_->state();
    ASSERT_EQ((std::map<int, int>{{1, 129}}), below.switched);
    ASSERT_EQ(2, below.users.at(129));

    lose(*upper_, 3);
    settle();
    below = lower_->state();
    EXPECT_TRUE(below.switched.empty());
    for (const auto& [port, users] : below.users) EXPECT_EQ(0, users) << "port " << port;
    send(*lower_, 2, request(cip1, dov3, PRIVATE));
    EXPECT_EQ(dov3, onlyOne<RouteInfoKel>(heard(*lower_), 2).getDestination());
}

}  // namespace
}  // namespace routetest
