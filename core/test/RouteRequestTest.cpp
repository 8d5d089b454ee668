#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dezedu/DevicePing.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "sim/fixtures/core/RouteFixture.h"

namespace {

using namespace routetest;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using RouteRequestTest = RouteFixture;

std::vector<std::uint32_t> hops(const Route& route) {
    std::vector<std::uint32_t> result;
    for (int i = 0; i < Route::HOPS; ++i) result.push_back(route.getHop(i));
    return result;
}

// Who uses a link: "me" is dov1 on port 1, "another" dov2 on port 2.
enum Users { NOBODY, ONLY_ME, ME_AND_ANOTHER, ANOTHER };

// The link made afresh between its ports, then given its users and its state.
void setUse(Link* link, int port, int remotePort, Users users, int state) {
    DynamicDB& db = DynamicDB::instance();
    *link = Link(port, remotePort, link->getDevice());
    db.removeDovUsingLink(dov1, 1);
    db.removeDovUsingLink(dov2, 2);
    if (users == ONLY_ME || users == ME_AND_ANOTHER) {
        link->addUser();
        db.addDovUsingLink(dov1, 1, link);
    }
    if (users == ANOTHER || users == ME_AND_ANOTHER) {
        link->addUser();
        db.addDovUsingLink(dov2, 2, link);
    }
    if (state == Link::PRIV) link->setPrivate();
    if (state == Link::BIOS) link->setBios();
}

// The CIP on 129 (its own port 5), the DOV on 1 (its own port 7): the grant
// or the reason by the state of the CIP's link, who uses it and the video mode.
TEST_F(RouteRequestTest, ADirectlyConnectedCipIsGrantedByItsLinkStateAndTheVideoMode) {
    addCip(129, cip1, 5);
    addDov(1, dov1, 7);
    addDov(2, dov2, 7);
    Link* cipLink = db().getLink(129);
    struct Case {
        const char* name;
        int state;  // after the users were added
        Users users;
        int video;
        int reason;  // 0 granted
    };
    const Case cases[] = {
        {"unused", Link::UNUSED, NOBODY, RouteHandler::PRIVATE, 0},
        {"used, only user, private", Link::USED, ONLY_ME, RouteHandler::PRIVATE, 0},
        {"used, only user, bios", Link::USED, ONLY_ME, RouteHandler::BIOS, 0},
        {"used by another, shared", Link::USED, ANOTHER, RouteHandler::SHARED, 0},
        {"used by another, none", Link::USED, ANOTHER, RouteHandler::NONE, 0},
        {"used by another, private", Link::USED, ANOTHER, RouteHandler::PRIVATE, 1},
        {"used by another, bios", Link::USED, ANOTHER, RouteHandler::BIOS, 8},
        {"used by me and another, private", Link::USED, ME_AND_ANOTHER, RouteHandler::PRIVATE, 1},
        {"private, mine", Link::PRIV, ONLY_ME, RouteHandler::SHARED, 0},
        {"private, another's", Link::PRIV, ANOTHER, RouteHandler::SHARED, 2},
        {"bios, mine", Link::BIOS, ONLY_ME, RouteHandler::BIOS, 0},
        {"bios, another's", Link::BIOS, ANOTHER, RouteHandler::NONE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUse(cipLink, 129, 5, c.users, c.state);

        handler().routeRequest(1, cip1, dov1, RouteHandler::SHARED, c.video);
        if (c.reason == 0) {
            const RouteInfoKel info = only<RouteInfoKel>(1);
            EXPECT_EQ(dov1, info.getDestination());
            EXPECT_EQ(cip1, info.getSource());
            EXPECT_EQ((std::vector<std::uint32_t>{5, 129, 1, 7, 0, 0, 0, 0}),
                      hops(info.getRoute()));
            EXPECT_EQ(static_cast<std::uint32_t>(c.video), info.getVideo());
            EXPECT_EQ(1, handler().isProcessingRouteRequest());
            handler().routeUnlock(1);
        } else {
            const RouteRefuseKel refusal = only<RouteRefuseKel>(1);
            EXPECT_EQ(static_cast<std::uint32_t>(c.reason), refusal.getReason());
            EXPECT_EQ(static_cast<std::uint32_t>(c.video), refusal.getMode());
            EXPECT_EQ(dov1, refusal.getDestination());
            EXPECT_EQ(dov1, refusal.getDovUid());
            EXPECT_EQ(cip1, refusal.getCipUid());
        }
        EXPECT_EQ(0, handler().isProcessingRouteRequest());
    }
}

// Only the station that asked may ask again (see below); anybody else, its
// UID on another port included, is refused as busy.
TEST_F(RouteRequestTest, WhilePendingEveryOtherRequestIsRefusedWithKelBusyAndTheSameDovIsReported) {
    addCip(129, cip1, 5);
    addDov(1, dov1, 7);
    addDov(2, dov2, 7);
    handler().routeRequest(1, cip1, dov1, 1, 1);
    takeSent();
    handler().routeRequest(2, cip1, dov2, 1, 1);
    EXPECT_EQ(7u, only<RouteRefuseKel>(2).getReason());
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    CaptureStdout();
    handler().routeRequest(3, cip1, dov1, 1, 1);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("for same dov!"));
    EXPECT_EQ(7u, only<RouteRefuseKel>(3).getReason());
    EXPECT_EQ(dov1, handler().getPendingDov());
    EXPECT_EQ(1, handler().getRequestingPort());
}

// Whether the CIP is cabled here or reached through the unit below: the unit
// above still holds the cable that this unit lost (it saw no gap when the
// cable was plugged again at once), and pings only when it finds a cable.
// Passed on, the request's answer would have no way back: it is refused and
// the port pinged, so that its unit answers and is learnt again.
TEST_F(RouteRequestTest, ARequestFromAPortWithoutALinkIsRefusedWithKelBusyAndThePortPinged) {
    addCip(129, cip1, 5);
    addKel(130, kelA, 1, {cip2});
    for (const UID& cip : {cip1, cip2}) {
        SCOPED_TRACE(testing::PrintToString(cip));
        handler().routeRequest(3, cip, dov1, 1, 1);
        std::vector<Sent> sent = takeSent();
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(3, sent[0].port);
        EXPECT_EQ(7u, sent[0].as<RouteRefuseKel>().getReason());
        EXPECT_EQ(DevicePing::TYPE, sent[1].type());
        EXPECT_EQ(3, sent[1].port);
        EXPECT_EQ(0, handler().isProcessingRouteRequest());
    }
}

TEST_F(RouteRequestTest,
       WithoutDownstreamUnitsOrOneThatReachesTheCipTheRequestIsRefusedWithPathNotAvailable) {
    addDov(1, dov1, 7);
    handler().routeRequest(1, cip1, dov1, 1, 1);
    EXPECT_EQ(5u, only<RouteRefuseKel>(1).getReason());
    addKel(129, kelA, 1, {cip2});
    handler().routeRequest(1, cip1, dov1, 1, 1);
    EXPECT_EQ(5u, only<RouteRefuseKel>(1).getReason());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
}

// Over a CIP-side link towards a downstream unit, port 129; 131 has no link.
TEST_F(RouteRequestTest, ForwardOrRefuseAnswersByTheLinksStateCipAndUsers) {
    addKel(129, kelA, 1);
    Link* out = db().getLink(129);
    struct Case {
        const char* name;
        int port;
        int state;
        UID carried;
        Users users;
        int video;
        std::pair<int, int> answer;
    };
    const Case cases[] = {
        {"no link", 131, Link::UNUSED, UID(), NOBODY, RouteHandler::SHARED, {0, 3}},
        {"unused", 129, Link::UNUSED, UID(), NOBODY, RouteHandler::PRIVATE, {1, 3}},
        {"same cip, used", 129, Link::USED, cip1, ANOTHER, RouteHandler::SHARED, {1, 3}},
        {"same cip, private, mine", 129, Link::PRIV, cip1, ONLY_ME, RouteHandler::SHARED, {1, 3}},
        {"same cip, private, another's",
         129,
         Link::PRIV,
         cip1,
         ANOTHER,
         RouteHandler::SHARED,
         {0, 6}},
        {"same cip, bios, another's", 129, Link::BIOS, cip1, ANOTHER, RouteHandler::NONE, {0, 6}},
        {"other cip, not mine", 129, Link::USED, cip2, ANOTHER, RouteHandler::SHARED, {0, 6}},
        {"other cip, mine alone", 129, Link::USED, cip2, ONLY_ME, RouteHandler::SHARED, {1, 3}},
        {"other cip, mine shared",
         129,
         Link::USED,
         cip2,
         ME_AND_ANOTHER,
         RouteHandler::NONE,
         {0, 6}},
        {"private, mine alone", 129, Link::USED, cip2, ONLY_ME, RouteHandler::PRIVATE, {1, 3}},
        {"private, shared", 129, Link::USED, cip1, ME_AND_ANOTHER, RouteHandler::PRIVATE, {0, 1}},
        {"bios, another's", 129, Link::USED, cip1, ANOTHER, RouteHandler::BIOS, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUse(out, 129, 1, c.users, c.state);
        out->setCipUid(c.carried);
        EXPECT_EQ(c.answer, handler().forwardOrRefuse(cip1, dov1, c.video, c.port));
    }
    EXPECT_TRUE(takeSent().empty());
}

// Four downstream units that all reach cip1; each refusal passes the request
// to the next until none is left, and the reason given upstream is the first
// of 7, 1, 2, 8, 6, 5, 3 received (5 when none of them was); 1, 2 and 8 go
// upstream at once. Each request starts its own list of reasons.
TEST_F(RouteRequestTest, DownstreamRefusalsAreTriedInTurnAndAnsweredByPriority) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addKel(130, kelB, 1, {cip1});
    addKel(131, kelUp, 1, {cip1});
    addKel(132, uid(UID::KEL, 4), 1, {cip1});
    struct Case {
        std::vector<int> refusals;
        int upstream;
    };
    const Case cases[] = {
        {{6, 7, 6, 6}, 7}, {{7, 6, 5, 5}, 7}, {{5, 6, 5, 5}, 6},     {{6, 5, 3, 3}, 6},
        {{3, 5, 3, 3}, 5}, {{3, 3, 3, 3}, 3}, {{6, 5, 3, 8}, 8},     {{6, 2}, 2},
        {{1}, 1},          {{3, 8}, 8},       {{42, 42, 42, 42}, 5}, {{42, 3, 42, 42}, 3},
        {{6, 6, 6, 6}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.refusals));
        handler().routeRequest(1, cip1, dov1, RouteHandler::SHARED, RouteHandler::SHARED);
        std::vector<int> asked;
        for (int reason : c.refusals) {
            std::vector<Sent> sent = takeSent();
            ASSERT_EQ(1u, sent.size());
            ASSERT_EQ(RouteRequest::TYPE, sent[0].type());
            EXPECT_EQ(cip1, sent[0].as<RouteRequestKel>().getDestination());
            EXPECT_EQ(dov1, sent[0].as<RouteRequestKel>().getSource());
            asked.push_back(sent[0].port);
            EXPECT_EQ(sent[0].port, handler().getLockedPort());
            handler().routeRefuse(sent[0].port, dov1, cip1, RouteHandler::SHARED, reason);
        }
        const RouteRefuseKel last = only<RouteRefuseKel>(1);
        EXPECT_EQ(static_cast<std::uint32_t>(c.upstream), last.getReason());
        EXPECT_EQ(0, handler().isProcessingRouteRequest());
        EXPECT_EQ(0, handler().getLockedPort());
        EXPECT_EQ(asked.size(), std::set<int>(asked.begin(), asked.end()).size());
    }
}

