#include <gtest/gtest.h>

#include <set>

#include "RouteUnit.h"
#include "core/RouteHandler.h"
#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/MessageCatalogue.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"

namespace keltest {
namespace {

using sim::FakeCip;

constexpr int SHARED = RouteHandler::SHARED;
constexpr int PRIVATE = RouteHandler::PRIVATE;
constexpr int NONE = RouteHandler::NONE;
constexpr int ROUNDS = 10;

// dovA on input 0, dovB on input 1; cipA on output 0, the unit towards cipR on output 1.
class RouteEndToEnd : public RouteUnit {
protected:
    void SetUp() override {
        RouteUnit::SetUp();
        start();
    }

    // A message from dovB for the computer, which the unit passes on unbuilt,
    // numbered in its last byte.
    static Bytes forComputer(std::uint8_t number) {
        Bytes bytes(static_cast<std::size_t>(MessageCatalogue::kind(Configure::TYPE).size.size), 0);
        bytes[0] = bytes[1] = 0x60;
        bytes[2] = static_cast<std::uint8_t>(bytes.size() - 3);
        bytes[3] = static_cast<std::uint8_t>(Configure::TYPE);
        cipA.getBytes(bytes.data() + Packet::HEADER_SIZE);
        bytes.back() = number;
        return from(bytes, dovB);
    }
};

TEST_F(RouteEndToEnd, AStationIsGrantedARouteToACabledComputerAndTheMatrixSwitchesIt) {
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipA, dovA, SHARED, SHARED))));
    const std::optional<Bytes> info = a_.await(RouteInfo::TYPE);
    ASSERT_TRUE(info);
    const RouteInfoKel granted = read<RouteInfoKel>(*info);
    EXPECT_EQ(dovA, granted.getDestination());
    EXPECT_EQ(cipA, granted.getSource());
    // The computer's own port, its cable's port, the station's cable and the station's own port.
    EXPECT_EQ(hops(Route(1, 129, 1, 1)), hops(granted.getRoute()));
    EXPECT_TRUE(board_.matrix().calls().empty())
        << "nothing is switched before the station adds it";

    ASSERT_TRUE(a_.send(wire(RouteAddKel(cipA, dovA, granted.getRoute(), SHARED, SHARED))));
    // The first user of a computer cabled here gets its pod with the switch.
    const std::optional<Bytes> pod = a_.await(RoutePod::TYPE);
    ASSERT_TRUE(pod);
    EXPECT_EQ(RoutePod::GRANTED_PORT1, read<RoutePodKel>(*pod).getPurpose());
    ASSERT_TRUE(awaitSwitch(0, 0, platform::VIDEO_AND_POD));
    EXPECT_FALSE(requestPending());

    ASSERT_TRUE(a_.send(wire(RouteRemoveKel(self, dovA, cipA))));
    EXPECT_TRUE(awaitSwitch(0, 0, 0));
    ASSERT_FALSE(board_.matrix().calls().empty());
    EXPECT_EQ(platform::MS_IOCTL_REMOVE_SWITCH, board_.matrix().calls().back().request);
}

// dovA takes a route without the pod and asks for it: the pod is free and
// granted at once. dovB then shares the computer and asks in turn: the unit
// asks the computer whether its user is active, and hands the pod over when
// the computer says nobody is.
TEST_F(RouteEndToEnd, APodIsGrantedWhenFreeAndHandedOverWhenTheComputerReportsNoActiveUser) {
    ASSERT_TRUE(connect(a_, dovA, cipA, NONE, SHARED));
    ASSERT_TRUE(awaitSwitch(0, 0, platform::VIDEO_ONLY));
    ASSERT_TRUE(a_.send(wire(RoutePodKel(cipA, dovA, RoutePod::MATING_CALL))));
    std::optional<Bytes> pod = a_.await(RoutePod::TYPE);
    ASSERT_TRUE(pod);
    EXPECT_EQ(RoutePod::GRANTED_PORT1, read<RoutePodKel>(*pod).getPurpose());
    EXPECT_TRUE(awaitSwitch(0, 0, platform::VIDEO_AND_POD));

    ASSERT_TRUE(connect(b_, dovB, cipA, NONE, SHARED));
    ASSERT_TRUE(awaitSwitch(1, 0, platform::VIDEO_ONLY));
    CipSideReader computer(pod_);
    ASSERT_TRUE(b_.send(wire(RoutePodKel(cipA, dovB, RoutePod::MATING_CALL))));
    const std::optional<Bytes> status = computer.await(CipStatus::TYPE);
    ASSERT_TRUE(status);
    EXPECT_EQ(static_cast<std::uint32_t>(CipStatus::GET), read<CipStatusKel>(*status).getAction());
    pod_.script({FakeCip::data(wire(CipReplyKel(0, 0, 0, 0)))});

    pod = b_.await(RoutePod::TYPE);
    ASSERT_TRUE(pod);
    EXPECT_EQ(RoutePod::GRANTED_PORT1, read<RoutePodKel>(*pod).getPurpose());
    EXPECT_EQ(dovB, read<RoutePodKel>(*pod).getDestination());
    pod = a_.await(RoutePod::TYPE);
    ASSERT_TRUE(pod);
    EXPECT_EQ(RoutePod::NO_ACTIVE_USER, read<RoutePodKel>(*pod).getPurpose());
    EXPECT_TRUE(awaitSwitch(1, 0, platform::VIDEO_AND_POD));
    EXPECT_TRUE(awaitSwitch(0, 0, platform::VIDEO_ONLY));
}

