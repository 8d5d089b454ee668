/*
 * Drives route additions and removals through the handler and compares three results: the requests
 * the simulated matrix received, the messages sent to neighbours, and what the database and the
 * handler recorded about links, users and the pod. The shared base class reads the matrix log and
 * filters the sent messages; both logs are emptied when read, so a test drains them after its
 * setup and then sees only the step under test. The parameterised tests cover the modes asked for,
 * the place of the unit on the path and units that have gone. The plain tests follow routes
 * through repeated, moved, failed and removed switches.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/DeviceDiscovery.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "sim/fixtures/core/RouteFixture.h"

namespace {

using namespace routetest;

constexpr unsigned long ADD = platform::MS_IOCTL_ADD_SWITCH;
constexpr unsigned long REMOVE = platform::MS_IOCTL_REMOVE_SWITCH;
constexpr unsigned long POD = platform::MS_IOCTL_SET_POD;
// These two are the settings a switch can carry in the expected calls: the picture alone, or the
// picture together with the pod.
constexpr int VIDEO = platform::VIDEO_ONLY;
constexpr int WITH_POD = platform::VIDEO_AND_POD;

// A matrix request: number, CIP index, DOV index, settings.
using Call = std::tuple<unsigned long, int, int, int>;

class RouteSwitching : public RouteFixture {
protected:
    // Returns the matrix requests logged since the previous call, in order, and clears the log.
    // Calling it for its effect alone discards what a setup step caused.
    std::vector<Call> calls() {
        std::vector<Call> result;
        for (const sim::MatrixCall& c : matrix().calls())
            result.emplace_back(c.request, c.record.cipIndex, c.record.dovIndex, c.record.settings);
        matrix().clearLog();
        return result;
    }
    // Builds a route from the CIP's end to the DOV's. Hops that are not given keep what Route(0,
    // 0) put there.
    static Route route(std::vector<std::uint32_t> hops) {
        Route r(0, 0);
        for (size_t i = 0; i < hops.size(); ++i) r.setHop(static_cast<int>(i), hops[i]);
        return r;
    }
    // Reads all Route::HOPS hops, so an expected list must spell out the trailing zeros too.
    static std::vector<std::uint32_t> hopsOf(const Route& r) {
        std::vector<std::uint32_t> result;
        for (int i = 0; i < Route::HOPS; ++i) result.push_back(r.getHop(i));
        return result;
    }
    // Messages of one type among those sent since the last call.
    template <class Message>
    std::vector<std::pair<int, Message>> sentOf(const std::vector<Sent>& sent) {
        // Works on a list already taken, since takeSent empties the queue. Messages of other types
        // are skipped without complaint, so a test that must exclude them has to check the whole
        // list.
        std::vector<std::pair<int, Message>> result;
        for (const Sent& s : sent) {
            if (s.type() == Message::TYPE) result.emplace_back(s.port, s.as<Message>());
        }
        return result;
    }
    // dovN on input N switched to the output through routeAdd, as a DOV cabled here.
    void switchDov(const UID& dov, int input, int output, int keymse, int video) {
        // Hop 0 is the CIP's own port 5, then come this unit's output and input, and last the
        // DOV's own port 7.
        handler().routeAdd(
            input, cip1, dov,
            route({5, static_cast<std::uint32_t>(output), static_cast<std::uint32_t>(input), 7}),
            keymse, video);
    }
};

// A new switch on the unit that has the CIP (on 129), by the modes asked;
// another DOV already watches the output when `shared` says so.
struct AddCase {
    const char* name;
    int keymse;
    int video;
    bool shared;
    // The exact requests in order; an empty list means the matrix must not be touched.
    std::vector<Call> calls;
    bool podGranted;
    // Expected on both links, the input's and the output's.
    int state;
    // Users of the output's link, 129; the input's link has one user in every case.
    int count;
};

// GoogleTest finds this overload through the namespace of the type and prints the name; without it
// a failing case would be shown as raw bytes.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

// The base is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test.
class RouteAddModes : public RouteSwitching, public testing::WithParamInterface<AddCase> {};

TEST_P(RouteAddModes, SwitchesGrantsThePodAndRecordsTheUsers) {
    const AddCase& c = GetParam();
    addCip(129, cip1, 5);
    addDov(1, dov1, 7);
    addDov(2, dov2, 7);
    if (c.shared) {
        // dov2 watches with NONE and so holds no pod. What its addition sent and switched is
        // drained, so that only dov1's addition is compared below.
        switchDov(dov2, 2, 129, RouteHandler::NONE, RouteHandler::SHARED);
        takeSent();
        calls();
    }
    handler().routeAdd(1, cip1, dov1, route({5, 129, 1, 7}), c.keymse, c.video);
    EXPECT_EQ(c.calls, calls());
    // Holds for each case, also for the unknown keymse: the route is recorded there although no
    // matrix request is made.
    EXPECT_EQ(129, db().getSwitchedOutPort(1));
    const std::vector<Sent> sent = takeSent();
    ASSERT_EQ(c.podGranted ? 1u : 0u, sent.size());
    if (c.podGranted) {
        EXPECT_EQ(1, sent[0].port);
        EXPECT_EQ(RoutePod::GRANTED_PORT1, sent[0].as<RoutePodKel>().getPurpose());
        EXPECT_EQ(dov1, sent[0].as<RoutePodKel>().getDestination());
        EXPECT_EQ(cip1, sent[0].as<RoutePodKel>().getSource());
        EXPECT_EQ(1, handler().getPodPort(129));
        EXPECT_EQ(dov1, handler().getPodOwner(129, cip1));
    } else {
        // A pod port of 0 means that nobody holds the pod of this output.
        EXPECT_EQ(0, handler().getPodPort(129));
    }
    EXPECT_EQ(handler().getPodPort(129), handler().podPorts().get(129));
    for (int port : {1, 129}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(c.state, db().getLink(port)->getState());
        EXPECT_EQ(cip1, db().getLink(port)->getCipUid());
    }
    // The input serves dov1 alone, while the output also counts dov2 when it was there first,
    // which gives 2.
    EXPECT_EQ(1, db().getLink(1)->getCount());
    EXPECT_EQ(c.count, db().getLink(129)->getCount());
    EXPECT_EQ(1, db().isDovUsingLink(dov1, 129));
}

// SHARED gets the pod on an unused output, but only the picture beside another user, even one
// without the pod. PRIVATE gets the pod in both situations. With PRIVATE as keymse and SHARED as
// video the link stays USED.
const AddCase addCases[] = {
    {"NoneShared",
     RouteHandler::NONE,
     RouteHandler::SHARED,
     false,
     {{ADD, 0, 0, VIDEO}},
     false,
     Link::USED,
     1},
    {"SharedAlone",
     RouteHandler::SHARED,
     RouteHandler::SHARED,
     false,
     {{ADD, 0, 0, WITH_POD}},
     true,
     Link::USED,
     1},
    {"SharedBesideAnother",
     RouteHandler::SHARED,
     RouteHandler::NONE,
     true,
     {{ADD, 0, 0, VIDEO}},
     false,
     Link::USED,
     2},
    {"Private",
     RouteHandler::PRIVATE,
     RouteHandler::PRIVATE,
     false,
     {{ADD, 0, 0, WITH_POD}},
     true,
     Link::PRIV,
     1},
    {"PrivateBesideAnother",
     RouteHandler::PRIVATE,
     RouteHandler::SHARED,
     true,
     {{ADD, 0, 0, WITH_POD}},
     true,
     Link::USED,
     2},
    {"Bios",
     RouteHandler::BIOS,
     RouteHandler::BIOS,
     false,
     {{ADD, 0, 0, WITH_POD}},
     true,
     Link::BIOS,
     1},
    {"UnknownKeymse", 5, RouteHandler::SHARED, false, {}, false, Link::USED, 1},
};

// The case name becomes part of the test name, so it must be unique in its table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(RouteSwitching, RouteAddModes, testing::ValuesIn(addCases),
                         [](const testing::TestParamInfo<AddCase>& info) {
                             return info.param.name;
                         });

// Where this unit stands on the path: it takes its own pair, zeroes it and
// passes the rest on unless the CIP is here.
struct PathCase {
    const char* name;
    std::vector<std::uint32_t> hops;
    int input;
    int output;
    std::vector<std::uint32_t> passedOn;  // empty: not passed on
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class RouteAddPath : public RouteSwitching, public testing::WithParamInterface<PathCase> {};

TEST_P(RouteAddPath, TakesItsPairAndPassesTheRestTowardsTheCip) {
    const PathCase& c = GetParam();
    // An empty passedOn stands for the CIP being cabled on the output; otherwise kelA is put there
    // and reports it.
    const bool cipHere = c.passedOn.empty();
    if (cipHere) {
        addCip(c.output, cip1, 5);
    } else {
        addKel(c.output, kelA, 2, {cip1});
    }
    addKel(c.input, kelUp, 0x81);
    handler().routeAdd(c.input, cip1, dov1, route(c.hops), RouteHandler::NONE,
                       RouteHandler::SHARED);
    EXPECT_EQ(c.output, db().getSwitchedOutPort(c.input));
    // Matrix indices count from 0 on each side: for SecondUnit, output 0x82 is port 130 and gives
    // 1, and input 3 gives 2.
    EXPECT_EQ((std::vector<Call>{{ADD, c.output - 129, c.input - 1, VIDEO}}), calls());
    const auto adds = sentOf<RouteAddKel>(takeSent());
    if (cipHere) {
        EXPECT_TRUE(adds.empty());
        EXPECT_EQ(0, handler().getSavedPodRequestPort(dov1));
    } else {
        ASSERT_EQ(1u, adds.size());
        EXPECT_EQ(c.output, adds[0].first);
        EXPECT_EQ(cip1, adds[0].second.getDestination());
        EXPECT_EQ(dov1, adds[0].second.getSource());
        EXPECT_EQ(c.passedOn, hopsOf(adds[0].second.getRoute()));
        // When the route goes on to another unit, the input is kept under the DOV's UID; with the
        // CIP here it stays 0.
        EXPECT_EQ(c.input, handler().getSavedPodRequestPort(dov1));
    }
}

// Pairs of output and input stand at hops 1 and 2, 3 and 4, 5 and 6, the one nearest the CIP
// first. SecondUnit takes 0x82 and 3 from hops 3 and 4 and zeroes just these, so the 7 stays at
// hop 5 and the next unit still finds 0x81 and 2.
const PathCase pathCases[] = {
    {"FirstUnit", {5, 0x81, 2, 7, 0, 0, 0, 0}, 2, 0x81, {}},
    {"SecondUnit", {5, 0x81, 2, 0x82, 3, 7, 0, 0}, 3, 0x82, {5, 0x81, 2, 0, 0, 7, 0, 0}},
    {"ThirdUnit", {5, 0x81, 2, 0x81, 2, 0x83, 4, 7}, 4, 0x83, {5, 0x81, 2, 0x81, 2, 0, 0, 7}},
};

INSTANTIATE_TEST_SUITE_P(RouteSwitching, RouteAddPath, testing::ValuesIn(pathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return info.param.name;
                         });

// Even an addition that is dropped ends the pending request. Only the first case finds one
// pending; the later ones show that the drop itself leaves no trace.
TEST_F(RouteSwitching, AnAddEndsThePendingRequestAndOneOffItsArrivalPortOrOffTheUnitIsDropped) {
    addCip(129, cip1, 5);
    addDov(1, dov1, 7);
    handler().routeRequest(1, cip1, dov1, 1, 1);
    takeSent();
    ASSERT_EQ(1, handler().isProcessingRouteRequest());
    struct Case {
        const char* name;
        int port;
        std::vector<std::uint32_t> hops;
    };
    // The board has inputs 1 to 4 and outputs 129 to 132. Output 3 and input 130 are therefore on
    // the wrong side, although 130 is the arrival port, and output 200 does not exist.
    for (const Case& c :
         {Case{"no pair", 1, {5, 0, 0, 0}}, Case{"input not the arrival port", 2, {5, 129, 1, 7}},
          Case{"output on the DOV side", 1, {5, 3, 1, 7}},
          Case{"output beyond the board", 1, {5, 200, 1, 7}},
          Case{"input on the CIP side", 130, {5, 129, 130, 7}}}) {
        SCOPED_TRACE(c.name);
        handler().routeAdd(c.port, cip1, dov1, route(c.hops), RouteHandler::PRIVATE,
                           RouteHandler::PRIVATE);
        EXPECT_EQ(0, handler().isProcessingRouteRequest());
        EXPECT_TRUE(calls().empty());
        // Dropped without any answer, unlike a switch that the matrix fails, which sends a removal
        // back.
        EXPECT_TRUE(takeSent().empty());
        EXPECT_EQ(0, db().inPortSwitched(1));
        EXPECT_TRUE(db().getLink(129)->isUnused());
    }
}

TEST_F(RouteSwitching, AFailedSwitchSendsARemovalBackAndRecordsNothing) {
    addCip(129, cip1, 5);
    addKel(1, kelUp, 0x81);
    // Has to be armed before the addition, which then gets as far as the matrix with a valid pair.
    matrix().failRequests(ADD, 1);
    handler().routeAdd(1, cip1, dov1, route({5, 129, 1, 0x81}), RouteHandler::PRIVATE,
                       RouteHandler::PRIVATE);
    // Goes out on the input, addressed to the unit cabled there, and names the DOV and the CIP so
    // that the route can be identified.
    const RouteRemoveKel back = only<RouteRemoveKel>(1);
    EXPECT_EQ(kelUp, back.getDestination());
    EXPECT_EQ(dov1, back.getDovUid());
    EXPECT_EQ(cip1, back.getCipUid());
    EXPECT_EQ(0, db().inPortSwitched(1));
    EXPECT_EQ(0, handler().getPodPort(129));
    // The PRIVATE modes must not have marked the link either, or later requests for this CIP would
    // be refused.
    EXPECT_TRUE(db().getLink(129)->isUnused());
}

// A RouteAdd whose input or output unit went between the route information
// and the addition: the unit keeps everything as it was, and the unit the add
// came from, when it is still there, is told the route is not there.
struct GoneCase {
    const char* name;
    bool upstreamHere;    // kelUp still cabled on input 1
    bool downstreamHere;  // kelA, reporting cip1, still cabled on output 129
    bool alreadyOnOther;  // input 1 already switched to cip2 on 130
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class RouteAddLinkGone : public RouteSwitching, public testing::WithParamInterface<GoneCase> {
protected:
    // Everything a route addition records, by name.
    std::map<std::string, int> state() {
        // Index 0 is input 1. An input that is not switched reads -1, which cannot be mistaken for
        // output index 0.
        const std::optional<sim::MatrixSwitch> on = matrix().switchOf(0);
        const auto users = [](int port) {
            // A missing link reads -1 and a link without users 0, so a link that comes or goes
            // shows up in the comparison too.
            const Link* l = db().getLink(port);
            return l == nullptr ? -1 : l->getCount();
        };
        // The names make a failed comparison say which record changed.
        return {{"matrix output of input 1", on ? on->cipIndex : -1},
                {"matrix settings of input 1", on ? on->settings : -1},
                {"switched output of 1", db().getSwitchedOutPort(1)},
                {"inputs on 129", db().outPortSwitched(129)},
                {"users of 1", users(1)},
                {"users of 129", users(129)},
                {"users of 130", users(130)},
                {"dov1 using 129", db().isDovUsingLink(dov1, 129)},
                {"dov1 using 130", db().isDovUsingLink(dov1, 130)},
                {"pod port of 129", handler().getPodPort(129)},
                {"pod port of 130", handler().getPodPort(130)},
                {"saved pod request of dov1", handler().getSavedPodRequestPort(dov1)}};
    }
};

TEST_P(RouteAddLinkGone, ChangesNothingAndTellsTheUnitItCameFromIfStillThere) {
    const GoneCase& c = GetParam();
    addKel(1, kelUp, 0x81);
    addKel(129, kelA, 2, {cip1});
    addCip(130, cip2, 5);
    // The addition under test would then move input 1 away from 130. Being dropped, it must leave
    // the old switch, its users and its pod in place.
    if (c.alreadyOnOther) {
        handler().routeAdd(1, cip2, dov1, route({5, 130, 1, 0x81}), RouteHandler::PRIVATE,
                           RouteHandler::SHARED);
    }
    // Discovery takes the unit out as it would for a lost cable, after any earlier route was
    // switched.
    for (const auto& [port, here] : {std::pair{1, c.upstreamHere}, {129, c.downstreamHere}}) {
        if (!here) DeviceDiscovery::instance().deviceDisconnected(port);
    }
    takeSent();
    calls();
    // Taken after the disconnection, which may change these records itself; only what the addition
    // does may count.
    const std::map<std::string, int> before = state();

    // This unit's pair is 129 and 1 at hops 3 and 4; the pair before it, 0x81 and 2, belongs to
    // the unit nearer the CIP.
    handler().routeAdd(1, cip1, dov1, route({5, 0x81, 2, 129, 1, 0x81}), RouteHandler::PRIVATE,
                       RouteHandler::SHARED);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(before, state());
    if (c.upstreamHere) {
        const RouteRemoveKel back = only<RouteRemoveKel>(1);
        EXPECT_EQ(kelUp, back.getDestination());
        EXPECT_EQ(dov1, back.getDovUid());
        EXPECT_EQ(cip1, back.getCipUid());
    } else {
        EXPECT_TRUE(takeSent().empty());
    }
}

const GoneCase goneCases[] = {
    {"OutputUnitGone", true, false, false},
    {"OutputUnitGoneWhileMovingTheInput", true, false, true},
    {"InputUnitGone", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(RouteSwitching, RouteAddLinkGone, testing::ValuesIn(goneCases),
                         [](const testing::TestParamInfo<GoneCase>& info) {
                             return info.param.name;
                         });

// The input is already switched to the wanted output, so no switch is added or removed; only the
// pod setting and the list of users can change.
TEST_F(RouteSwitching, AnAddOnAnInputAlreadySwitchedThereSettlesOnlyThePodAndItsUser) {
    addCip(129, cip1, 5);
    addKel(1, kelUp, 0x81);
    switchDov(dov1, 1, 129, RouteHandler::PRIVATE, RouteHandler::SHARED);
    takeSent();
    calls();
    // Another DOV behind the same cascade input: one more user, once.
    for (int i = 0; i < 2; ++i) switchDov(dov2, 1, 129, RouteHandler::NONE, RouteHandler::SHARED);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(takeSent().empty());
    // dov1 and dov2 make 2. The second identical addition for dov2 does not count it again.
    EXPECT_EQ(2, db().getLink(129)->getCount());
    // dov2 asked with NONE, which does not take the pod from dov1 on the same input.
    EXPECT_EQ(1, handler().getPodPort(129));
    // The holder asks again with PRIVATE: the pod stays and is granted again.
    switchDov(dov1, 1, 129, RouteHandler::PRIVATE, RouteHandler::SHARED);
    // The pod is already switched on, so the grant is repeated as a message without a matrix
    // request.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(RoutePod::GRANTED_PORT1, only<RoutePodKel>(1).getPurpose());
    // The holder gives up the keyboard: the pod is switched off and forgotten.
    switchDov(dov1, 1, 129, RouteHandler::NONE, RouteHandler::SHARED);
    // Only the setting of the existing switch is lowered to the picture, so the other DOV on this
    // input keeps watching.
    EXPECT_EQ((std::vector<Call>{{POD, 0, 0, VIDEO}}), calls());
    EXPECT_EQ(0, handler().getPodPort(129));
    EXPECT_EQ(UID(), handler().getPodOwner(129, cip1));
    // Giving up the pod does not end the use of the link: dov1 still counts as a user.
    EXPECT_EQ(2, db().getLink(129)->getCount());
}

TEST_F(RouteSwitching, MovingAnInputTakesTheOldRouteDownAndTellsAUnitThere) {
    addDov(1, dov1, 7);
    addCip(129, cip1, 5);
    addKel(130, kelB, 1, {cip2});
    addCip(131, uid(UID::CIP, 3), 5);
    struct Step {
        int to;
        UID cip;
        // Depends on the output being left, not on the one in `to`: 130 leads to kelB, which must
        // hear of it, while 129 has the CIP itself.
        bool removalToKel;
    };
    switchDov(dov1, 1, 130, RouteHandler::PRIVATE, RouteHandler::SHARED);
    takeSent();
    for (const Step& s : {Step{129, cip1, true}, Step{131, uid(UID::CIP, 3), false}}) {
        // Read before the addition, which replaces it with the new output.
        const int from = db().getSwitchedOutPort(1);
        calls();
        handler().routeAdd(1, s.cip, dov1, route({5, static_cast<std::uint32_t>(s.to), 1, 7}),
                           RouteHandler::NONE, RouteHandler::SHARED);
        // The old switch goes before the new one is made. The removal carries CIP index 0 even
        // when 130, index 1, is left: the input is what identifies it.
        EXPECT_EQ((std::vector<Call>{{REMOVE, 0, 0, 0}, {ADD, s.to - 129, 0, VIDEO}}), calls());
        const auto removals = sentOf<RouteRemoveKel>(takeSent());
        ASSERT_EQ(s.removalToKel ? 1u : 0u, removals.size());
        if (s.removalToKel) {
            EXPECT_EQ(from, removals[0].first);
            EXPECT_EQ(kelB, removals[0].second.getDestination());
        }
        EXPECT_TRUE(db().getLink(from)->isUnused());
        EXPECT_EQ(s.to, db().getSwitchedOutPort(1));
        // A move replaces the route, so the input's user must not be counted a second time.
        EXPECT_EQ(1, db().getLink(1)->getCount());
        EXPECT_EQ(0, handler().getPodPort(from));
    }
}

// Two DOVs share one cascade input, so the switch may go only when the second of them leaves,
// while each removal is still passed on to kelA.
TEST_F(RouteSwitching, RemovalOnAnInputTakesDownOneDovsRouteAndPassesItOn) {
    addKel(1, kelUp, 0x81);
    addKel(129, kelA, 2, {cip1});
    matrix().clearLog();
    handler().routeAdd(1, cip1, dov1, route({5, 0x81, 2, 129, 1, 0x81}), RouteHandler::PRIVATE,
                       RouteHandler::SHARED);
    handler().routeAdd(1, cip1, dov2, route({5, 0x81, 2, 129, 1, 0x81}), RouteHandler::NONE,
                       RouteHandler::SHARED);
    // The CIP is behind kelA, so the test enters dov1 as holder of the pod itself and, next, gives
    // the switch the matching setting. Without both there would be no pod to switch off.
    handler().recordPodUser(129, 1, dov1, cip1);
    matrix().setSwitch(0, 0, WITH_POD);
    takeSent();
    calls();

    // A DOV without a record lowers nothing.
    handler().routeRemove(1, dov3, cip1);
    // Nothing is drained after this, so the single removal and the single matrix request expected
    // below also show that dov3's removal caused neither.
    EXPECT_EQ(2, db().getLink(1)->getCount());
    EXPECT_EQ(2, db().getLink(129)->getCount());

    // The pod holder leaves: pod off, the switch stays for the other user.
    handler().routeRemove(1, dov1, cip1);
    // A pod request instead of a removal: dov2 still watches over the same switch.
    EXPECT_EQ((std::vector<Call>{{POD, 0, 0, VIDEO}}), calls());
    EXPECT_EQ(0, handler().getPodPort(129));
    EXPECT_EQ(1, db().getLink(129)->getCount());
    auto removals = sentOf<RouteRemoveKel>(takeSent());
    ASSERT_EQ(1u, removals.size());
    EXPECT_EQ(129, removals[0].first);
    EXPECT_EQ(kelA, removals[0].second.getDestination());
    EXPECT_EQ(dov1, removals[0].second.getDovUid());

    // The last user leaves: the switch goes.
    handler().routeRemove(1, dov2, cip1);
    EXPECT_EQ((std::vector<Call>{{REMOVE, 0, 0, 0}}), calls());
    EXPECT_EQ(0, db().inPortSwitched(1));
    EXPECT_TRUE(db().getLink(1)->isUnused());
    EXPECT_TRUE(db().getLink(129)->isUnused());
    // The last removal is passed on as well, so that kelA can drop its part of the route.
    EXPECT_EQ(1u, sentOf<RouteRemoveKel>(takeSent()).size());

    // A repeated removal finds no record and no switch, and so neither reaches the matrix nor goes
    // on to kelA.
    handler().routeRemove(1, dov2, cip1);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(RouteSwitching, AFailedMatrixRemovalStopsTheRemovalThere) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 2, {cip1});
    switchDov(dov1, 1, 129, RouteHandler::NONE, RouteHandler::SHARED);
    takeSent();
    matrix().failRequests(REMOVE, 1);
    handler().routeRemove(1, dov1, cip1);
    // kelA is not told when the switch could not be removed here.
    EXPECT_TRUE(takeSent().empty());
    // The DOV's use of the link is forgotten all the same.
    EXPECT_EQ(0, db().isDovUsingLink(dov1, 129));
}

// Removal on an output: every input switched to it goes, the users on a
// cascade input counted once each, and each input is told.
TEST_F(RouteSwitching, RemovalOnAnOutputTakesDownEveryInputAndLeavesNoPhantomUsers) {
    addCip(129, cip1, 5);
    addKel(1, kelUp, 0x81);
    addDov(2, dov3, 7);
    // Both DOVs are behind kelUp and share input 1: one switch, but two users on its links.
    for (const UID& dov : {dov1, dov2}) {
        handler().routeAdd(1, cip1, dov, route({5, 129, 1, 0x81}), RouteHandler::NONE,
                           RouteHandler::SHARED);
    }
    switchDov(dov3, 2, 129, RouteHandler::SHARED, RouteHandler::SHARED);
    // SHARED beside other users gets no pod, so dov3 is entered as its holder by hand to show that
    // the removal clears this too.
    handler().recordPodUser(129, 2, dov3, cip1);
    // Two users over input 1 and one over input 2. The removal has to bring all three down to
    // none.
    ASSERT_EQ(3, db().getLink(129)->getCount());
    takeSent();
    calls();

    // Arrives on the output and names no single DOV, so it concerns everything switched there.
    handler().routeRemove(129, uid(UID::NONE, 0), cip1);
    // One request for each input, not for each user: index 0 for input 1 with its two DOVs, index
    // 1 for input 2.
    EXPECT_EQ((std::vector<Call>{{REMOVE, 0, 0, 0}, {REMOVE, 0, 1, 0}}), calls());
    const auto removals = sentOf<RouteRemoveKel>(takeSent());
    ASSERT_EQ(2u, removals.size());
    EXPECT_EQ(1, removals[0].first);
    EXPECT_EQ(kelUp, removals[0].second.getDestination());
    // The unit's own UID stands in the DOV's place, as the removal is for the whole input; kelUp
    // gets one message, not one for each DOV.
    EXPECT_EQ(kelUp, removals[0].second.getDovUid());
    EXPECT_EQ(2, removals[1].first);
    EXPECT_EQ(dov3, removals[1].second.getDestination());
    for (int port : {1, 2, 129}) EXPECT_TRUE(db().getLink(port)->isUnused()) << port;
    EXPECT_EQ(0, handler().getPodPort(129));
    EXPECT_EQ(0, db().outPortSwitched(129));

    // Nobody holds the CIP's link any more: a PRIVATE request is granted.
    handler().routeRequest(2, cip1, dov3, RouteHandler::PRIVATE, RouteHandler::PRIVATE);
    EXPECT_EQ(dov3, only<RouteInfoKel>(2).getDestination());
}

}  // namespace
