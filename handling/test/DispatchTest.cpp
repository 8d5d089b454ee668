/*
 * Raw message bytes go through the fixture's receive() into the packet factory, and the outcome is
 * read from the captured trace text, the arrival ports that a fake handling noted and the packets
 * left in queue_. The fake handlings install themselves when constructed and uninstall when
 * destroyed, so a test only has to declare one before it calls receive(). Between them the tests
 * tell apart messages processed here, messages forwarded as the bytes that came in, and messages
 * dropped.
 */
#include <functional>

#include "FactoryFixture.h"
#include "core/CoreLock.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/DevicePing.h"
#include "dezedu/MessageCatalogue.h"
#include "dezedu/PresenceMessageHandling.h"
#include "dezedu/Ps2Stream.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/UpgradeMessageHandling.h"

namespace keltest {
namespace {

using testing::HasSubstr;
using testing::Not;

// The buffer takes its size from the message before toStream writes through a bare pointer, so
// getStreamSize must cover all the bytes that toStream writes.
Bytes wireOf(const Packet& message) {
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

// The presence handling of these tests: records the arrival port of each
// message it is given and lets a test act on a new UID.
class SeenPresence : public PresenceMessageHandling {
public:
    SeenPresence() { install(this); }
    // Uninstalling here keeps a destroyed object from staying installed when the next test begins.
    ~SeenPresence() override { install(nullptr); }
    using PresenceMessageHandling::process;
    int process(const DevicePingKel& message) override { return seen(message); }
    int process(const DeviceEchoKel& message) override { return seen(message); }
    int process(const ConfigureUidKel& message) override {
        // The callback runs while the message is still being processed, so a UID it sets is in
        // force before process() returns.
        if (onUid) onUid(message.getUid());
        return seen(message);
    }

    std::vector<std::uint32_t> ports;
    std::function<void(const UID&)> onUid;
    // Runs inside process(), after the port is noted, so it can probe what holds only during the
    // call, such as whether the core lock is taken.
    std::function<void()> during;

private:
    int seen(const Packet& message) {
        ports.push_back(message.getPort());
        if (during) during();
        return 1;
    }
};

class Dispatch : public FactoryTest {
protected:
    SeenPresence presence_;
};

TEST_F(Dispatch, ABuiltMessageIsPrintedAndProcessedWithItsArrivalPort) {
    for (int port : {130, 2, 121}) {
        const std::string out = receive(wireOf(DevicePingKel(0)), port);
        EXPECT_THAT(out, HasSubstr(" PFKel from stream :"));
        EXPECT_THAT(out, Not(HasSubstr("PacketFactoryKel Error")));
    }
    // Comparing whole vectors checks the order as well, and that each message was processed
    // exactly once.
    EXPECT_EQ((std::vector<std::uint32_t>{130, 2, 121}), presence_.ports);
    EXPECT_TRUE(queue_.sent.empty());
}

// Whether the calling thread can take the core lock: the lock checks its
// holder, so the thread that holds it already is refused.
bool coreLockFree() {
    // The holder lets go on return, so a probe that did get the lock leaves it free again.
    const CoreLockHolder core;
    return core.held();
}

// A software upgrade request is processed once the factory has let go of the
// core lock (a self-upgrade waits half an hour for the flash programmer);
// every other message under it.
TEST_F(Dispatch, OnlyASoftwareUpgradeIsProcessedWithTheCoreLockFree) {
    class SeenUpgrades : public UpgradeMessageHandling {
    public:
        SeenUpgrades() { install(this); }
        ~SeenUpgrades() override { install(nullptr); }
        int process(const SoftwareUpgradeKel& message) override {
            ports.push_back(message.getPort());
            free = coreLockFree();
            return 1;
        }
        std::vector<std::uint32_t> ports;
        // Starts false so that the test fails if process() never ran; pingFree below starts true
        // for the same reason, as there the expected answer is false.
        bool free = false;
    } upgrades;
    SoftwareUpgradeKel request(self, SoftwareUpgrade::START_UPGRADE, self);
    request.setUids(self, dovA);
    receive(wireOf(request), 1);
    EXPECT_EQ((std::vector<std::uint32_t>{1}), upgrades.ports);
    EXPECT_TRUE(upgrades.free);

    bool pingFree = true;
    presence_.during = [&pingFree] { pingFree = coreLockFree(); };
    receive(wireOf(DevicePingKel(0)), 2);
    EXPECT_EQ((std::vector<std::uint32_t>{2}), presence_.ports);
    EXPECT_FALSE(pingFree);
}

TEST_F(Dispatch, ARouteRequestForACabledStationIsHandledHereOtherMessagesForItPassUnbuilt) {
    class SeenRoutes : public RouteMessageHandling {
    public:
        SeenRoutes() { install(this); }
        ~SeenRoutes() override { install(nullptr); }
        using RouteMessageHandling::process;
        int process(const RouteRequestKel& message) override {
            ports.push_back(message.getPort());
            return 1;
        }
        std::vector<std::uint32_t> ports;
    } routes;
    receive(wireOf(RouteRequestKel(dovA, cipR, 1, 1)), 130);
    EXPECT_EQ((std::vector<std::uint32_t>{130}), routes.ports);
    EXPECT_TRUE(queue_.sent.empty());

    // The destination is dovA and the source cipR: the message arrives on 130, through which cipR
    // is reached, and has to leave on port 1, where dovA is cabled.
    const Bytes result = addressed(0x61, MessageCatalogue::kind(0x61).size.size, dovA, cipR);
    EXPECT_THAT(receive(result, 130), Not(HasSubstr(" PFKel from stream :")));
    ASSERT_EQ(1u, queue_.sent.size());
    EXPECT_EQ(1, queue_.sent[0].port);
    EXPECT_EQ(result, queue_.sent[0].bytes);
}

TEST_F(Dispatch, AnEchoFromTheNetworkIsNotProcessedOneFromALinkIs) {
    const Bytes echo = wireOf(DeviceEchoKel(1, dovA));
    // The trace prints the port in hexadecimal: 120 is 0x78 and 121 is 0x79.
    EXPECT_THAT(receive(echo, 120), HasSubstr(" PFKel:: Echo packet on port 0x78 not processed "));
    EXPECT_THAT(receive(echo, 121), HasSubstr(" PFKel:: Echo packet on port 0x79 not processed "));
    // This must be checked before the echo on port 1, which is processed and adds the first entry.
    EXPECT_TRUE(presence_.ports.empty());
    EXPECT_THAT(receive(echo, 1), Not(HasSubstr("not processed")));
    EXPECT_EQ((std::vector<std::uint32_t>{1}), presence_.ports);
}

TEST_F(Dispatch, TonesFromAUserStationGoToTheComputerItIsSwitchedTo) {
    // This route alone decides where the tones go: port 1 leads to 130, while port 2 has a station
    // but no route and gets the complaint.
    db_.addSwitchedRoute(1, 130);
    const Bytes tones = wireOf(ToneSequenceRequestKel(3, {1, 2, 3}));
    const char* const noSwitch = " PFKel::ToneSequenceRequest but No Switch from Port 0x";

    std::string out = receive(tones, 1);
    ASSERT_EQ(1u, queue_.sent.size());
    EXPECT_EQ(130, queue_.sent[0].port);
    EXPECT_EQ(tones, queue_.sent[0].bytes);
    EXPECT_THAT(out, HasSubstr(" PFKel::ToneSequenceRequest fwd on valid outport "));
    EXPECT_THAT(out, Not(HasSubstr(noSwitch)));

    EXPECT_THAT(receive(tones, 2), HasSubstr(std::string(noSwitch) + "2"));
    // Port 129 is on the CIP side, where tones are neither forwarded nor reported as lacking a
    // switch.
    out = receive(tones, 129);
    EXPECT_THAT(out, Not(HasSubstr("ToneSequenceRequest")));
    EXPECT_EQ(1u, queue_.sent.size());
    // The repeat comes after the count above because port 1 forwards the tones again and would
    // raise it to 2.
    for (int port : {1, 2, 129})
        EXPECT_THAT(receive(tones, port), Not(HasSubstr("PacketFactoryKel Error")));
}

TEST_F(Dispatch, ANewUidOfTheUnitTakesEffectWithTheNextMessage) {
    const UID renamed = uid(UID::KEL, 0x41);
    // The identity changes in the middle of processing, as the callback is called from within
    // process().
    presence_.onUid = [this](const UID& newUid) { identity_.set(newUid); };
    receive(wireOf(ConfigureUidKel(self, Configure::SET, renamed)), 1);
    ASSERT_EQ(1u, presence_.ports.size());

    // Twenty bytes are just the 4 byte header and two UIDs of 8 bytes. The new UID is now taken as
    // this unit's own, while the old one below is treated as another unit that is not connected.
    EXPECT_THAT(receive(addressed(0x47, 20, renamed, dovA), 1), HasSubstr("Not Implemented yet"));
    EXPECT_THAT(receive(addressed(0x47, 20, self, dovA), 1),
                HasSubstr(text(" PFKel::Dumping packet Kel not connected", self)));
}

TEST_F(Dispatch, AMessageShorterThanItsLayoutIsDroppedUnprocessed) {
    const Bytes whole = wireOf(ConfigureUidKel(self, Configure::SET, uid(UID::KEL, 0x41)));
    Bytes shortened(whole.begin(), whole.begin() + 20);
    // The length byte is made to agree with the cut size (20 - 3 = 17), so the message is refused
    // for missing the last 9 of its 29 layout bytes and not for a wrong length.
    shortened[2] = 17;
    const std::string out = receive(shortened, 1);
    EXPECT_THAT(out, HasSubstr("] of 20 bytes is shorter than its 29 byte layout"));
    EXPECT_THAT(out, Not(HasSubstr(" PFKel from stream :")));
    EXPECT_TRUE(presence_.ports.empty());
}

}  // namespace
}  // namespace keltest