TEST_F(RouteRequestTest, ARefusingUnitIsNotAskedAgainOverItsOtherCable) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addKel(130, kelA, 2, {cip1});
    addKel(131, kelB, 1, {cip1});
    handler().routeRequest(1, cip1, dov1, 1, 1);
    const int first = takeSent().at(0).port;
    handler().routeRefuse(first, dov1, cip1, 1, 6);
    const std::vector<Sent> sent = takeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(131, sent[0].port);
}

TEST_F(RouteRequestTest, DownstreamLinksInUseAreAskedFirst) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addKel(130, kelB, 1, {cip1});
    // kelB sorts after kelA but its link is already carrying cip1.
    db().getLink(130)->addUser();
    db().getLink(130)->setCipUid(cip1);
    ASSERT_EQ(130, db().getDownstreamKelLinks().front()->getPort());
    handler().routeRequest(1, cip1, dov1, 1, 1);
    EXPECT_EQ(dov1, only<RouteRequestKel>(130).getSource());
    EXPECT_EQ(130, handler().getLockedPort());
    EXPECT_EQ(1, handler().getRequestingPort());
}

TEST_F(RouteRequestTest, ACandidateWhoseLinkWentMeanwhileIsPassedOver) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addKel(130, kelB, 1, {cip1});
    addKel(131, kelUp, 1, {cip1});
    handler().routeRequest(1, cip1, dov1, 1, 1);
    const int first = takeSent().at(0).port;
    ASSERT_EQ(129, first);
    // The unit on 130 goes as discovery takes it out: its CIP first.
    db().remoteCipDisconnected(130, cip1);
    db().removeConnectedKel(db().getLink(130));
    db().removeLink(130);
    handler().routeRefuse(first, dov1, cip1, 1, 6);
    EXPECT_EQ(dov1, only<RouteRequestKel>(131).getSource());
}

