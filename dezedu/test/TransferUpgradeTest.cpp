/*
 * Checks the transfer messages, with and without UIDs, and the software upgrade message: their
 * bytes, how data lengths are limited, what they print and how a received block is handed on.
 * Block data passes from process() to whichever CipUpdateQueue is installed, so one test installs
 * a recording queue and compares what arrives there. The fixture keeps the unit's UID set, which
 * the UID forms use as their source.
 */
#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "dezedu/CipUpdateQueue.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/Transfer.h"

namespace dezedutest {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

// Keeps what the CIP update would be given, and answers as told.
class RecordingCipUpdate : public CipUpdateQueue {
public:
    // Installing itself makes this object the queue that process() reaches. The destructor has to
    // clear the entry, or a later process() would call a destroyed object.
    RecordingCipUpdate() { CipUpdateQueue::install(this); }
    ~RecordingCipUpdate() override { CipUpdateQueue::install(nullptr); }
    int queueBytes(int port, int length, const std::uint8_t* bytes) override {
        ports.push_back(port);
        // The bytes are copied, so the record stays valid whatever happens to the caller's buffer.
        frames.emplace_back(bytes, bytes + length);
        return answer;
    }
    std::vector<int> ports;
    std::vector<Bytes> frames;
    int answer = 1;
};

class TransferUpgradeTest : public testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so the identity is set before the body
    // runs and released after it.
    sim::ScopedIdentity identity{uidOf(kKelUid)};
};

TEST_F(TransferUpgradeTest, WireFormsCarryTheBlockHighByteFirstAndZeroTheReservedByte) {
    // Block 300 is 0x012C and goes out as 0x01, 0x2C. The length byte counts what follows the type
    // byte plus one: nine bytes in all give 6.
    EXPECT_EQ((Bytes{0x70, 0x70, 6, 0x04, 1, 0x01, 0x2C, 5, 0}),
              wireOf(TransferExceptionKel(1, 300, 5)));
    EXPECT_EQ((Bytes{0x70, 0x70, 4, 0x05, 3, 0x01, 0x2C}), wireOf(TransferRequestKel(3, 300)));
    const std::uint8_t data[] = {0x0A, 0xFF, 0x01};
    EXPECT_EQ((Bytes{0x70, 0x70, 7, 0x06, 1, 0, 2, 0x0A, 0xFF, 0x01}),
              wireOf(TransferSendKel(1, 2, 3, data)));
    // A null data pointer is accepted when the length is 0; the message is then just its seven
    // fixed bytes.
    const TransferSendKel empty(1, 2, 0, nullptr);
    EXPECT_EQ(7, empty.getStreamSize());
    EXPECT_EQ(4, empty.getCmdSize());
    EXPECT_EQ((Bytes{0x70, 0x70, 22, 0xa4} + kCipUid + kKelUid + Bytes{1, 0x01, 0x2C, 5, 0}),
              wireOf(TransferExceptionUidKel(uidOf(kCipUid), 1, 300, 5)));
    EXPECT_EQ((Bytes{0x70, 0x70, 20, 0xa5} + kCipUid + kKelUid + Bytes{3, 0x01, 0x2C}),
              wireOf(TransferRequestUidKel(uidOf(kCipUid), 3, 300)));
    EXPECT_EQ((Bytes{0x70, 0x70, 23, 0xa6} + kCipUid + kKelUid + Bytes{1, 0, 2, 0x0A, 0xFF, 0x01}),
              wireOf(TransferSendUidKel(uidOf(kCipUid), 1, 2, 3, data)));

    const Bytes header = {0x70, 0x70, 22, 0xa4};
    // The last byte, 0x99, sits in the reserved place at offset 24. It is ignored on reading and
    // written as zero, while the block number survives.
    const Bytes exception = header + kKelUid + kCipUid + Bytes{2, 0x01, 0x2C, 7, 0x99};
    const TransferExceptionUidKel received(view(exception));
    EXPECT_EQ(300u, received.getBlock());
    EXPECT_EQ(0, wireOf(received)[24]);
    EXPECT_EQ(0, wireOf(TransferExceptionKel(view(Bytes{0x70, 0x70, 6, 4, 1, 0, 1, 0, 0x55})))[8]);

    EXPECT_EQ(23, TransferSendUidKel(uidOf(kCipUid), 1, 1, 0, nullptr).getStreamSize());
    const Bytes sendUid =
        Bytes{0x70, 0x70, 24, 0xa6} + kCipUid + kKelUid + Bytes{1, 0, 9, 4, 3, 2, 1};
    const TransferSendUidKel four(view(sendUid));
    EXPECT_EQ((std::vector<std::uint8_t>{4, 3, 2, 1}), four.getData());
    EXPECT_EQ(sendUid, wireOf(four));
    // Cut to 23 bytes, the message keeps a length byte of 24 but holds no data, so the length
    // comes out as 0.
    EXPECT_EQ(0u,
              TransferSendUidKel(view(Bytes(sendUid.begin(), sendUid.begin() + 23))).getLength());
}

