/*
 * Checks what messages have in common: the length byte, the split of type codes, header text, UID
 * handling, sending and short input. Messages are built from values or raw bytes, then compared
 * through their getters, wire bytes or captured standard output. Debug and the print filter are
 * shared singletons, so a switch added in one test can still be on in the next. The sending tests
 * differ in whether a recording queue is in scope when send runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "MessageTestSupport.h"
#include "dezedu/CipStatus.h"
#include "dezedu/DevicePing.h"
#include "dezedu/DezeduPrintFilter.h"
#include "dezedu/Packet.h"
#include "dezedu/RoutePod.h"
#include "dezedu/StatusRequest.h"
#include "diag/Debug.h"

namespace dezedutest {
namespace {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::set<std::uint32_t> codes(
    std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    // Both ends of a range belong to it, so {0x95, 0x95} adds one code and {0x45, 0x4D} adds nine.
    // The set drops repeats, which is why the sizes are asserted before the codes are used.
    std::set<std::uint32_t> out;
    for (const auto& [first, last] : ranges) {
        for (std::uint32_t c = first; c <= last; ++c) out.insert(c);
    }
    return out;
}

const std::set<std::uint32_t> kUidCodes = codes({{0x45, 0x4D},
                                                 {0x50, 0x59},
                                                 {0x60, 0x6C},
                                                 {0x72, 0x74},
                                                 {0x80, 0x8D},
                                                 {0x90, 0x93},
                                                 {0x95, 0x95},
                                                 {0xA4, 0xA6},
                                                 {0xA8, 0xAB},
                                                 {0xC0, 0xC6}});
const std::set<std::uint32_t> kPlainCodes = codes({{0x01, 0x02},
                                                   {0x04, 0x06},
                                                   {0x08, 0x0C},
                                                   {0x10, 0x18},
                                                   {0x1C, 0x1E},
                                                   {0x20, 0x25},
                                                   {0x28, 0x2D},
                                                   {0x30, 0x33},
                                                   {0x38, 0x3A},
                                                   {0x40, 0x43},
                                                   {0x5A, 0x5B},
                                                   {0x70, 0x71},
                                                   {0x75, 0x75}});

TEST(PacketTest, CmdSizeIsTheSizeLessThreeInEightBitsAndOneForZero) {
    // A size of 259 less three is 256, which leaves 0 in eight bits, while 258 still fits as 255.
    // Size 0 is a case of its own: plain subtraction would wrap to 253, but 1 is expected.
    const struct {
        int size;
        int cmdSize;
    } cases[] = {{4, 1}, {255, 252}, {0, 1}, {258, 255}, {259, 0}, {20, 17}};
    DevicePingKel ping(1);
    for (const auto& c : cases) {
        ping.setCmdSize(c.size);
        EXPECT_EQ(c.cmdSize, ping.getCmdSize()) << c.size;
    }
}

TEST(PacketTest, UidCodesAndTheCatalogueMatchTheMessageSetOverEveryValue) {
    ASSERT_EQ(68u, kUidCodes.size());
    ASSERT_EQ(50u, kPlainCodes.size());
    int catalogued = 0;
    // Running to 0x1FF goes past one byte, so a lookup that masked the code to eight bits would
    // wrongly accept 0x145 as 0x45.
    for (std::uint32_t code = 0; code < 0x200; ++code) {
        const bool isUid = kUidCodes.count(code) != 0;
        const bool known = isUid || kPlainCodes.count(code) != 0;
        EXPECT_EQ(isUid, Packet::isUidPacket(code)) << std::hex << code;
        EXPECT_EQ(known ? 1 : 0, DezeduPrintFilter::isTypeOn(code)) << std::hex << code;
        catalogued += DezeduPrintFilter::isTypeOn(code);
    }
    // 68 UID codes and 50 plain codes add up to 118 only because the two sets share no code.
    EXPECT_EQ(118, catalogued);
}

TEST(PacketTest, HeaderPrintsUpperCaseHexWithADecimalLengthAndLeavesTheStreamInHex) {
    std::ostringstream os;
    os << static_cast<const Packet&>(DevicePingKel(3)) << 255;
    // The trailing 255 comes out as ff: the base stays hexadecimal after the header, but the
    // upper-case setting does not.
    EXPECT_EQ("Header[0x70:0x70:01:0x70]ff", os.str());

    os.str("");
    // Emptying the string leaves the stream's format flags alone, so the base has to be put back
    // separately. The length is 21 - 3 = 18; in hexadecimal it would read 12.
    os << std::dec << static_cast<const Packet&>(StatusRequestKel(uidOf(kCipUid)));
    EXPECT_EQ("Header[0x60:0x60:18:0x46]", os.str());
}

TEST(PacketTest, ReceivedUidsFollowTheUidRulesAndTheSourceIsTheUnitsUidAtBuildTime) {
    Bytes wire = uidHeader(RoutePod::TYPE, 21, kCipUid, kDovUid);
    wire.push_back(153);
    // Offset 10 is byte 6 of the destination, after four header bytes. An unknown type there reads
    // as 0 and is also written back as 0x00, so the received byte is not preserved.
    wire[10] = 0x91;  // not a device type
    RoutePodKel pod(WireBytes(wire.data(), static_cast<int>(wire.size())));
    EXPECT_EQ(0u, pod.getDestination().getType());
    EXPECT_EQ(0x00, wireOf(pod)[10]);
    EXPECT_EQ(uidOf(kDovUid), pod.getSource());

    sim::ScopedIdentity identity(uidOf(kKelUid));
    RoutePodKel first(uidOf(kCipUid), 153);
    EXPECT_EQ(uidOf(kKelUid), first.getSource());
    identity.set(uidOf(kDovUid));
    // Addressing the message again, after the unit's identity has changed, must leave the new
    // identity as its source instead of the one it was constructed with.
    first.setDestination(uidOf(kCipUid));
    EXPECT_EQ(uidOf(kDovUid), first.getSource());
}

TEST(PacketTest, SendQueuesTheWholeWireFormAfterTheLogLine) {
    // Switches left on by another test would make the first send write a log line, and the empty
    // output expected below would fail.
    Debug::instance().clearSwitches();
    sim::RecordingQueue queue;
    sim::ScopedIdentity identity(uidOf(kKelUid));
    const StatusRequestKel request(uidOf(kMsaUid));

    CaptureStdout();
    request.send(0x81);
    EXPECT_EQ("", GetCapturedStdout());
    ASSERT_EQ(1u, queue.sent.size());
    EXPECT_EQ(0x81, queue.sent[0].port);
    EXPECT_EQ(wireOf(request), queue.sent[0].bytes);
    EXPECT_EQ(21u, queue.sent[0].bytes.size());

    Debug::instance().addSwitch(Debug::DEZEDU_LEVEL1);
    CaptureStdout();
    request.send(121);
    const std::string line = GetCapturedStdout();
    EXPECT_THAT(line, testing::StartsWith(" Time ["));
    EXPECT_THAT(line, HasSubstr("] Queuing packet 0x[46] on Port 0x79\n"));
    EXPECT_EQ(2u, queue.sent.size());

    // Numbers behind "0x" are upper-case.
    CaptureStdout();
    // Type 5A and port AC both contain letters, which the digits-only values 46 and 79 above could
    // not test for case.
    CipStatusKel(1).send(0xAC);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("] Queuing packet 0x[5A] on Port 0xAC\n"));
}

TEST(PacketTest, SendWithoutAQueueDropsTheMessageWithADiagnostic) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    CaptureStdout();
    // No queue object exists in this scope, so send has to return normally and report the four
    // bytes it could not hand over.
    DevicePingKel(4).send(4);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("no outbound queue, 4 bytes for Port 0x4 dropped"));
}

TEST(PacketTest, ABytesConstructorNeverReadsPastTheBytesItWasGiven) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    for (const ReceivedKind& kind : receivedKinds()) {
        // The sizes stop before the header, inside it, one byte short of a 20-byte UID header and
        // one short of the whole layout. For a four-byte message 19 is skipped and 3 is tried
        // twice, which does no harm.
        for (int size : {0, 3, 19, kind.layoutSize - 1}) {
            if (size < 0 || size >= kind.layoutSize) continue;
            // Exactly sized on the heap, so the sanitizers see any read past it.
            auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
            // Filling with 0xFF makes count and length bytes claim as much as they can, which
            // tempts a constructor to read too far.
            for (int i = 0; i < size; ++i) bytes[i] = 0xFF;
            CaptureStdout();
            const auto packet = kind.build(WireBytes(bytes.get(), size));
            const std::string log = GetCapturedStdout();
            EXPECT_FALSE(packet->isWhole()) << kind.name << " " << size;
            EXPECT_THAT(log, HasSubstr("shorter than its " + std::to_string(kind.layoutSize)))
                << kind.name;
        }
        // Exactly layoutSize bytes must count as whole, which fixes the boundary between this size
        // and the one just below it.
        const Bytes whole(static_cast<std::size_t>(kind.layoutSize), 0);
        EXPECT_TRUE(kind.build(WireBytes(whole.data(), kind.layoutSize))->isWhole()) << kind.name;
    }
}

}  // namespace
}  // namespace dezedutest