// The route information on its way back: the unit adds its input and the
// port at the other end of it, as the second and as the third unit; a fourth
// unit cannot be added.
TEST_F(RouteRequestTest, RouteInformationGainsEachUnitsPairAndAFullRouteIsRefusedAndUnlocked) {
    addDov(2, dov1, 7);
    addKel(3, kelUp, 0x83);
    addKel(129, kelA, 1, {cip1});
    struct Case {
        const char* name;
        int requestingPort;
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> out;  // empty: full
    };
    const Case cases[] = {
        {"second unit, DOV here",
         2,
         {5, 0x81, 1, 0x81, 0, 0, 0, 0},
         {5, 0x81, 1, 0x81, 2, 7, 0, 0}},
        {"third unit", 3, {5, 0x81, 1, 0x81, 2, 0x81, 0, 0}, {5, 0x81, 1, 0x81, 2, 0x81, 3, 0x83}},
        {"fourth unit", 3, {5, 0x81, 1, 0x81, 2, 0x81, 3, 0x81}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UID& dov = c.requestingPort == 2 ? dov1 : dov3;
        handler().routeRequest(c.requestingPort, cip1, dov, 1, 2);
        EXPECT_EQ(cip1, only<RouteRequestKel>(129).getDestination());
        Route route(0, 0);
        for (int i = 0; i < Route::HOPS; ++i) route.setHop(i, c.in[static_cast<size_t>(i)]);
        handler().routeInfo(129, dov, cip1, route, 1, 2);
        if (!c.out.empty()) {
            const RouteInfoKel info = only<RouteInfoKel>(c.requestingPort);
            EXPECT_EQ(c.out, hops(info.getRoute()));
            EXPECT_EQ(dov, info.getDestination());
            EXPECT_EQ(129, handler().getLockedPort());
            EXPECT_EQ(1, handler().isProcessingRouteRequest());
            handler().routeUnlock(c.requestingPort);
            takeSent();
        } else {
            const std::vector<Sent> sent = takeSent();
            ASSERT_EQ(2u, sent.size());
            EXPECT_EQ(c.requestingPort, sent[0].port);
            EXPECT_EQ(6u, sent[0].as<RouteRefuseKel>().getReason());
            EXPECT_EQ(129, sent[1].port);
            EXPECT_EQ(dov, sent[1].as<RouteUnlockKel>().getDestination());
            EXPECT_EQ(0, handler().isProcessingRouteRequest());
        }
    }
}

// Route information that no pending request here awaits (none pending, or
// on another port than the pending one's) comes from units towards the CIP
// that hold that request: they are told to let it go. Stray refusals are
// dropped.
TEST_F(RouteRequestTest,
       InformationNoRequestAwaitsUnlocksTheUnitThatSentItAndStrayRefusalsAreDropped) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addKel(130, kelB, 1, {cip1});
    const Route route(5, 0x81, 1, 0x81);
    handler().routeInfo(129, dov1, cip1, route, 1, 1);
    EXPECT_EQ(kelA, only<RouteUnlockKel>(129).getDestination());
    handler().routeRefuse(129, dov1, cip1, 1, 6);
    EXPECT_TRUE(takeSent().empty());

    handler().routeRequest(1, cip1, dov1, 1, 1);
    ASSERT_EQ(129, takeSent().at(0).port);
    handler().routeInfo(130, dov1, cip1, route, 1, 1);
    EXPECT_EQ(kelB, only<RouteUnlockKel>(130).getDestination());
    handler().routeRefuse(130, dov1, cip1, 1, 6);
    handler().routeRefuse(1, dov1, cip1, 1, 6);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(129, handler().getLockedPort());
    EXPECT_EQ(1, handler().isProcessingRouteRequest());
}

