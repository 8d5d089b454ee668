/*
 * Builds messages from field values and compares their wire bytes with byte strings put together
 * by hand. The fixture supplies the UIDs, names and unit identity that the messages are built
 * from; each test fills a table of cases, one per message, and expectEachLaidOut() compares them.
 * Sizes in the expected headers can be checked by adding up the parts: 20 bytes of header, 8 for a
 * UID, 30 for a name.
 */
#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/Control.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/Event.h"
#include "dezedu/LinkReport.h"
#include "dezedu/RouteInfoPending.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/SystemUser.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {
namespace {

using sim::unicodeText;

// Gives neighbouring bytes different values, so that a shifted or swapped byte in a block shows
// up. The values wrap after 255, which leaves up to 256 bytes distinct; counting(20, 100) gives
// 100 to 119.
Bytes counting(std::size_t n, std::uint8_t first) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// Each layout is one description that both reads and writes, so a round trip
// cannot tell two of its fields apart: here every message is built from its
// fields, each field a value of its own, and compared with the bytes that its
// layout lays down, field by field at its offset.
class LayoutTest : public ::testing::Test {
protected:
    // The name is only for the failure text; written comes from the message under test, expected
    // from the bytes spelled out in the table.
    struct Case {
        const char* message;
        Bytes written;
        Bytes expected;
    };

    // EXPECT rather than ASSERT, so one wrong layout does not hide those after it in the table.
    static void expectEachLaidOut(const std::vector<Case>& cases) {
        for (const Case& c : cases) EXPECT_EQ(c.expected, c.written) << c.message;
    }
    // The header of a message from the management software to the unit.
    static Bytes toHeader(std::uint32_t type, int size) {
        // For an ordinary message the size is that of the whole message, header included: a single
        // byte after the 20 of the header makes 21.
        return uidHeader(type, size, kMsaUid, kKelUid);
    }