TEST_F(TransferUpgradeTest, DataIsCutToWhatAMessageCanCarryAndToWhatWasReceived) {
    const Bytes big(300, 0xAB);
    // The total stops at 255 bytes, so the 300 offered are cut to 248 after the seven fixed bytes,
    // or to 232 in the UID form, which has 23.
    const TransferSendKel longest(1, 1, 300, big.data());
    EXPECT_EQ(255, longest.getStreamSize());
    EXPECT_EQ(252, longest.getCmdSize());
    EXPECT_EQ(255, TransferSendUidKel(uidOf(kCipUid), 1, 1, 300, big.data()).getStreamSize());

    // The length byte claims more than arrived, or less than a header.
    EXPECT_EQ(2u, TransferSendKel(view(Bytes{0x70, 0x70, 200, 6, 1, 0, 1, 9, 9})).getLength());
    const TransferSendKel shortOne(view(Bytes{0x70, 0x70, 1, 6, 1}));
    EXPECT_FALSE(shortOne.isWhole());
    EXPECT_EQ(0u, shortOne.getLength());
}

TEST_F(TransferUpgradeTest, AReceivedBlockReachesTheCipUpdateAsReceived) {
    const Bytes frame = {0x70, 0x70, 8, 6, 1, 0, 7, 1, 2, 3, 4};
    TransferSendKel block(view(frame));
    // The port is not in the frame; it is set on the message and must reach the queue beside the
    // bytes.
    block.setPort(130);
    EXPECT_EQ(0, block.process());  // no CIP update running

    // Created only now, so that the call above runs with no queue installed. From here process()
    // returns the queue's own answer, 1 and later 0.
    RecordingCipUpdate cipUpdate;
    EXPECT_EQ(1, block.process());
    ASSERT_EQ(1u, cipUpdate.frames.size());
    EXPECT_EQ(frame, cipUpdate.frames[0]);
    EXPECT_EQ(std::vector<int>{130}, cipUpdate.ports);
    cipUpdate.answer = 0;
    EXPECT_EQ(0, block.process());
}

TEST_F(TransferUpgradeTest, PrintsShowNamesBlocksAndLowerCaseDataWithoutEndingTheLine) {
    ScopedPrintMask mask(8);
    const std::uint8_t data[] = {0x0A, 0xFF, 0x01};
    // Data bytes print in hex without padding or separators: 0x0A, 0xFF, 0x01 become "aff1", so
    // the text cannot be turned back into bytes with certainty.
    EXPECT_EQ(" TransferSend       :  Info: TransferType[FIRMWARE] Block[300] Data (0x)[aff1]",
              printOf(TransferSendKel(1, 300, 3, data)));
    // A type or exception number that has no name prints as empty brackets, and the message is
    // still built.
    EXPECT_EQ(" TransferSend       :  Info: TransferType[] Block[2] Data (0x)[]",
              printOf(TransferSendKel(6, 2, 0, nullptr)));
    EXPECT_EQ(" TransferException       :  Info: TransferType[APP] Block[1] Exception[]",
              printOf(TransferExceptionKel(3, 1, 9)));
    EXPECT_EQ(
        " TransferRequestUid       :  Info: TransferType[COPROCESSOR2] RequestingBlock[65535]",
        printOf(TransferRequestUidKel(uidOf(kCipUid), 13, 65535)));
}

TEST_F(TransferUpgradeTest, SoftwareUpgradeIsAlways29BytesAndPrintsItsPurposeAndTarget) {
    for (std::uint32_t purpose : {0u, 9u, 0x22u, 0x95u, 0x96u}) {
        const SoftwareUpgradeKel reply(uidOf(kMsaUid), purpose, uidOf(kDovUid));
        // The layout is 20 header bytes, one of purpose and eight of target UID, 29 in all. A
        // purpose without a name, such as 9, is sent unchanged.
        const Bytes wire = wireOf(reply);
        EXPECT_EQ(uidHeader(0x4d, 29, kMsaUid, kKelUid) +
                      Bytes{static_cast<std::uint8_t>(purpose)} + kDovUid,
                  wire);
        EXPECT_EQ(wire, wireOf(SoftwareUpgradeKel(view(wire))));
    }
    ScopedPrintMask mask(8);
    EXPECT_EQ(" SoftwareUpgrade :  Info: Purpose[]UID[[0x01:0x05:0x06:000042:0x40:0x01]]",
              printOf(SoftwareUpgradeKel(uidOf(kMsaUid), 9, uidOf(kDovUid))));
    EXPECT_THAT(printOf(SoftwareUpgradeKel(uidOf(kMsaUid), 0x21, uidOf(kCipUid))),
                HasSubstr("Purpose[NO RESPONSE FROM CIP]"));
}

}  // namespace
}  // namespace dezedutest