// A request that reached this unit after the unit that asked was lost (it
// waited in a link queue meanwhile): its route information has nowhere to
// go, and the request ends here and towards the CIP instead of keeping the
// unit busy.
TEST_F(RouteRequestTest,
       InformationForAnAskingUnitThatIsGoneEndsTheRequestAndUnlocksTowardsTheCip) {
    addKel(2, kelUp, 0x81);
    addKel(129, kelA, 1, {cip1});
    handler().routeRequest(2, cip1, dov3, 1, 1);
    ASSERT_EQ(129, takeSent().at(0).port);
    db().removeConnectedKel(db().getLink(2));
    db().removeLink(2);
    handler().routeInfo(129, dov3, cip1, Route(5, 0x81, 1, 0x81), 1, 1);
    EXPECT_EQ(kelA, only<RouteUnlockKel>(129).getDestination());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
    addKel(2, kelUp, 0x81);
    handler().routeRequest(2, cip1, dov3, 1, 1);
    EXPECT_EQ(129, takeSent().at(0).port) << "not refused as busy";
}

// The unit upstream passes on one request at a time, and a new one only once
// its own has ended: a request from it on the requesting port means that the
// end of the pending one (its addition or its unlock) was lost on the way.
// The pending request is let go towards the CIP and the new one is served;
// anybody else is still refused as busy.
TEST_F(RouteRequestTest, ANewRequestFromTheUnitThatAskedEndsThePendingOneWhoseEndWasLost) {
    addKel(2, kelUp, 0x81);
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    addCip(130, cip2, 5);
    handler().routeRequest(2, cip2, dov2, 1, 1);
    EXPECT_EQ(dov2, only<RouteInfoKel>(2).getDestination());

    handler().routeRequest(2, cip1, dov3, 1, 1);
    EXPECT_EQ(cip1, only<RouteRequestKel>(129).getDestination())
        << "granted here, nothing to unlock";
    handler().routeRequest(1, cip2, dov1, 1, 1);
    EXPECT_EQ(7u, only<RouteRefuseKel>(1).getReason());

    handler().routeRequest(2, cip2, dov2, 1, 1);
    std::vector<Sent> sent = takeSent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(129, sent[0].port);
    EXPECT_EQ(kelA, sent[0].as<RouteUnlockKel>().getDestination());
    EXPECT_EQ(2, sent[1].port);
    EXPECT_EQ(dov2, sent[1].as<RouteInfoKel>().getDestination());
    EXPECT_EQ(dov2, handler().getPendingDov());
    EXPECT_EQ(0, handler().getLockedPort());
}

