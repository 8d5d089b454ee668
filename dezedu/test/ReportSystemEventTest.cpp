/*
 * Tests reports, system messages and events: their wire layout, link ownership, text output and
 * the decoding of the system information block. Raw messages are joined from a header, names and
 * filler, then built through receivedKinds or a class constructor and written out again. A fixture
 * identity supplies the source of messages built from fields. Several expectations turn on fixed
 * offsets behind the 20-byte UID header, so a change of layout has to be followed here by hand.
 */
#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "dezedu/Device.h"
#include "dezedu/Event.h"
#include "dezedu/LinkReport.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {
namespace {

using sim::unicodeText;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

class ReportSystemEventTest : public testing::Test {
protected:
    sim::ScopedIdentity identity{uidOf(kKelUid)};
};

TEST_F(ReportSystemEventTest, EveryLayoutReadsAndWritesBackItsBytes) {
    // Neighbouring bytes differ, so a lost or swapped byte shows in the comparison. 19 * 13 = 247
    // still fits in one byte.
    Bytes settings(20);
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = static_cast<std::uint8_t>(i * 13);
    Bytes block(80);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(255 - i);
    // A link read from the wire keeps no device, so its UID bytes come back as zero.
    const Bytes link = {0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3};
    // Each size handed to uidHeader equals the bytes joined behind it, such as 20 + 2 + 10 * 12 =
    // 142 for type 0x49. The exception is 0x4c: it is 32 bytes long, but its length byte is the
    // fixed 0xFE, so 0xfe + 3 is passed to cancel the subtraction. Flags are given as 0 or 1 and
    // reserved bytes as zero, because other values would not be written back unchanged.
    const Bytes cases[] = {
        uidHeader(0x49, 142, kMsaUid, kKelUid) + Bytes{1, 2} + link + link + Bytes(96, 0),
        uidHeader(0x4c, 0xfe + 3, kMsaUid, kKelUid) + link,
        uidHeader(0x48, 76, kKelUid, kDovUid) + kCipUid + link + Bytes(12, 0) + link + link,
        uidHeader(0x90, 89, kMsaUid, kKelUid) + Bytes{1} + name("anna") + kDovUid + name("desk"),
        uidHeader(0x91, 59, kMsaUid, kKelUid) + Bytes{17} + kCipUid + name("srv"),
        uidHeader(0x92, 127, kMsaUid, kKelUid) + Bytes{35} + kCipUid + name("old") + name("new") +
            kDovUid + name("admin"),
        uidHeader(0x93, 149, kMsaUid, kKelUid) + Bytes{48} + name("anna") + name("pw1") +
            name("pw2") + kDovUid + name("admin"),
        uidHeader(0x95, 118, kMsaUid, kKelUid) + Bytes{65} + kCipUid + name("srv") + kDovUid +
            name("anna") + Bytes{224} + settings,
        uidHeader(0x80, 22, kKelUid, kMsaUid) + Bytes{1, 12},
        uidHeader(0x81, 22, kMsaUid, kKelUid) + Bytes{7, 1},
        uidHeader(0x82, 86, kKelUid, kDovUid) + name("anna") + name("pw") + Bytes(6, 0),
        uidHeader(0x83, 57, kDovUid, kKelUid) + name("anna") + Bytes{4} + Bytes(6, 0),
        uidHeader(0x88, 60, kMsaUid, kDovUid) + kCipUid + Bytes{3, 200} + name("anna"),
        uidHeader(0x89, 80, kKelUid, kMsaUid) + name("anna") + name("admin"),
        uidHeader(0x8a, 58, kKelUid, kMsaUid) + kCipUid + name("admin"),
        uidHeader(0x8b, 27, kMsaUid, kKelUid) + Bytes{2, 192, 168, 1, 20, 0x26, 0x06},
        uidHeader(0x8c, 130, kMsaUid, kKelUid) + name("rack") + block,
        uidHeader(0x8d, 22, kKelUid, kMsaUid) + Bytes{0, 1},
    };
    for (const Bytes& wire : cases) {
        const ReceivedKind* kind = nullptr;
        for (const ReceivedKind& k : receivedKinds()) {
            // Offset 3 holds the type code. The pointer stays valid after the loop because the
            // list is a static that is handed out by reference.
            if (k.type == wire[3]) kind = &k;
        }
        // Must stop the test, not just record a failure, as the next line uses the pointer.
        ASSERT_NE(nullptr, kind) << int(wire[3]);
        const auto packet = kind->build(view(wire));
        EXPECT_TRUE(packet->isWhole()) << kind->name;
        EXPECT_EQ(wire, wireOf(*packet)) << kind->name;
    }
}

TEST_F(ReportSystemEventTest, KelReportNetSizesAndOwnership) {
    std::vector<Link> links(40, Link(1, 2, nullptr));
    std::vector<const Link*> refs;
    // The pointers refer to elements of links, so that vector must not grow or go away while refs
    // is in use.
    for (const Link& link : links) refs.push_back(&link);
    // 20 header bytes and 40 links of 12 bytes make 500, more than one length byte can express.
    // The length byte is therefore no size here: 0xFE when there are links and 0x01 when there are
    // none.
    EXPECT_EQ(500, KelReportNetKel(uidOf(kMsaUid), refs).getStreamSize());
    const KelReportNetKel none(uidOf(kMsaUid), {});
    EXPECT_EQ(20, none.getStreamSize());
    EXPECT_EQ(0x01, none.getCmdSize());
    EXPECT_EQ(0xFE, KelReportNetKel(uidOf(kMsaUid), {refs[0]}).getCmdSize());
    // A null entry is left out and takes no space, giving 20 + 12 = 32 bytes.
    EXPECT_EQ(32, KelReportNetKel(uidOf(kMsaUid), {refs[0], nullptr}).getStreamSize());

    // A report built here refers to the caller's links and their devices.
    auto* device = new Device(uidOf(kCipUid), unicodeText("srv"));
    const Link withDevice(0x81, 1, device);
    {
        const KelReportNetKel report(uidOf(kMsaUid), {&withDevice});
        // The count is 1 for the link itself. Building the report adds nothing and destroying it
        // takes nothing away, so the caller's link must outlive the report.
        EXPECT_EQ(1, device->getUseCount());
        const Bytes wire = wireOf(report);
        // The UID starts after the 20-byte header and the link's two port bytes, and it is read
        // from the device when the report is written.
        EXPECT_EQ(kCipUid, Bytes(wire.begin() + 22, wire.begin() + 30));
    }
    EXPECT_EQ(1, device->getUseCount());

    // Behind the header come one whole link of 12 bytes and five bytes of a second. The incomplete
    // one is ignored, so a single link is read although the header claims 40 bytes.
    const Bytes received = uidHeader(0x4c, 40, kMsaUid, kKelUid) + Bytes(12, 1) + Bytes(5, 9);
    ASSERT_EQ(37u, received.size());
    EXPECT_EQ(1u, KelReportNetKel(view(received)).getLinks().size());
}

TEST_F(ReportSystemEventTest, ReportPrintsListTheirLinks) {
    ScopedPrintMask mask(8);
    // Offset 20 is the last-packet flag, where 2 reads as TRUE, and offset 21 is the link count.
    // The 120 bytes behind them are ten link slots.
    const Bytes empty = uidHeader(0x49, 142, kMsaUid, kKelUid) + Bytes{2, 0} + Bytes(120, 0);
    EXPECT_EQ(" KelReport      :  Info: IsLastPkt[TRUE] ThisPkt[0] Links->\n",
              printOf(KelReportKel(view(empty))));
    Bytes over = empty;
    // The layout has ten slots, so a count of 11 is cut to 10 and a loop over the links stays
    // inside them.
    over[21] = 11;
    EXPECT_EQ(10, KelReportKel(view(over)).getCount());

    // The two links with both ports zero are empty and leave no trace in the text; the first and
    // third are printed with nothing between them.
    const std::array<Link, 4> links = {Link(1, 0x81, nullptr), Link(0, 0, nullptr),
                                       Link(3, 0x83, nullptr), Link(0, 0, nullptr)};
    EXPECT_EQ(
        " DovReport      :  Info: ActiveCip[0x01:0x02:0x03:123456:0x10:0x07]"
        "0x01<->0x81 UNUSED C<0>0x03<->0x83 UNUSED C<0>",
        printOf(DovReportKel(uidOf(kKelUid), uidOf(kCipUid), links)));
}

TEST_F(ReportSystemEventTest, EventPrintsNameOnlyTheirOwnCodesAndNeverAPassword) {
    const UnicodeString anna = unicodeText("anna");
    ScopedPrintMask mask(8);
    // Neither 12 nor 17 is named by a user event, so Type stays empty while the user is still
    // printed.
    EXPECT_THAT(printOf(EventUserKel(uidOf(kMsaUid), 12, anna, uidOf(kDovUid), anna)),
                HasSubstr(" Info: Type[] User[anna]"));
    EXPECT_THAT(printOf(EventUserKel(uidOf(kMsaUid), 17, anna, uidOf(kDovUid), anna)),
                HasSubstr(" Info: Type[] User[anna]"));
    EXPECT_EQ(
        " EventDevice    :  Info: Type[DOV OFF] Device[0x01:0x05:0x06:000042:0x40:0x01]"
        " Name[anna]\n",
        printOf(EventDeviceKel(uidOf(kMsaUid), 22, uidOf(kDovUid), anna)));
    // All twenty bytes are zero, and the settings then print as empty brackets rather than as a
    // row of zeros.
    const std::uint8_t settings[20] = {};
    EXPECT_THAT(printOf(EventSwitchKel(uidOf(kMsaUid), 66, uidOf(kCipUid), anna, uidOf(kDovUid),
                                       anna, 225, settings)),
                EndsWith("User[anna] Result[FAIL IN PRIVATE] VcmSettings[]\n"));
    for (std::uint32_t bits = 0; bits < 16; ++bits) {
        ScopedPrintMask each(bits);
        // Both passwords end in the same word, so one search covers the old and the new.
        const std::string text = printOf(
            EventPasswordKel(uidOf(kMsaUid), 48, anna, unicodeText("oldsecret"),
                             unicodeText("newsecret"), uidOf(kDovUid), unicodeText("admin")));
        EXPECT_THAT(text, Not(HasSubstr("secret")));
        EXPECT_THAT(printOf(SystemLoginQueryKel(uidOf(kKelUid), anna, unicodeText("secret"))),
                    Not(HasSubstr("secret")));
        // Making sure the names do appear when the info bit is set shows that the password is left
        // out on purpose, not because nothing was printed.
        if (bits & DezeduPrintFilter::INFO) {
            EXPECT_THAT(text, HasSubstr("Type[PASSWORD] User[anna] Dov"));
            EXPECT_THAT(text, HasSubstr(" ChangedBy[admin]"));
        }
    }
}

TEST_F(ReportSystemEventTest, SystemFlagsReadAsOneAndReservedBytesAreZero) {
    EXPECT_EQ(
        1u, SystemResultKel(view(uidHeader(0x81, 22, kMsaUid, kKelUid) + Bytes{7, 5})).getResult());
    EXPECT_EQ(1u, SystemAutoLoginKel(view(uidHeader(0x8d, 22, kKelUid, kMsaUid) + Bytes{0, 5}))
                      .getAutoLogin());
    const Bytes response = wireOf(SystemLoginResponseKel(uidOf(kDovUid), unicodeText("a"), 2));
    // 20 header bytes, a 30-byte name and one result byte put the reserved bytes at 51. wireOf
    // fills its buffer with 0xEE first, so a byte that toStream skipped would not read as zero.
    EXPECT_EQ(Bytes(6, 0), Bytes(response.begin() + 51, response.end()));
    const Bytes query =
        wireOf(SystemLoginQueryKel(uidOf(kKelUid), unicodeText("a"), unicodeText("b")));
    // Two names of 30 bytes follow the header here, so the reserved bytes start at 80.
    EXPECT_EQ(Bytes(6, 0), Bytes(query.begin() + 80, query.end()));

    ScopedPrintMask mask(8);
    EXPECT_EQ(" SystemResult          :  Info: Purpose[AUTO LOGIN]Result[TRUE]\n",
              printOf(SystemResultKel(uidOf(kMsaUid), 13, 1)));
    // Purpose 13 is spelled AUTO_LOGIN here but AUTO LOGIN in the result message above, so the two
    // texts cannot share one expected string.
    EXPECT_EQ(" System          :  Info: Action[GET] Purpose[AUTO_LOGIN]\n",
              printOf(SystemKel(uidOf(kKelUid), 1, 13)));
    const std::uint8_t ip[4] = {192, 168, 1, 20};
    EXPECT_EQ(
        " SystemDiscovery        :  Info: Purpose[KEL RESPONSE] Ip[192.168.1.20] Port[9734]\n",
        printOf(SystemDiscoveryKel(uidOf(kMsaUid), 2, ip, 9734)));
    // With the header alone there is no line end, so for this message it belongs to the info part.
    // Length 24 stands for 27 bytes.
    ScopedPrintMask header(1);
    EXPECT_EQ(" SystemDiscovery        : Header[0x60:0x60:24:0x8B]",
              printOf(SystemDiscoveryKel(uidOf(kMsaUid), 2, ip, 9734)));
}

TEST_F(ReportSystemEventTest, SystemInfoDecodesTheBlockWithTheBasesItSets) {
    // Sub-blocks start with a size and a type, and the size leaves out those two bytes: the
    // summary says 10 and takes 12. With 10 for software, 3 * 8 for the subsystems and 34 for
    // identity, the block is exactly 80 bytes. Ports have the high byte first, so 0x26 0x06 is
    // 9734.
    const std::uint8_t block[80] = {
        10,   1,    15,   0,    16,   64,   8,    16,   3,    6,    4,   2,  // summary
        8,    3,    1,    2,    3,    4,    5,    6,    7,    8,             // software
        6,    5,    1,    0,    1,    0,    0,    9,                         // FPGA
        6,    5,    2,    1,    2,    0,    0,    1,                         // AVR
        6,    5,    3,    2,    3,    0,    1,    0,                         // CYPRESS
        32,   6,    1,    2,    3,    0x12, 0x34, 0x56, 0x20, 0xAB,          // identity: UID
        17,   2,    0x00, 0x0A, 0x35, 0x01, 0xFE, 0x1C,                      // schema, ports, MAC
        10,   0,    0,    5,    10,   0,    0,    5,    255,  255,  255, 0,  // addresses, netmask
        0x26, 0x06, 0x26, 0x09};
    ScopedPrintMask mask(8);
    // UID, schema code and MAC print in hexadecimal without leading zeros, so schema 17 reads 11
    // and 00 0A 35 01 FE 1C reads 0a351fe1c. Addresses and netmask switch back to decimal and have
    // no dots, which turns 10, 0, 0, 5 into 10005. A base set in the wrong place would change
    // these strings.
    EXPECT_EQ(
        " SystemInfo   :  Info: Name[rack] Info<<HardwareBlockSize[10]Type[INFO SUMMARY]"
        "ProductID[KEL]Options[0]UserSide[16]ComputerSide[64]FlashSize[32kb]RamSize[32kb]"
        "BoardRev[3] NumberBlocks[6]BlockSize[8]Type[SOFTWARE]AppRev[1.2.3.4]BootRev[5.6.7.8]"
        "BlockSize[6]Type[SUB SYSTEM]ID[FPGA]Position[0]Rev[1.0.0.9]"
        "BlockSize[6]Type[SUB SYSTEM]ID[AVR]Position[1]Rev[2.0.0.1]"
        "BlockSize[6]Type[SUB SYSTEM]ID[CYPRESS]Position[2]Rev[3.0.1.0]"
        "BlockSize[32]Type[IDENTITY]UID[12312345620ab]Identity Schema Code[11]"
        "Number IP Ports[2]MAC Addr[0a351fe1c]IP ConfigAddress[10005]"
        "IP ConfigAddress[10005]Netmask[2552552550]IP Port1[9734]IP Port2[9737]>>\n",
        printOf(SystemInfoKel(uidOf(kMsaUid), unicodeText("rack"), block)));
}

}  // namespace
}  // namespace dezedutest