TEST_F(RouteEndToEnd, APrivateRouteHeldByAnotherStationIsRefused) {
    ASSERT_TRUE(connect(a_, dovA, cipA, SHARED, PRIVATE));
    ASSERT_TRUE(awaitSwitch(0, 0, platform::VIDEO_AND_POD));

    for (int video : {SHARED, PRIVATE}) {
        SCOPED_TRACE(testing::Message() << "video " << video);
        ASSERT_TRUE(
            b_.send(wire(RouteRequestKel(cipA, dovB, SHARED, static_cast<std::uint32_t>(video)))));
        const std::optional<Bytes> refusal = b_.await(RouteRefuse::TYPE);
        ASSERT_TRUE(refusal);
        const RouteRefuseKel refused = read<RouteRefuseKel>(*refusal);
        EXPECT_EQ(dovB, refused.getDestination());
        EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::SHARED_REFUSED), refused.getReason());
        EXPECT_EQ(static_cast<std::uint32_t>(video), refused.getMode());
        EXPECT_EQ(dovB, refused.getDovUid());
        EXPECT_EQ(cipA, refused.getCipUid());
        EXPECT_FALSE(requestPending());
    }
    EXPECT_FALSE(board_.matrix().switchOf(1).has_value());
}

// The unit on port 130 stands in for the next unit of a cascade: it is asked
// on, refuses, is unlocked, and grants a route that the station then adds.
TEST_F(RouteEndToEnd, ARequestForAComputerFurtherOnIsPassedOnAndItsAnswersComeBack) {
    CipSideReader down(kel_);
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipR, dovA, SHARED, SHARED))));
    std::optional<Bytes> asked = down.await(RouteRequest::TYPE);
    ASSERT_TRUE(asked);
    EXPECT_EQ(wire(RouteRequestKel(cipR, dovA, SHARED, SHARED)), *asked) << "passed on unchanged";
    kel_.script({FakeCip::data(from(
        wire(RouteRefuseKel(dovA, SHARED, RouteHandler::PATH_IS_BUSY, dovA, cipR)), kelDown1))});
    const std::optional<Bytes> refusal = a_.await(RouteRefuse::TYPE);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::PATH_IS_BUSY),
              read<RouteRefuseKel>(*refusal).getReason());
    EXPECT_FALSE(requestPending());

    // The station gives up: the unit further on is told too.
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipR, dovA, SHARED, SHARED))));
    ASSERT_TRUE(down.await(RouteRequest::TYPE));
    ASSERT_TRUE(a_.send(from(wire(RouteUnlockKel(self)), dovA)));
    const std::optional<Bytes> unlock = down.await(RouteUnlock::TYPE);
    ASSERT_TRUE(unlock);
    EXPECT_EQ(kelDown1, read<RouteUnlockKel>(*unlock).getDestination());
    EXPECT_FALSE(requestPending());

    // Granted further on: this unit adds its pair on the way back.
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipR, dovA, SHARED, SHARED))));
    ASSERT_TRUE(down.await(RouteRequest::TYPE));
    const Route further(1, 129, 1, 130);
    // A unit speaks for the computer in its route information: the source is the computer.
    kel_.script({FakeCip::data(wire(RouteInfoKel(dovA, cipR, further, SHARED, SHARED)))});
    const std::optional<Bytes> info = a_.await(RouteInfo::TYPE);
    ASSERT_TRUE(info);
    Route expected = further;
    ASSERT_TRUE(expected.addHop(1, 1));
    EXPECT_EQ(hops(expected), hops(read<RouteInfoKel>(*info).getRoute()));

    ASSERT_TRUE(a_.send(wire(RouteAddKel(cipR, dovA, expected, SHARED, SHARED))));
    EXPECT_TRUE(awaitSwitch(0, 1, platform::VIDEO_ONLY));
    const std::optional<Bytes> added = down.await(RouteAdd::TYPE);
    ASSERT_TRUE(added);
    // This unit's pair is taken out; the next unit's is left for it.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 129, 1, 0, 0, 1, 0, 0}),
              hops(read<RouteAddKel>(*added).getRoute()));
}