// dov1's request went to the unit below and was given up; dov2's went the
// same way before the route information for dov1 came back. The unit below
// ended dov1's at the unlock, before it took dov2's: an unlock sent now for
// the stale answer would end dov2's there instead, and leave that unit free
// to grant the computer to somebody else before dov2's route is added.
TEST_F(RouteRequestTest, StaleInformationNeverUnlocksANewerRequestPassedTheSameWay) {
    addDov(1, dov1, 7);
    addDov(2, dov2, 7);
    addKel(129, kelA, 1, {cip1});
    handler().routeRequest(1, cip1, dov1, RouteHandler::SHARED, RouteHandler::SHARED);
    EXPECT_EQ(dov1, only<RouteRequestKel>(129).getSource());
    handler().routeUnlock(1);
    EXPECT_EQ(kelA, only<RouteUnlockKel>(129).getDestination());
    handler().routeRequest(2, cip1, dov2, RouteHandler::PRIVATE, RouteHandler::PRIVATE);
    EXPECT_EQ(dov2, only<RouteRequestKel>(129).getSource());

    const Route route(5, 0x81, 1, 0x81);
    handler().routeInfo(129, dov1, cip1, route, RouteHandler::SHARED, RouteHandler::SHARED);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(dov2, handler().getPendingDov());
    EXPECT_EQ(129, handler().getLockedPort());

    handler().routeInfo(129, dov2, cip1, route, RouteHandler::PRIVATE, RouteHandler::PRIVATE);
    EXPECT_EQ(dov2, only<RouteInfoKel>(2).getDestination());
}

