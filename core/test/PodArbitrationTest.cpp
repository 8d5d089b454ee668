/*
 * Checks who gets the pod of an output that several inputs are switched to. A test sends a
 * request, a CIP's status reply or another unit's pod reply into the handler, then compares three
 * things: the matrix requests logged, the messages queued to the ports, and the recorded pod port
 * and owner. The fixture's helpers for the first two empty their logs as they read, so an
 * expectation covers what happened since the last read, and a bare call to one discards the
 * results of the preparation.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/CorePortQueries.h"
#include "core/DeviceDiscovery.h"
#include "dezedu/CipStatus.h"
#include "dezedu/RoutePod.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "sim/fixtures/core/RouteFixture.h"

namespace {

using namespace routetest;

constexpr unsigned long GET = platform::MS_IOCTL_GET_STATUS;
// The same request gives and takes the pod: with WITH_POD the input gets it, with VIDEO it keeps
// only its picture.
constexpr unsigned long POD = platform::MS_IOCTL_SET_POD;
constexpr int VIDEO = platform::VIDEO_ONLY;
constexpr int WITH_POD = platform::VIDEO_AND_POD;

using Call = std::tuple<unsigned long, int, int>;  // number, DOV index, settings

// What a DOV was told: port, destination, purpose.
using Told = std::tuple<int, UID, std::uint32_t>;

// Inputs 1 and 2 switched to output 129 with video; dov1 and dov2 on them.
class PodArbitration : public RouteFixture {
protected:
    void SetUp() override {
        RouteFixture::SetUp();
        addDov(1, dov1, 7);
        addDov(2, dov2, 7);
        // A route has two halves, the database entry and the matrix switch. The matrix counts from
        // 0, so input 2 on output 129 is switch (1, 0).
        for (int input : {1, 2}) {
            db().addSwitchedRoute(input, 129);
            matrix().setSwitch(input - 1, 0, VIDEO);
        }
    }
    // Reading clears the matrix log, so the switches made during set-up must not count as calls:
    // only logged requests appear here.
    std::vector<Call> calls() {
        std::vector<Call> result;
        for (const sim::MatrixCall& c : matrix().calls())
            result.emplace_back(c.request, c.record.dovIndex, c.record.settings);
        matrix().clearLog();
        return result;
    }
    // Also fails the test if a message of another type was queued, so where a CipStatus is
    // expected the tests read takeSent() instead.
    std::vector<Told> told() {
        std::vector<Told> result;
        for (const Sent& s : takeSent()) {
            EXPECT_EQ(RoutePod::TYPE, s.type());
            const RoutePodKel pod = s.as<RoutePodKel>();
            result.emplace_back(s.port, pod.getDestination(), pod.getPurpose());
        }
        return result;
    }
    // The input must have a switch in the matrix, as the result is dereferenced unchecked.
    int settingsOf(int input) { return matrix().switchOf(input - 1)->settings; }
    // The pod port as the link master reads it, which must agree with the core's.
    int podPort(int output) {
        EXPECT_EQ(handler().getPodPort(output), queries_.getPodPort(output));
        return queries_.getPodPort(output);
    }

    CorePortQueries queries_;
};

TEST_F(PodArbitration, APodNobodyHoldsIsGrantedAtOnce) {
    addCip(129, cip1, 5);
    handler().routePodRequest(2, cip1, dov2);
    // Both switched inputs are read, indexes 0 and 1; neither has the pod, so index 1, the asker's
    // input 2, gets it without asking the CIP.
    EXPECT_EQ((std::vector<Call>{{GET, 0, 0}, {GET, 1, 0}, {POD, 1, WITH_POD}}), calls());
    EXPECT_EQ((std::vector<Told>{{2, dov2, RoutePod::GRANTED_PORT1}}), told());
    EXPECT_EQ(2, podPort(129));
    EXPECT_EQ(dov2, handler().getPodOwner(129, cip1));
    // The owner is looked up by output and CIP together, so another CIP on the same output yields
    // an empty UID.
    EXPECT_EQ(UID(), handler().getPodOwner(129, cip2));
}

TEST_F(PodArbitration, APodRequestWithoutASwitchOrWhoseMatrixRequestFailsGivesNothing) {
    addCip(129, cip1, 5);
    // Input 3 has no route to 129 here, so the request ends before any matrix status is read.
    handler().routePodRequest(3, cip1, dov2);
    EXPECT_TRUE(calls().empty());
    // The grant is sent and recorded only after the matrix accepted it; a failed request leaves
    // the DOV untold and the port at 0.
    matrix().failRequests(POD, 1);
    handler().routePodRequest(2, cip1, dov2);
    EXPECT_TRUE(told().empty());
    EXPECT_EQ(0, podPort(129));
    EXPECT_EQ(VIDEO, settingsOf(2));
}

// dov1 holds the pod; dov2 asks: the CIP is asked whether its user is active.
TEST_F(PodArbitration, AHeldPodIsHandedOverOnlyWhenTheCipReportsNoActiveUser) {
    addCip(129, cip1, 5);
    handler().routePodRequest(1, cip1, dov1);
    told();
    calls();
    handler().routePodRequest(2, cip1, dov2);
    // The search stops at index 0, which has the pod; index 1 is not read and nothing is changed
    // until the CIP answers.
    EXPECT_EQ((std::vector<Call>{{GET, 0, 0}}), calls());
    const std::vector<Sent> ask = takeSent();
    ASSERT_EQ(1u, ask.size());
    EXPECT_EQ(129, ask[0].port);
    EXPECT_EQ(static_cast<std::uint32_t>(CipStatus::GET), ask[0].as<CipStatusKel>().getAction());

    // The third argument tells whether a user is active. A 1 leaves the pod where it is but keeps
    // the request waiting, so the later reply with 0 serves dov2 without a new request.
    handler().storeCipReply(129, 0, 1, 0, 0);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(1, podPort(129));
    EXPECT_EQ(dov1, handler().getPodOwner(129, cip1));

    handler().storeCipReply(129, 0, 0, 0, 0);
    EXPECT_EQ((std::vector<Told>{{2, dov2, RoutePod::GRANTED_PORT1},
                                 {1, dov1, RoutePod::NO_ACTIVE_USER}}),
              told());
    // The pod is taken from index 0 before index 1 gets it, whereas the messages go out the other
    // way round, new holder first.
    EXPECT_EQ((std::vector<Call>{{GET, 0, 0}, {POD, 0, VIDEO}, {POD, 1, WITH_POD}}), calls());
    EXPECT_EQ(VIDEO, settingsOf(1));
    EXPECT_EQ(WITH_POD, settingsOf(2));
    EXPECT_EQ(2, podPort(129));
    EXPECT_EQ(dov2, handler().getPodOwner(129, cip1));
}

// dov1 holds the pod; another asks and the CIP is asked, then the asker's
// cable goes: a station's own, or that of the unit above it carried the
// request. The CIP's answer that nobody is active finds nobody to give the
// pod to and changes nothing.
TEST_F(PodArbitration, AReplyWhoseAskerLeftMeanwhileLeavesThePodWithItsHolder) {
    addCip(129, cip1, 5);
    addKel(3, kelUp, 0x81);
    db().addSwitchedRoute(3, 129);
    matrix().setSwitch(2, 0, VIDEO);
    struct Case {
        const char* name;
        int input;
        UID asker;
    };
    handler().routePodRequest(1, cip1, dov1);
    takeSent();
    // Both cases can share one set-up because the pod stays with dov1 throughout.
    for (const Case& c : {Case{"station", 2, dov2}, Case{"unit above", 3, dov3}}) {
        SCOPED_TRACE(c.name);
        handler().routePodRequest(c.input, cip1, c.asker);
        EXPECT_EQ(static_cast<std::uint32_t>(CipStatus::GET), only<CipStatusKel>(129).getAction());
        DeviceDiscovery::instance().deviceDisconnected(c.input);
        // Drops whatever the disconnection itself caused, so the checks below see the reply's
        // effects alone.
        takeSent();
        calls();

        handler().storeCipReply(129, 0, 0, 0, 0);
        EXPECT_TRUE(takeSent().empty());
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(WITH_POD, settingsOf(1));
        EXPECT_EQ(1, podPort(129));
        EXPECT_EQ(dov1, handler().getPodOwner(129, cip1));
    }
}

TEST_F(PodArbitration, APodLostMeanwhileIsGivenToTheAskerAndAReplyWithoutDataGrantsNothing) {
    addCip(129, cip1, 5);
    // No request is waiting yet, so this reply has nobody to serve.
    handler().storeCipReply(129, 0, 0, 0, 0);
    EXPECT_TRUE(takeSent().empty());
    handler().routePodRequest(1, cip1, dov1);
    handler().routePodRequest(2, cip1, dov2);
    // Takes the pod away in the matrix directly, behind the handler's back: its record still names
    // dov1.
    matrix().setSwitch(0, 0, VIDEO);
    takeSent();
    calls();
    handler().storeCipReply(129, 0, 0, 0, 0);
    EXPECT_EQ((std::vector<Told>{{2, dov2, RoutePod::GRANTED_PORT1}}), told());
    // Reading index 0 shows video only, so there is no pod to withdraw and dov1 gets no message.
    EXPECT_EQ((std::vector<Call>{{GET, 0, 0}, {POD, 1, WITH_POD}}), calls());
    EXPECT_EQ(2, podPort(129));
}

// The CIP is behind kelA on 129; dov3 is behind kelUp on 3, switched to 129.
TEST_F(PodArbitration, ThroughAUnitWithoutTheCipAMatingCallGoesOnAndTheReplyFindsTheAskersInput) {
    addKel(129, kelA, 1, {cip1});
    addKel(3, kelUp, 0x81);
    db().addSwitchedRoute(3, 129);
    matrix().setSwitch(2, 0, VIDEO);

    handler().routePodRequest(3, cip1, dov3);
    const std::vector<Sent> call = takeSent();
    ASSERT_EQ(1u, call.size());
    EXPECT_EQ(129, call[0].port);
    EXPECT_EQ(RoutePod::MATING_CALL, call[0].as<RoutePodKel>().getPurpose());
    EXPECT_EQ(cip1, call[0].as<RoutePodKel>().getDestination());
    EXPECT_EQ(dov3, call[0].as<RoutePodKel>().getSource());
    // dov3 is not cabled here, so the input its request came in on is saved under its UID for the
    // reply to find.
    EXPECT_EQ(3, handler().getSavedPodRequestPort(dov3));

    handler().routePodReply(129, dov3, cip1, 1);
    // The log was not read before this, so it also shows that passing the call on made no matrix
    // request. Input 3 is index 2.
    EXPECT_EQ((std::vector<Call>{{POD, 2, WITH_POD}}), calls());
    EXPECT_EQ((std::vector<Told>{{3, dov3, RoutePod::GRANTED_PORT1}}), told());
    EXPECT_EQ(3, podPort(129));

    // dov1, cabled here, is granted next: the pod moves and dov3 is told.
    handler().routePodReply(129, dov1, cip1, 1);
    // The previous holder comes from the record, without a status read. Unlike after a CIP's
    // reply, the old holder is told first.
    EXPECT_EQ((std::vector<Call>{{POD, 2, VIDEO}, {POD, 0, WITH_POD}}), calls());
    EXPECT_EQ((std::vector<Told>{{3, dov3, RoutePod::NO_ACTIVE_USER},
                                 {1, dov1, RoutePod::GRANTED_PORT1}}),
              told());
    EXPECT_EQ(1, podPort(129));

    // A refusal clears the output's pod data and tells the DOV.
    handler().routePodReply(129, dov2, cip1, 0);
    // The last argument 0 means refused; dov2 is on input 2, so index 1 is set to video only.
    EXPECT_EQ((std::vector<Call>{{POD, 1, VIDEO}}), calls());
    EXPECT_EQ((std::vector<Told>{{2, dov2, RoutePod::NO_ACTIVE_USER}}), told());
    EXPECT_EQ(0, podPort(129));
    EXPECT_EQ(UID(), handler().getPodOwner(129, cip1));

    // Nobody to find, or a failed swap: nothing is recorded or sent.
    handler().routePodReply(129, uid(UID::DOV, 9), cip1, 1);
    // Writes the record without a matrix request, giving the failing swap below a holder to start
    // from.
    handler().recordPodUser(129, 1, dov1, cip1);
    // The first request of a swap withdraws the pod from the old holder; when it fails the swap
    // ends there and the record stays at port 1.
    matrix().failRequests(POD, 1);
    handler().routePodReply(129, dov2, cip1, 1);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(1, podPort(129));
}

TEST_F(PodArbitration, SavedPodDataForgetsADovThatWentAndGoesWithItsPort) {
    addCip(129, cip1, 5);
    handler().routePodRequest(1, cip1, dov1);
    handler().routePodRequest(2, cip1, dov2);
    handler().dovRemovedSavedPodData(129, dov1);
    EXPECT_EQ(0, podPort(129));
    EXPECT_EQ(UID(), handler().getPodOwner(129, cip1));

    handler().recordPodUser(129, 2, dov2, cip1);
    // dov2 had also asked for the pod earlier; once it is gone, a reply of no active user must not
    // grant it anything.
    handler().dovRemovedSavedPodData(129, dov2);
    EXPECT_EQ(0, podPort(129));
    takeSent();
    handler().storeCipReply(129, 0, 0, 0, 0);
    EXPECT_TRUE(takeSent().empty());

    handler().recordPodUser(130, 2, dov2, cip2);
    EXPECT_EQ(2, podPort(130));
    // Forgets the output's data whoever the holder is, so a later reply on that port has no
    // effect.
    handler().removeSavedPodData(130);
    EXPECT_EQ(0, podPort(130));
    handler().storeCipReply(130, 0, 0, 0, 0);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(1, queries_.isConnected(130));
}

}  // namespace
