/*
 * Drives the handler's senders and compares the bytes, ports and printed lines that result. A
 * fixture installs an identity and a recording queue, the test calls the shared handler, and each
 * message then appears in queue.sent in sending order. Messages accumulate there until a test
 * clears them, so indexes and size checks depend on the earlier calls of the same test. Printed
 * text is checked through stdout captures, each of which must be ended before the next begins.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MessageTestSupport.h"
#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/InterfaceAddress.h"
#include "diag/Debug.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {
namespace {

using sim::unicodeText;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Installs itself for as long as it lives. The destructor uninstalls it, since the test's local
// object would otherwise leave a dangling pointer behind; it installs null rather than an address
// that was there before.
class FixedAddress : public InterfaceAddress {
public:
    FixedAddress() { InterfaceAddress::install(this); }
    ~FixedAddress() override { InterfaceAddress::install(nullptr); }
    void getIpAddress(std::uint8_t* out) override {
        const std::uint8_t address[] = {10, 0, 0, 7};
        std::copy(address, address + 4, out);
    }
};

// Each test starts and ends with every debug switch off, also when the whole
// program runs in one process.
class DezeduHandlerKelTest : public testing::Test {
protected:
    void SetUp() override { Debug::instance().clearSwitches(); }
    void TearDown() override { Debug::instance().clearSwitches(); }

    std::vector<Bytes> sentBytes() const {
        std::vector<Bytes> out;
        for (const auto& s : queue.sent) out.push_back(s.bytes);
        return out;
    }
    // The last-packet flag (byte 20) and count (byte 21) of every chunk sent.
    std::vector<std::pair<int, int>> chunks() const {
        // Reads bytes 20 and 21 unchecked, so it suits only messages of at least 22 bytes that
        // keep their flag and count there.
        std::vector<std::pair<int, int>> out;
        for (const auto& s : queue.sent) out.emplace_back(s.bytes[20], s.bytes[21]);
        return out;
    }

    // Identity and queue are made anew for each test, while the handler is one instance shared by
    // them all. No test hands the queue to the handler: its existence is enough for messages to
    // land in sent.
    sim::ScopedIdentity identity{uidOf(kKelUid)};
    sim::RecordingQueue queue;
    DezeduHandlerKel& handler = DezeduHandlerKel::instance();
};

TEST_F(DezeduHandlerKelTest, EachSenderBuildsItsMessageForTheGivenPort) {
    const UID msa = uidOf(kMsaUid);
    const UID cip = uidOf(kCipUid);
    const UID dov = uidOf(kDovUid);
    // In the uidHeader rows the second argument is the whole message size: 20 header bytes plus
    // the payload, so 21 goes with one payload byte and 59 with 1 + 8 + 30. In the rows written
    // out in full, the third byte counts the bytes from the fourth on. The UID order matters for
    // the route messages: given cip and dov, the granted and no-active-user messages carry dov
    // first, but the mating call carries cip first. With no interface address installed, the
    // discovery reply holds four zeros.
    const struct {
        std::function<void()> send;
        Bytes wire;
    } cases[] = {
        {[&] { handler.replyFtpStarted(121, msa); },
         uidHeader(0x45, 21, kMsaUid, kKelUid) + Bytes{146}},
        {[&] { handler.replyEncryptionDisabled(121, msa); },
         uidHeader(0x45, 21, kMsaUid, kKelUid) + Bytes{152}},
        {[&] { handler.sendUpgradeControl(121, cip, 2); },
         uidHeader(0x45, 21, kCipUid, kKelUid) + Bytes{19}},
        {[&] { handler.sendUpgradeControl(121, cip, 3); },
         uidHeader(0x45, 21, kCipUid, kKelUid) + Bytes{18}},
        {[&] { handler.sendRoutePodGranted(121, cip, dov, 2); },
         uidHeader(0x57, 21, kDovUid, kCipUid) + Bytes{18}},
        {[&] { handler.sendRoutePodGranted(121, cip, dov, 1); },
         uidHeader(0x57, 21, kDovUid, kCipUid) + Bytes{17}},
        {[&] { handler.sendRoutePodMatingCall(121, cip, dov); },
         uidHeader(0x57, 21, kCipUid, kDovUid) + Bytes{153}},
        {[&] { handler.sendRoutePodNoActiveUser(121, cip, dov); },
         uidHeader(0x57, 21, kDovUid, kCipUid) + Bytes{0}},
        {[&] { handler.sendRouteInfoPending(121, dov); },
         uidHeader(0x54, 21, kDovUid, kKelUid) + Bytes{3}},
        {[&] { handler.sendCipStatus(121, 1); }, Bytes{0x60, 0x60, 5, 0x5a, 1, 0xff, 0xff, 0xff}},
        {[&] { handler.replyGotRights(121, dov, unicodeText("a"), 0); },
         uidHeader(0x6c, 51, kDovUid, kKelUid) + Bytes{3, 0, 'a'} + Bytes(28, 0)},
        {[&] { handler.replyUsersCleared(121, msa, 0); },
         uidHeader(0x61, 22, kMsaUid, kKelUid) + Bytes{2, 0}},
        {[&] { handler.replyDismissServer(121, msa, 1); },
         uidHeader(0x81, 22, kMsaUid, kKelUid) + Bytes{8, 1}},
        {[&] { handler.sendNameRequest(121, cip); },
         uidHeader(0xc0, 22, kCipUid, kKelUid) + Bytes{1, 1}},
        {[&] { handler.replyConfigureUid(121, msa); },
         uidHeader(0xc3, 29, kMsaUid, kKelUid) + Bytes{2} + kKelUid},
        {[&] { handler.sendDevicePing(121); }, Bytes{0x70, 0x70, 1, 0x70}},
        {[&] { handler.sendDeviceEcho(121); }, Bytes{0x70, 0x70, 10, 0x71} + kKelUid + Bytes{121}},
        {[&] { handler.sendEventDevice(121, msa, dov, unicodeText(""), 0); },
         uidHeader(0x91, 59, kMsaUid, kKelUid) + Bytes{22} + kDovUid + Bytes(30, 0)},
        {[&] { handler.sendEventDevice(121, msa, cip, unicodeText(""), 1); },
         uidHeader(0x91, 59, kMsaUid, kKelUid) + Bytes{17} + kCipUid + Bytes(30, 0)},
        {[&] { handler.replySystemDiscovery(121, msa); },
         uidHeader(0x8b, 27, kMsaUid, kKelUid) + Bytes{2, 0, 0, 0, 0, 0x26, 0x06}},
        {[&] {
             // The number 300 travels as 0x01 0x2C, and the length byte 6 covers the type, the 1,
             // those two bytes and the two data bytes.
             const std::uint8_t data[] = {9, 8};
             handler.sendTransferSend(121, 1, 300, 2, data);
         },
         Bytes{0x70, 0x70, 6, 0x06, 1, 0x01, 0x2C, 9, 8}},
    };
    for (const auto& c : cases) {
        // Each row expects exactly one message, so the previous row's must go first.
        queue.sent.clear();
        c.send();
        // Stops here on a wrong count because the next lines read sent[0]. The type byte is
        // printed in hex to show which row failed.
        ASSERT_EQ(1u, queue.sent.size()) << std::hex << int(c.wire[3]);
        EXPECT_EQ(121, queue.sent[0].port);
        EXPECT_EQ(c.wire, queue.sent[0].bytes) << std::hex << int(c.wire[3]);
    }
}

TEST_F(DezeduHandlerKelTest, SendersForWhatTheyDoNotServeSendNothing) {
    // The table of the test above has values 2 and 3 giving 19 and 18; value 1 has no message. The
    // events below name a device that is neither the DOV nor the CIP of that table.
    handler.sendUpgradeControl(3, uidOf(kCipUid), 1);
    handler.sendEventDevice(3, uidOf(kMsaUid), uidOf(kMsaUid), unicodeText("x"), 1);
    handler.sendEventDevice(3, uidOf(kMsaUid), UID(1, 2, 3, 4, 5, 6, UID::RIP, 8), unicodeText("x"),
                            1);
    handler.sendKelReportNet(3, uidOf(kKelUid), {});
    EXPECT_TRUE(queue.sent.empty());
}

TEST_F(DezeduHandlerKelTest, DiscoveryAnswersWithTheInterfaceAddressAndInfoWithTheBlock) {
    FixedAddress address;
    handler.replySystemDiscovery(120, uidOf(kMsaUid));
    ASSERT_EQ(1u, queue.sent.size());
    // The payload starts at byte 20: a 2, the four address bytes, then the same two closing bytes
    // as without an address.
    EXPECT_EQ((Bytes{2, 10, 0, 0, 7, 0x26, 0x06}),
              Bytes(queue.sent[0].bytes.begin() + 20, queue.sent[0].bytes.end()));

    Bytes block(80);
    // Values 1 to 80 are all different and non-zero, so a shifted, cut or zero-filled block cannot
    // pass.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    identity.setSystemInfo(block.data());
    handler.replySystemInfo(121, uidOf(kMsaUid));
    // The discovery reply is still in the queue, so the information reply is the second message.
    // Its 130 bytes are 50 before the block and the 80 of the block.
    ASSERT_EQ(2u, queue.sent.size());
    ASSERT_EQ(130u, queue.sent[1].bytes.size());
    EXPECT_EQ(block, Bytes(queue.sent[1].bytes.begin() + 50, queue.sent[1].bytes.end()));
}

TEST_F(DezeduHandlerKelTest, ListsGoInFlaggedChunksToUnitsAndWholeToTheManagementSoftware) {
    const UID kel = uidOf(kKelUid);
    const auto servers = [](std::size_t n) { return std::vector<UID>(n, uidOf(kCipUid)); };
    const auto names = [](std::size_t n) {
        return std::vector<UnicodeString>(n, unicodeText("n"));
    };
    const struct {
        std::size_t count;
        std::vector<std::pair<int, int>> chunks;
    } serverCases[] = {{0, {{1, 0}}}, {5, {{1, 5}}}, {6, {{0, 5}, {1, 1}}}, {10, {{0, 5}, {1, 5}}}};
    // Up to five servers go in a chunk, and only the last chunk has flag 1. Six give 5 and 1; ten
    // give 5 and 5 with no empty chunk after them. An empty list still sends one chunk, flagged
    // last with count 0.
    for (const auto& c : serverCases) {
        queue.sent.clear();
        handler.sendServerList(5, kel, names(c.count), servers(c.count));
        EXPECT_EQ(c.chunks, chunks()) << c.count;
    }

    queue.sent.clear();
    handler.sendUsers(5, uidOf(kDovUid), names(4), std::vector<std::uint32_t>(4, 1), names(4));
    // User chunks hold three entries, so four users split into 3 and 1.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 3}, {1, 1}}), chunks());

    // Rights are split by 16 input entries: one full chunk, one entry over, and a long list.
    for (std::size_t count : {16u, 17u, 300u}) {
        queue.sent.clear();
        handler.sendUserRights(5, kel, unicodeText("u"), servers(count),
                               std::vector<std::uint32_t>(count, 2));
        // Rights chunks carry their flag at 50 and their count at 51.
        ASSERT_FALSE(queue.sent.empty());
        std::size_t total = 0;
        for (std::size_t i = 0; i < queue.sent.size(); ++i) {
            EXPECT_EQ(i + 1 == queue.sent.size() ? 1 : 0, queue.sent[i].bytes[50]) << count;
            total += queue.sent[i].bytes[51];
        }
        // One server given many times is one right per chunk.
        EXPECT_EQ(queue.sent.size(), total) << count;
        // Division rounded up: 16 gives 1 chunk, 17 gives 2, and 300 gives 315 / 16 = 19.
        EXPECT_EQ((count + 15) / 16, queue.sent.size()) << count;
    }

    queue.sent.clear();
    handler.sendServerList(120, uidOf(kMsaUid), {}, {});
    // The integer division 300 / 61 gives 4 names, which matches the four values and four names
    // that follow.
    handler.sendUsers(120, uidOf(kMsaUid), names(300 / 61), std::vector<std::uint32_t>(4, 1),
                      names(4));
    handler.sendUserRights(120, uidOf(kMsaUid), unicodeText("u"), {}, {});
    ASSERT_EQ(3u, queue.sent.size());
    EXPECT_EQ(0x6b, queue.sent[0].bytes[3]);
    // The empty list is the bare 20-byte header here, without the flag and count bytes of the
    // chunked form.
    EXPECT_EQ(20u, queue.sent[0].bytes.size());
    EXPECT_EQ(0x69, queue.sent[1].bytes[3]);
    // Each user takes 61 bytes, so four make 20 + 244 = 264 bytes in one message.
    EXPECT_EQ(20u + 4 * 61, queue.sent[1].bytes.size());
    EXPECT_EQ(0x67, queue.sent[2].bytes[3]);
    // With no rights, what remains is the header and the 30-byte user name.
    EXPECT_EQ(50u, queue.sent[2].bytes.size());
}

TEST_F(DezeduHandlerKelTest, ListsThatDoNotMatchOrDoNotFitAreRefusedWithTheirReason) {
    // One user too many: 20 + 269 * 61 is 16429 bytes, while the 268 accepted at the end of this
    // test make 16368.
    const std::vector<UnicodeString> many(269, unicodeText("n"));
    const struct {
        std::function<void()> send;
        const char* reason;
    } refused[] = {
        {[&] { handler.sendServerList(5, uidOf(kKelUid), {unicodeText("a")}, {}); },
         " CHKel Err: vector <UnicodeString> & vector <UID> not the same size\n"},
        {[&] { handler.sendUsers(5, uidOf(kKelUid), {}, {1}, {}); },
         " CHKel Err: sendUsers() vectors not the same size\n"},
        {[&] { handler.sendUserRights(5, uidOf(kKelUid), unicodeText("u"), {uidOf(kCipUid)}, {}); },
         " CHKel Err: sendUserRights() vectors not the same size\n"},
        {[&] {
             handler.sendUsers(120, uidOf(kMsaUid), many, std::vector<std::uint32_t>(269, 1), many);
         },
         " CHKel Err: sendUsers() list of 269 entries does not fit one message\n"},
    };
    // The fixture has cleared the switches, so the reasons must be printed without any of them on.
    for (const auto& list : refused) {
        CaptureStdout();
        list.send();
        EXPECT_THAT(GetCapturedStdout(), HasSubstr(list.reason));
    }
    // The queue is not cleared in the loop, so this one check covers all four refusals.
    EXPECT_TRUE(queue.sent.empty());

    // 268 users still fit.
    handler.sendUsers(120, uidOf(kMsaUid), std::vector<UnicodeString>(268, unicodeText("n")),
                      std::vector<std::uint32_t>(268, 1),
                      std::vector<UnicodeString>(268, unicodeText("n")));
    ASSERT_EQ(1u, queue.sent.size());
    EXPECT_EQ(16368u, queue.sent[0].bytes.size());
}

TEST_F(DezeduHandlerKelTest, TheLinkReportCarriesEveryLinkToTheManagementSoftware) {
    std::vector<Link> links;
    for (int port = 1; port <= 80; ++port) links.emplace_back(port, 1, nullptr);
    // Pointers are taken only after links is complete, because growing the vector could move its
    // elements and leave them dangling.
    std::vector<const Link*> refs;
    for (const Link& link : links) refs.push_back(&link);
    handler.sendKelReportNet(121, uidOf(kMsaUid), refs);
    ASSERT_EQ(1u, queue.sent.size());
    // Each link takes 12 bytes, so all 80 fit in one message of 980 bytes.
    EXPECT_EQ(20u + 80 * 12, queue.sent[0].bytes.size());
    // The first byte of the last entry, at offset 20 + 948 = 968, is its port, which shows that
    // the order is kept to the end.
    EXPECT_EQ(80, queue.sent[0].bytes[20 + 79 * 12]);
}

TEST_F(DezeduHandlerKelTest, PrintsUnderTheSwitchExceptTheNameEventAndForwardsUnchanged) {
    // Under this switch the status request is printed and the name event is not, yet both must
    // reach the queue.
    Debug::instance().addSwitch(Debug::DEZEDU_LEVEL2);
    CaptureStdout();
    handler.sendStatusRequest(3, uidOf(kKelUid));
    handler.sendEventName(3, uidOf(kMsaUid), uidOf(kCipUid), unicodeText("old"), unicodeText("new"),
                          uidOf(kDovUid));
    const std::string printed = GetCapturedStdout();
    EXPECT_THAT(printed, HasSubstr(" StatusRequest   : "));
    EXPECT_THAT(printed, testing::Not(HasSubstr("EventName")));
    ASSERT_EQ(2u, queue.sent.size());
    EXPECT_EQ(127u, queue.sent[1].bytes.size());
    EXPECT_EQ(35, queue.sent[1].bytes[20]);

    Debug::instance().addSwitch(Debug::DEZEDU_LEVEL1);
    // The third byte, 17, counts what follows it in this 20-byte frame. The frame must come out
    // byte for byte the same.
    const Bytes frame = {0x60, 0x60, 17, 0x61, 1, 2, 3, 4, 5, 6, 0x40, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    CaptureStdout();
    handler.forwardPacket(static_cast<int>(frame.size()), 0x83, frame.data());
    // Compared whole, so forwarding may print this line and nothing more, with the port in hex.
    EXPECT_EQ(" Forwarding on port 0x[83]\n", GetCapturedStdout());
    EXPECT_EQ(0x83, queue.sent[2].port);
    EXPECT_EQ(frame, queue.sent[2].bytes);
}

TEST_F(DezeduHandlerKelTest, TheUpgradeResultIsLoggedWhateverTheSwitchesThenSent) {
    CaptureStdout();
    handler.replySoftwareUpgradeEnded(7, uidOf(kMsaUid), uidOf(kDovUid), 0x22);
    // The result is printed in hex without a prefix: 0x22 appears as 22, not as 34. The fixture
    // left the switches off, so the line does not depend on them.
    EXPECT_EQ("DezeduHandlerKel::replySoftwareUpgradeEnded() - result = 22\n", GetCapturedStdout());
    ASSERT_EQ(1u, queue.sent.size());
    // The 29 bytes are the 20-byte header, the result byte and the 8 bytes of the upgraded unit's
    // UID.
    EXPECT_EQ(uidHeader(0x4d, 29, kMsaUid, kKelUid) + Bytes{0x22} + kDovUid, queue.sent[0].bytes);
}

}  // namespace
}  // namespace dezedutest