// A station asks again while its own request is pending (it restarted
// meanwhile, say): the pending one is let go towards the CIP as an unlock
// from the station would let it go, and the new one is served. Answers to
// the old one that crossed the unlock on their way back name another
// computer or other modes, and are not the new one's; they unlock nothing
// either, as the new request went the same way. A network port keeps its
// request: many clients ask through it.
TEST_F(RouteRequestTest, AStationAskingAgainEndsItsPendingRequestAndItsOldAnswersAreDropped) {
    addDov(1, dov1, 7);
    addDov(2, dov2, 7);
    addKel(129, kelA, 1, {cip1, cip2});
    handler().routeRequest(1, cip1, dov1, RouteHandler::SHARED, RouteHandler::SHARED);
    EXPECT_EQ(cip1, only<RouteRequestKel>(129).getDestination());

    handler().routeRequest(1, cip2, dov1, RouteHandler::PRIVATE, RouteHandler::PRIVATE);
    std::vector<Sent> sent = takeSent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(129, sent[0].port);
    EXPECT_EQ(kelA, sent[0].as<RouteUnlockKel>().getDestination());
    EXPECT_EQ(129, sent[1].port);
    EXPECT_EQ(cip2, sent[1].as<RouteRequestKel>().getDestination());

    const Route route(5, 0x81, 1, 0x81);
    struct Stale {
        const char* name;
        bool info;  // else a refusal
        UID cip;
        int video;
    };
    for (const Stale& c : {Stale{"information for the old computer", true, cip1, 2},
                           Stale{"information in the old modes", true, cip2, 1},
                           Stale{"refusal for the old computer", false, cip1, 2},
                           Stale{"refusal in the old mode", false, cip2, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.info) {
            handler().routeInfo(129, dov1, c.cip, route, RouteHandler::PRIVATE, c.video);
        } else {
            handler().routeRefuse(129, dov1, c.cip, c.video, RouteHandler::PATH_IS_BUSY);
        }
        EXPECT_TRUE(takeSent().empty());
        EXPECT_EQ(129, handler().getLockedPort());
        EXPECT_EQ(dov1, handler().getPendingDov());
    }
    handler().routeRequest(2, cip1, dov2, RouteHandler::SHARED, RouteHandler::SHARED);
    EXPECT_EQ(7u, only<RouteRefuseKel>(2).getReason());

    handler().routeInfo(129, dov1, cip2, route, RouteHandler::PRIVATE, RouteHandler::PRIVATE);
    EXPECT_EQ(cip2, only<RouteInfoKel>(1).getSource());

    handler().routeUnlock(1);
    takeSent();
    const int network = Port::UDP_NUMBER;
    handler().routeRequest(network, cip1, dov3, 1, 1);
    EXPECT_EQ(dov3, only<RouteRequestKel>(129).getSource());
    handler().routeRequest(network, cip1, dov2, 1, 1);
    EXPECT_EQ(7u, only<RouteRefuseKel>(network).getReason());
    EXPECT_EQ(dov3, handler().getPendingDov());
}

// A station whose request was granted here asks again: granted again.
TEST_F(RouteRequestTest, AStationAskingAgainForADirectlyCabledCipIsGrantedAgain) {
    addCip(129, cip1, 5);
    addDov(1, dov1, 7);
    handler().routeRequest(1, cip1, dov1, 1, 1);
    EXPECT_EQ(dov1, only<RouteInfoKel>(1).getDestination());
    handler().routeRequest(1, cip1, dov1, 1, RouteHandler::PRIVATE);
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::PRIVATE), only<RouteInfoKel>(1).getVideo());
    EXPECT_EQ(1, handler().isProcessingRouteRequest());
}