    // The message constructors are not handed the unit's own UID, yet the expected headers carry
    // kKelUid. This identity supplies it and has to be in place before a message is built.
    sim::ScopedIdentity identity{uidOf(kKelUid)};
    // Each of these is the object form of a byte constant used on the expected side, so the two
    // sides have to be changed together.
    const UID msa = uidOf(kMsaUid);
    const UID cip = uidOf(kCipUid);
    const UID dov = uidOf(kDovUid);
    const UnicodeString one = unicodeText("one");
    const UnicodeString two = unicodeText("two");
    const UnicodeString three = unicodeText("three");
    const UnicodeString four = unicodeText("four");
};

TEST_F(LayoutTest, EachFieldLandsAtItsOffsetInTheRouteAndPodMessages) {
    // The first UID argument comes first in the header and the unit's own second, except in
    // RouteInfo, which is given both. CipReply has the short header without UIDs, and its length
    // byte is 8 - 3 = 5. A Route takes 8 bytes with zeros after its last hop, so RouteInfo is 20 +
    // 8 + 2 = 30.
    expectEachLaidOut({
        {"CipReply", wireOf(CipReplyKel(1, 2, 3, 4)), Bytes{0x60, 0x60, 5, 0x5b, 1, 2, 3, 4}},
        {"RouteInfo", wireOf(RouteInfoKel(dov, cip, Route(2, 0x82, 5, 1), 3, 1)),
         uidHeader(0x52, 30, kDovUid, kCipUid) + Bytes{2, 0x82, 5, 1, 0, 0, 0, 0, 3, 1}},
        {"RouteInfoPending", wireOf(RouteInfoPendingKel(dov, 9)),
         uidHeader(0x54, 21, kDovUid, kKelUid) + Bytes{9}},
        {"RouteRefuse", wireOf(RouteRefuseKel(dov, 2, 7, dov, cip)),
         uidHeader(0x53, 38, kDovUid, kKelUid) + Bytes{2, 7} + kDovUid + kCipUid},
        {"RouteRemove", wireOf(RouteRemoveKel(cip, dov, cip)),
         uidHeader(0x56, 36, kCipUid, kKelUid) + kDovUid + kCipUid},
        {"RoutePod", wireOf(RoutePodKel(cip, 153)),
         uidHeader(0x57, 21, kCipUid, kKelUid) + Bytes{153}},
    });
}

TEST_F(LayoutTest, EachFieldLandsAtItsOffsetInTheControlReportAndUpgradeMessages) {
    // Wire form of a Link: port, state, eight bytes of device UID, remote port, user count. The
    // UID bytes are zero because a Link read from bytes has no device and would write zeros there
    // anyway.
    const Bytes linkA = {0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3};
    const Bytes linkB = {0x05, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x82, 1};
    // DovReport writes its four links in place, an empty one as 12 zeros: 20 + 8 + 4 * 12 = 76.
    // KelReport puts the number of links after its first field and fills up to ten places: 20 + 2
    // + 24 + 96 = 142, where 96 is the eight places left over.
    expectEachLaidOut({
        {"Control", wireOf(ControlKel(msa, 145)), toHeader(0x45, 21) + Bytes{145}},
        {"DovReport",
         wireOf(DovReportKel(msa, cip, {Link(linkA.data()), Link(), Link(linkB.data()), Link()})),
         toHeader(0x48, 76) + kCipUid + linkA + Bytes(12, 0) + linkB + Bytes(12, 0)},
        {"KelReport", wireOf(KelReportKel(msa, 1, {Link(linkA.data()), Link(linkB.data())})),
         toHeader(0x49, 142) + Bytes{1, 2} + linkA + linkB + Bytes(96, 0)},
        {"SoftwareUpgrade", wireOf(SoftwareUpgradeKel(msa, 22, dov)),
         toHeader(0x4d, 29) + Bytes{22} + kDovUid},
    });
}

TEST_F(LayoutTest, EachFieldLandsAtItsOffsetInTheDatabaseMessages) {
    // DatabaseRights is given dov before cip but writes cip first, and each right stays with its
    // UID: cip with 2, dov with 4. An entry there is 10 bytes, the last one zero, so the size is
    // 20 + 30 + 2 + 2 * 10 = 72. The user list takes parallel lists and writes them interleaved,
    // entry by entry: one, 15, two, then three, 255, four.
    expectEachLaidOut({
        {"DatabaseNewUser", wireOf(DatabaseNewUserKel(msa, one, two, 15)),
         toHeader(0x62, 81) + name("one") + name("two") + Bytes{15}},
        {"DatabaseUpdateUser", wireOf(DatabaseUpdateUserKel(msa, one, two, three, 15)),
         toHeader(0x63, 111) + name("one") + name("two") + name("three") + Bytes{15}},
        {"DatabaseDeleteUser", wireOf(DatabaseDeleteUserKel(msa, one)),
         toHeader(0x64, 50) + name("one")},
        {"DatabaseUpdateName", wireOf(DatabaseUpdateNameKel(msa, cip, one)),
         toHeader(0x65, 58) + kCipUid + name("one")},
        {"DatabaseRights", wireOf(DatabaseRightsKel(msa, one, 1, {dov, cip}, {4, 2})),
         toHeader(0x66, 72) + name("one") + Bytes{1, 2} + kCipUid + Bytes{2, 0} + kDovUid +
             Bytes{4, 0}},
        // The length byte of a Net list follows its number of entries.
        {"DatabaseRightsNet", wireOf(DatabaseRightsNetKel(msa, one, {cip, dov}, {2, 4})),
         toHeader(0x67, 2) + name("one") + kCipUid + Bytes{2, 0} + kDovUid + Bytes{4, 0}},
        {"DatabaseUserListNet",
         wireOf(DatabaseUserListNetKel(msa, {one, three}, {15, 255}, {two, four})),
         toHeader(0x69, 2) + name("one") + Bytes{15} + name("two") + name("three") + Bytes{255} +
             name("four")},
        {"DatabaseServerListNet", wireOf(DatabaseServerListNetKel(msa, {one, two}, {cip, dov})),
         toHeader(0x6b, 2) + name("one") + kCipUid + name("two") + kDovUid},
        {"DatabaseUserData", wireOf(DatabaseUserDataKel(msa, 3, one)),
         toHeader(0x6c, 51) + Bytes{3} + name("one")},
    });
}

TEST_F(LayoutTest, EachFieldLandsAtItsOffsetInTheEventMessages) {
    const Bytes settings = counting(20, 100);
    // The event code follows the header in all five, but the order after it differs: EventUser and
    // EventPassword go on with a name, the others with a UID. EventSwitch is the longest sum of
    // different parts: 20 + 1 + 8 + 30 + 8 + 30 + 1 + 20 = 118.
    expectEachLaidOut({
        {"EventUser", wireOf(EventUserKel(msa, 4, one, dov, two)),
         toHeader(0x90, 89) + Bytes{4} + name("one") + kDovUid + name("two")},
        {"EventDevice", wireOf(EventDeviceKel(msa, 17, cip, one)),
         toHeader(0x91, 59) + Bytes{17} + kCipUid + name("one")},
        {"EventName", wireOf(EventNameKel(msa, 35, cip, one, two, dov, three)),
         toHeader(0x92, 127) + Bytes{35} + kCipUid + name("one") + name("two") + kDovUid +
             name("three")},
        {"EventPassword", wireOf(EventPasswordKel(msa, 48, one, two, three, dov, four)),
         toHeader(0x93, 149) + Bytes{48} + name("one") + name("two") + name("three") + kDovUid +
             name("four")},
        {"EventSwitch", wireOf(EventSwitchKel(msa, 65, cip, one, dov, two, 224, settings.data())),
         toHeader(0x95, 118) + Bytes{65} + kCipUid + name("one") + kDovUid + name("two") +
             Bytes{224} + settings},
    });
}

TEST_F(LayoutTest, EachFieldLandsAtItsOffsetInTheSystemMessages) {
    const Bytes address = {192, 168, 1, 20};
    // 80 bytes from 7 to 86, all different, so a block copied from the wrong offset would not
    // match.
    const Bytes block = counting(80, 7);
    // System and SystemResult take the same two values in opposite order, and each writes them in
    // the order of its arguments. Both login messages end in six zero bytes that no argument sets,
    // which count in the size: 20 + 60 + 6 = 86 for the query. The port of SystemDiscovery goes
    // high byte first, 0x2606 as 0x26, 0x06.
    expectEachLaidOut({
        {"System", wireOf(SystemKel(msa, 1, 12)), toHeader(0x80, 22) + Bytes{1, 12}},
        {"SystemResult", wireOf(SystemResultKel(msa, 12, 1)), toHeader(0x81, 22) + Bytes{12, 1}},
        {"SystemLoginQuery", wireOf(SystemLoginQueryKel(msa, one, two)),
         toHeader(0x82, 86) + name("one") + name("two") + Bytes(6, 0)},
        {"SystemLoginResponse", wireOf(SystemLoginResponseKel(msa, one, 4)),
         toHeader(0x83, 57) + name("one") + Bytes{4} + Bytes(6, 0)},
        {"SystemUserStatus", wireOf(SystemUserStatusKel(msa, cip, 3, 200, one)),
         toHeader(0x88, 60) + kCipUid + Bytes{3, 200} + name("one")},
        {"SystemDismissUser", wireOf(SystemDismissUserKel(msa, one, two)),
         toHeader(0x89, 80) + name("one") + name("two")},
        {"SystemDismissServer", wireOf(SystemDismissServerKel(msa, cip, one)),
         toHeader(0x8a, 58) + kCipUid + name("one")},
        {"SystemDiscovery", wireOf(SystemDiscoveryKel(msa, 2, address.data(), 0x2606)),
         toHeader(0x8b, 27) + Bytes{2} + address + Bytes{0x26, 0x06}},
        {"SystemInfo", wireOf(SystemInfoKel(msa, one, block.data())),
         toHeader(0x8c, 130) + name("one") + block},
        {"SystemAutoLogin", wireOf(SystemAutoLoginKel(msa, 2, 1)),
         toHeader(0x8d, 22) + Bytes{2, 1}},
    });
}

TEST_F(LayoutTest, EachFieldLandsAtItsOffsetInTheConfigureMessages) {
    // Four of these differ only in their type code and their two values, so the code in the header
    // is what tells them apart.
    expectEachLaidOut({
        {"Configure", wireOf(ConfigureKel(msa, 2, 8)), toHeader(0xc0, 22) + Bytes{2, 8}},
        {"ConfigureName", wireOf(ConfigureNameKel(msa, 2, one)),
         toHeader(0xc1, 51) + Bytes{2} + name("one")},
        {"ConfigureSun", wireOf(ConfigureSunKel(msa, 2, 37)), toHeader(0xc2, 22) + Bytes{2, 37}},
        {"ConfigureActiveTime", wireOf(ConfigureActiveTimeKel(msa, 2, 90)),
         toHeader(0xc5, 22) + Bytes{2, 90}},
        {"ConfigureDebug", wireOf(ConfigureDebugKel(msa, 1, 6)), toHeader(0xc6, 22) + Bytes{1, 6}},
    });
}

}  // namespace
}  // namespace dezedutest