// dovA asks for cipR, which the unit further on grants; before its answer
// is back dovA asks again, for the computer alone (it restarted, say). The
// first request is let go further on and the second passed on; the answer
// to the first comes back after them and is neither taken for the second's
// nor answered with an unlock, which would end the second further on.
TEST_F(RouteEndToEnd, AStationAskingAgainIsAnsweredForItsNewRequestOnly) {
    CipSideReader down(kel_);
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipR, dovA, SHARED, SHARED))));
    ASSERT_TRUE(down.await(RouteRequest::TYPE));
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipR, dovA, PRIVATE, PRIVATE))));
    const std::optional<Bytes> unlock = down.await(RouteUnlock::TYPE);
    ASSERT_TRUE(unlock);
    EXPECT_EQ(kelDown1, read<RouteUnlockKel>(*unlock).getDestination());
    const std::optional<Bytes> again = down.await(RouteRequest::TYPE);
    ASSERT_TRUE(again);
    EXPECT_EQ(wire(RouteRequestKel(cipR, dovA, PRIVATE, PRIVATE)), *again);

    const Route further(1, 129, 1, 130);
    kel_.script({FakeCip::data(wire(RouteInfoKel(dovA, cipR, further, SHARED, SHARED))),
                 FakeCip::data(wire(RouteInfoKel(dovA, cipR, further, PRIVATE, PRIVATE)))});
    const std::optional<Bytes> info = a_.await(RouteInfo::TYPE);
    ASSERT_TRUE(info);
    const RouteInfoKel answer = read<RouteInfoKel>(*info);
    EXPECT_EQ(static_cast<std::uint32_t>(PRIVATE), answer.getVideo());

    ASSERT_TRUE(a_.send(wire(RouteAddKel(cipR, dovA, answer.getRoute(), PRIVATE, PRIVATE))));
    EXPECT_TRUE(awaitSwitch(0, 1, platform::VIDEO_AND_POD));
    ASSERT_TRUE(down.await(RouteAdd::TYPE));
    // One unlock went further on, the first request's (a frame the master
    // repeated has the same sequence number).
    std::set<std::uint8_t> unlocks;
    for (const Bytes& raw : kel_.received()) {
        const std::optional<sim::peer::Frame> frame = sim::peer::decode(raw);
        if (frame && frame->type() == sim::peer::DATA && frame->body.size() > 3 &&
            frame->body[3] == RouteUnlock::TYPE) {
            unlocks.insert(frame->sequence());
        }
    }
    EXPECT_EQ(1u, unlocks.size());
}

// The communications thread switches the matrix under the core lock, waiting
// for DeviceComms, while the link master sweeps, holding DeviceComms for each
// visit of a CIP-side port (the unit on 130 is visited always). While dovA
// holds the pod the computer misses a frame of dovB's: the master asks who
// holds the pod and queues the message again, and it gets there later.
TEST_F(RouteEndToEnd, RoutesSwitchWhileTheMasterSweepsAndQueuesAgainForAHeldPod) {
    CipSideReader computer(pod_);
    for (std::uint8_t round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << int{round});
        ASSERT_TRUE(connect(a_, dovA, cipA, SHARED, SHARED));
        ASSERT_TRUE(a_.await(RoutePod::TYPE));
        ASSERT_TRUE(awaitSwitch(0, 0, platform::VIDEO_AND_POD));
        pod_.script({FakeCip::missPacket()});
        ASSERT_TRUE(b_.send(forComputer(round)));
        // The missed frame, then the same message queued again.
        for (int copies = 0; copies < 2;) {
            const std::optional<Bytes> message = computer.await(Configure::TYPE);
            ASSERT_TRUE(message);
            if (message->back() == round) ++copies;
        }
        ASSERT_TRUE(a_.send(wire(RouteRemoveKel(self, dovA, cipA))));
        ASSERT_TRUE(awaitSwitch(0, 0, 0));
    }
}

}  // namespace
}  // namespace keltest