TEST_F(RouteRequestTest,
       UnlockOnTheRequestingPortIsPassedOnAndEndsTheRequestEvenWithoutTheNextUnit) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    handler().routeRequest(1, cip1, dov1, 1, 1);
    takeSent();
    handler().routeUnlock(2);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(1, handler().isProcessingRouteRequest());
    handler().routeUnlock(1);
    EXPECT_EQ(kelA, only<RouteUnlockKel>(129).getDestination());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
    EXPECT_EQ(0, handler().getLockedPort());

    handler().routeRequest(1, cip1, dov1, 1, 1);
    takeSent();
    db().remoteCipDisconnected(129, cip1);
    db().removeConnectedKel(db().getLink(129));
    db().removeLink(129);
    handler().routeUnlock(1);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
    EXPECT_EQ(UID(), handler().getPendingDov());
}

TEST_F(RouteRequestTest, TheLossOfTheRequestingOrTheLockedPortEndsTheRequest) {
    addDov(1, dov1, 7);
    addKel(129, kelA, 1, {cip1});
    handler().routeRequest(1, cip1, dov1, 1, RouteHandler::PRIVATE);
    takeSent();
    handler().clearProcessingRouteRequest(2);
    EXPECT_EQ(1, handler().isProcessingRouteRequest());
    handler().clearProcessingRouteRequest(1);
    EXPECT_EQ(kelA, only<RouteUnlockKel>(129).getDestination());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());

    handler().routeRequest(1, cip1, dov1, 1, RouteHandler::PRIVATE);
    takeSent();
    handler().clearProcessingRouteRequest(129);
    const RouteRefuseKel refusal = only<RouteRefuseKel>(1);
    EXPECT_EQ(5u, refusal.getReason());
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::PRIVATE), refusal.getMode());
    EXPECT_EQ(dov1, refusal.getDovUid());
    EXPECT_EQ(cip1, refusal.getCipUid());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
    EXPECT_EQ(0, handler().getLockedPort());
}

}  // namespace
