/*
 * Checks that messages keep their bytes when read and written back, and pins down where their
 * fields sit on the wire. Received messages are built through the table from receivedKinds() or by
 * calling a class directly on a view, sent ones through field constructors, and wireOf() turns
 * either into bytes to compare. Constructors that are given no source take it from the unit's own
 * UID, so tests that build such messages hold a ScopedIdentity for their whole body. The later
 * tests cover the list messages, where chunked and net forms follow different rules for counts,
 * slots and length bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MessageTestSupport.h"
#include "ReceivedKinds.h"
#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/Control.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DevicePing.h"
#include "dezedu/LinkReport.h"
#include "dezedu/Peripheral.h"
#include "dezedu/RouteInfoPending.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "diag/Debug.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {

using sim::unicodeText;
namespace {

// The parentheses matter: they pick the constructor taking a count and a value, while braces would
// be read as a list of elements.
Bytes filler(std::size_t n) {
    return Bytes(n, 0);
}

// Throws on an unknown type because a reference must name a real entry. A mistyped case then fails
// at once instead of being tested as some other kind.
const ReceivedKind& kindOf(std::uint32_t type) {
    for (const ReceivedKind& kind : receivedKinds()) {
        if (kind.type == type) return kind;
    }
    throw std::invalid_argument("no such kind");
}

// Wire forms whose every byte a receiver keeps, so reading and writing back
// gives the same bytes.
TEST(RoundTripTest, EveryFixedLayoutReadsAndWritesBackItsBytes) {
    const Bytes route = {1, 0x81, 3, 1, 0, 0, 0, 0};
    const Bytes password = name("secret");
    // The size passed to uidHeader() is normally that of the whole message, 20 header bytes plus
    // payload: type 0x63 holds three 30-byte texts and one byte, so 20 + 90 + 1 = 111. Types 0x69
    // and 0x6b pass 0xfe + 3 although they hold 81 and 58 bytes, since their length byte does not
    // follow the real size.
    const struct {
        std::uint32_t type;
        Bytes wire;
    } cases[] = {
        {0x50, uidHeader(0x50, 22, kCipUid, kDovUid) + Bytes{1, 2}},
        {0x52, uidHeader(0x52, 30, kDovUid, kCipUid) + route + Bytes{2, 3}},
        {0x53, uidHeader(0x53, 38, kDovUid, kKelUid) + Bytes{2, 7} + kDovUid + kCipUid},
        {0x54, uidHeader(0x54, 21, kDovUid, kKelUid) + Bytes{3}},
        {0x55, uidHeader(0x55, 21, kDovUid, kKelUid) + Bytes{0}},
        {0x56, uidHeader(0x56, 36, kCipUid, kKelUid) + kDovUid + kCipUid},
        {0x57, uidHeader(0x57, 21, kCipUid, kDovUid) + Bytes{153}},
        {0x58, uidHeader(0x58, 30, kCipUid, kDovUid) + route + Bytes{3, 1}},
        {0x5a, Bytes{0x60, 0x60, 5, 0x5a, 1, 0xff, 0xff, 0xff}},
        {0x5b, Bytes{0x60, 0x60, 5, 0x5b, 1, 2, 255, 9}},
        {0x70, Bytes{0x70, 0x70, 1, 0x70}},
        {0x71, Bytes{0x70, 0x70, 0x0a, 0x71} + kKelUid + Bytes{0x8c}},
        {0x45, uidHeader(0x45, 21, kKelUid, kMsaUid) + Bytes{145}},
        {0x46, uidHeader(0x46, 21, kKelUid, kMsaUid) + Bytes{0}},
        {0x60, uidHeader(0x60, 21, kKelUid, kMsaUid) + Bytes{4}},
        {0x61, uidHeader(0x61, 22, kMsaUid, kKelUid) + Bytes{7, 1}},
        {0x62, uidHeader(0x62, 81, kKelUid, kMsaUid) + name("anna") + password + Bytes{15}},
        {0x63, uidHeader(0x63, 111, kKelUid, kMsaUid) + name("anna") + name("bert") + password +
                   Bytes{255}},
        {0x64, uidHeader(0x64, 50, kKelUid, kMsaUid) + name("anna")},
        {0x65, uidHeader(0x65, 58, kKelUid, kMsaUid) + kCipUid + name("server 1")},
        {0x66, uidHeader(0x66, 62, kKelUid, kKelUid) + name("anna") + Bytes{1, 1} + kCipUid +
                   Bytes{3, 0}},
        {0x67, uidHeader(0x67, 60, kKelUid, kMsaUid) + name("anna") + kCipUid + Bytes{4, 0}},
        {0x69, uidHeader(0x69, 0xfe + 3, kKelUid, kMsaUid) + name("anna") + Bytes{1} + password},
        {0x6b, uidHeader(0x6b, 0xfe + 3, kKelUid, kMsaUid) + name("server 1") + kCipUid},
        {0x6c, uidHeader(0x6c, 51, kKelUid, kMsaUid) + Bytes{1} + name("anna")},
        {0xc0, uidHeader(0xc0, 22, kKelUid, kMsaUid) + Bytes{1, 8}},
        {0xc1, uidHeader(0xc1, 51, kKelUid, kMsaUid) + Bytes{0} + name("switch 7")},
        {0xc2, uidHeader(0xc2, 22, kKelUid, kMsaUid) + Bytes{0, 37}},
        {0xc3, uidHeader(0xc3, 29, kKelUid, kMsaUid) + Bytes{2} + kKelUid},
        {0xc5, uidHeader(0xc5, 22, kKelUid, kMsaUid) + Bytes{0, 200}},
        {0xc6, uidHeader(0xc6, 22, kKelUid, kMsaUid) + Bytes{0, 6}},
    };
    // The size check compares with the bytes that arrived, so it also proves that a length byte
    // which disagrees with them, as for type 0x69, does not change the stream size. The kind's
    // name goes into each failure because all cases share these expectations.
    for (const auto& c : cases) {
        const ReceivedKind& kind = kindOf(c.type);
        const auto packet = kind.build(view(c.wire));
        EXPECT_TRUE(packet->isWhole()) << kind.name;
        EXPECT_EQ(static_cast<int>(c.wire.size()), packet->getStreamSize()) << kind.name;
        EXPECT_EQ(c.wire, wireOf(*packet)) << kind.name;
    }
}

TEST(RoundTripTest, FieldConstructorsWriteTheHeaderTheUnitsUidAndThePayload) {
    // Must be in force before the messages are built: it supplies kKelUid as the source wherever a
    // constructor below takes only a destination.
    sim::ScopedIdentity identity(uidOf(kKelUid));
    // The first payload byte tells the two forms apart: 1 when a single value is given, with 0xff
    // filling the unused places, and 0 when three values follow.
    EXPECT_EQ((Bytes{0x60, 0x60, 0x05, 0x5a, 0x01, 0xff, 0xff, 0xff}), wireOf(CipStatusKel(1u)));
    EXPECT_EQ((Bytes{0x60, 0x60, 0x05, 0x5a, 0x00, 1, 2, 3}), wireOf(CipStatusKel(1u, 2u, 3u)));
    // The port given here, 131, is not part of the wire form; the message is its four fixed bytes.
    // The echo below differs, as it carries its port as the last byte.
    EXPECT_EQ((Bytes{0x70, 0x70, 0x01, 0x70}), wireOf(DevicePingKel(131)));
    const Bytes echoUid = {0x01, 0x02, 0x03, 0x12, 0x34, 0x56, 0x20, 0x00};
    const DeviceEchoKel echo(3, uidOf(echoUid));
    EXPECT_EQ((Bytes{0x70, 0x70, 0x0a, 0x71} + echoUid + Bytes{0x03}), wireOf(echo));
    EXPECT_EQ(3u, echo.getPort());

    EXPECT_EQ((uidHeader(0x50, 22, kCipUid, kKelUid) + Bytes{1, 2}),
              wireOf(RouteRequestKel(uidOf(kCipUid), 1, 2)));
    // With an explicit source the unit's own UID is not used: the same request now carries kDovUid
    // where the previous one had kKelUid.
    EXPECT_EQ((uidHeader(0x50, 22, kCipUid, kDovUid) + Bytes{1, 2}),
              wireOf(RouteRequestKel(uidOf(kCipUid), uidOf(kDovUid), 1, 2)));
    // A route takes up eight bytes whatever its length, so the two hops given are followed by six
    // zeros before the last two fields: 20 + 8 + 2 = 30 bytes.
    EXPECT_EQ((uidHeader(0x58, 30, kCipUid, kKelUid) + Bytes{2, 0x82, 0, 0, 0, 0, 0, 0, 3, 0}),
              wireOf(RouteAddKel(uidOf(kCipUid), Route(2, 0x82), 3, 0)));
    EXPECT_EQ((uidHeader(0x55, 21, kDovUid, kKelUid) + Bytes{0}),
              wireOf(RouteUnlockKel(uidOf(kDovUid))));
    EXPECT_EQ((uidHeader(0x46, 21, kMsaUid, kKelUid) + Bytes{0}),
              wireOf(StatusRequestKel(uidOf(kMsaUid))));
    EXPECT_EQ((uidHeader(0x61, 22, kMsaUid, kKelUid) + Bytes{12, 1}),
              wireOf(DatabaseResultKel(uidOf(kMsaUid), 12, 1)));
    EXPECT_EQ((uidHeader(0xc3, 29, kMsaUid, kKelUid) + Bytes{2} + kKelUid),
              wireOf(ConfigureUidKel(uidOf(kMsaUid), 2, uidOf(kKelUid))));
}

// Each message arrives with a non-zero reserved byte and must be written with zero there. Such
// messages do not round trip byte for byte, which is why the fixed-layout cases above use zero in
// these places.
TEST(RoundTripTest, ReservedBytesAreSentAsZeroAndNotRead) {
    const Bytes unlock = uidHeader(0x55, 21, kDovUid, kKelUid) + Bytes{0x5a};
    EXPECT_EQ(0, wireOf(*kindOf(0x55).build(view(unlock)))[20]);
    const Bytes status = uidHeader(0x46, 21, kKelUid, kMsaUid) + Bytes{0x77};
    EXPECT_EQ(0, wireOf(*kindOf(0x46).build(view(status)))[20]);
    // The reserved byte follows the right: 20 header bytes, 30 of name and 8 of UID put the right
    // (2) at offset 58 and the reserved 9 at offset 59.
    const Bytes rights = uidHeader(0x67, 60, kKelUid, kMsaUid) + name("a") + kCipUid + Bytes{2, 9};
    EXPECT_EQ(0, wireOf(*kindOf(0x67).build(view(rights)))[59]);
}

// The getters return exactly 1 for a byte of 5 or 2, so callers may compare with 1 as well as test
// for non-zero.
TEST(RoundTripTest, BooleanBytesReadAsOneWhenNonZero) {
    const DatabaseResultKel result(view(uidHeader(0x61, 22, kMsaUid, kKelUid) + Bytes{7, 5}));
    EXPECT_EQ(1u, result.getResult());
    // Offset 20 holds the last-packet flag and offset 21 the user count. The 183 filler bytes are
    // the three 61-byte slots that make up the full 205 bytes.
    const DatabaseUserListKel list(
        view(uidHeader(0x68, 205, kKelUid, kKelUid) + Bytes{2, 0} + filler(183)));
    EXPECT_EQ(1u, list.isLastPacket());
}

TEST(RoundTripTest, BooleanBytesAreSentAsOneOrZero) {
    // 0x100 has a zero low byte: a flag written as its low byte would turn TRUE into FALSE.
    sim::ScopedIdentity identity(uidOf(kKelUid));
    const UID dest = uidOf(kDovUid);
    using Build = std::function<Bytes(std::uint32_t)>;
    // Each offset is where the flag lands in the finished message. In the rights message it is 50,
    // after 20 header bytes and a 30-byte name; messages without UIDs have a four-byte header, so
    // theirs start at 4.
    const struct {
        const char* message;
        int offset;
        Build build;
    } flags[] = {
        {"DatabaseResult", 21,
         [&](std::uint32_t f) { return wireOf(DatabaseResultKel(dest, 12, f)); }},
        {"DatabaseUserList", 20,
         [&](std::uint32_t f) { return wireOf(DatabaseUserListKel(dest, f, {}, {}, {})); }},
        {"DatabaseServerList", 20,
         [&](std::uint32_t f) { return wireOf(DatabaseServerListKel(dest, f, {}, {})); }},
        {"DatabaseRights", 50,
         [&](std::uint32_t f) {
             return wireOf(DatabaseRightsKel(dest, UnicodeString(), f, {}, {}));
         }},
        {"KelReport", 20, [&](std::uint32_t f) { return wireOf(KelReportKel(dest, f, {})); }},
        {"SystemResult", 21, [&](std::uint32_t f) { return wireOf(SystemResultKel(dest, 7, f)); }},
        {"SystemAutoLogin", 21,
         [&](std::uint32_t f) { return wireOf(SystemAutoLoginKel(dest, 0, f)); }},
        {"ServerPowerStatus", 4,
         [](std::uint32_t f) { return wireOf(Concrete<ServerPowerStatus>(f)); }},
        {"MouseScaleControl", 4,
         [](std::uint32_t f) { return wireOf(Concrete<MouseScaleControl>(f)); }},
        {"MouseModeControl", 5,
         [](std::uint32_t f) { return wireOf(Concrete<MouseModeControl>(3, f)); }},
    };
    // The value 7 shows that a flag is not copied as it stands, and 0x100 that it is tested at
    // full width before being narrowed to a byte.
    for (const auto& flag : flags) {
        for (const auto& [value, sent] :
             {std::pair<std::uint32_t, int>{0, 0}, {1, 1}, {7, 1}, {0x100, 1}}) {
            EXPECT_EQ(sent, flag.build(value)[static_cast<std::size_t>(flag.offset)])
                << flag.message << " with flag " << value;
        }
    }
}

TEST(RoundTripTest, UserListChunksHoldThreeUsersInFixedSlots) {
    sim::ScopedIdentity identity(uidOf(kKelUid));
    const std::vector<UnicodeString> names = {unicodeText("a"), unicodeText("b"), unicodeText("c"),
                                              unicodeText("d")};
    const std::vector<std::uint32_t> priorities = {1, 15, 255, 1};
    const std::vector<UnicodeString> passwords = {unicodeText("p1"), unicodeText("p2"),
                                                  unicodeText("p3"), unicodeText("p4")};
    // Four users are offered but a chunk carries three, so "d" is dropped without an error. A
    // caller with more users has to spread them over several messages.
    const DatabaseUserListKel list(uidOf(kDovUid), 1, names, priorities, passwords);
    const Bytes wire = wireOf(list);
    ASSERT_EQ(205u, wire.size());
    EXPECT_EQ(202, wire[2]);
    EXPECT_EQ(3, wire[21]);
    // Slots start at 22, 83 and 144, each with 30 bytes of name, one of priority and 30 of
    // password. The third priority is therefore at 174 and its password runs from 175 to the end.
    EXPECT_EQ(255, wire[144 + 30]);
    EXPECT_EQ(Bytes(wire.begin() + 175, wire.end()), name("p3"));

    // Two users leave the third slot zero.
    const DatabaseUserListKel two(uidOf(kDovUid), 0, {names[0], names[1]}, {1, 1},
                                  {passwords[0], passwords[1]});
    const Bytes twoWire = wireOf(two);
    EXPECT_EQ(Bytes(61, 0), Bytes(twoWire.begin() + 144, twoWire.end()));

    // A received count above three reads the three slots.
    Bytes over = wire;
    // Clamping the count keeps the reader inside the 205 bytes: nine slots of 61 would need 549
    // bytes after the first 22.
    over[21] = 9;
    EXPECT_EQ(3, DatabaseUserListKel(view(over)).getUserCount());
}

TEST(RoundTripTest, NetListsTakeTheirCountFromTheLengthAndTheLengthByteFromTheCount) {
    sim::ScopedIdentity identity(uidOf(kKelUid));
    // The same length byte is used for all three messages read below, so the differing counts can
    // only come from the number of bytes received.
    const Bytes header = uidHeader(0x69, 23, kKelUid, kMsaUid);
    const Bytes entry = name("anna") + Bytes{15} + name("pw");
    // Reading a net list prints its user count, so capturing has to start before the first one is
    // built and end before the messages built from fields further down.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, DatabaseUserListNetKel(view(header)).getUserCount());
    EXPECT_EQ(1, DatabaseUserListNetKel(view(header + entry)).getUserCount());
    // Only whole entries count: 80 bytes follow the header and an entry takes 61, so 80 / 61 gives
    // one user and the 19 left over are ignored.
    EXPECT_EQ(1, DatabaseUserListNetKel(view(header + entry + filler(19))).getUserCount());
    EXPECT_EQ(
        "DatabaseUserListNet - Quantity of users = 0\n"
        "DatabaseUserListNet - Quantity of users = 1\n"
        "DatabaseUserListNet - Quantity of users = 1\n",
        testing::internal::GetCapturedStdout());

    const UnicodeString user = unicodeText("u");
    const DatabaseUserListNetKel none(uidOf(kMsaUid), {}, {}, {});
    EXPECT_EQ(20, none.getStreamSize());
    // When sending, the length byte depends on the number of users and not on the size: 0x01 for
    // none, 0xFE for one and 0x00 for three. One user makes 81 bytes, where size minus 3 would
    // have been 78.
    EXPECT_EQ(0x01, none.getCmdSize());
    const DatabaseUserListNetKel one(uidOf(kMsaUid), {user}, {1}, {user});
    EXPECT_EQ(81, one.getStreamSize());
    EXPECT_EQ(0xFE, one.getCmdSize());
    const DatabaseUserListNetKel three(uidOf(kMsaUid), {user, user, user}, {1, 1, 1},
                                       {user, user, user});
    EXPECT_EQ(0x00, three.getCmdSize());

    const Bytes rightsHeader = uidHeader(0x67, 23, kKelUid, kMsaUid) + name("anna");
    // Rights entries take ten bytes and start at offset 50, so 75 bytes give 25 / 10 = 2 entries
    // with five bytes over.
    const Bytes two = rightsHeader + kCipUid + Bytes{1, 0} + kDovUid + Bytes{2, 0} + filler(5);
    ASSERT_EQ(75u, two.size());
    EXPECT_EQ(2u, DatabaseRightsNetKel(view(two)).getRights().size());

    const Bytes serverEntry = name("srv") + kCipUid;
    const Bytes servers = uidHeader(0x6b, 23, kKelUid, kMsaUid) + serverEntry + serverEntry;
    // The filler is one byte short of a 38-byte entry, the largest remainder possible: 113 / 38 is
    // still 2.
    EXPECT_EQ(2, DatabaseServerListNetKel(view(servers + filler(37))).getServerCount());
}

TEST(RoundTripTest, RightsChunksKeepTheFirstRightOfAServerAndClampTheirCount) {
    sim::ScopedIdentity identity(uidOf(kKelUid));
    std::vector<UID> servers;
    std::vector<std::uint32_t> rights;
    // The loop index goes into the fourth UID byte to keep all 22 servers distinct. Equal UIDs
    // would be merged into one entry and hide the clamp being tested.
    for (std::uint8_t i = 0; i < 22; ++i) {
        servers.push_back(UID(1, 2, 3, i, 0, 0, UID::CIP, 0));
        rights.push_back(i % 5);
    }
    const UnicodeString user = unicodeText("anna");
    // An empty list still sends the fixed part, 20 + 30 + 2 = 52 bytes, and the length byte is
    // three less than the total. Sixteen entries of ten bytes bring it to 212.
    const DatabaseRightsKel none(uidOf(kDovUid), user, 1, {}, {});
    EXPECT_EQ(52, none.getStreamSize());
    EXPECT_EQ(49, none.getCmdSize());
    const DatabaseRightsKel sixteen(
        uidOf(kDovUid), user, 0, std::vector<UID>(servers.begin(), servers.begin() + 16), rights);
    EXPECT_EQ(212, sixteen.getStreamSize());
    EXPECT_EQ(209, sixteen.getCmdSize());
    // Of 22 servers 20 are kept. They make 252 bytes with length byte 249; one more entry would
    // give 259, which no longer fits in a byte.
    EXPECT_EQ(20, DatabaseRightsKel(uidOf(kDovUid), user, 0, servers, rights).getCount());

    // The count is taken after merging, so a server given twice counts once and keeps its first
    // right, 3. A plain map assignment would leave the later one, 1.
    const DatabaseRightsKel twice(uidOf(kDovUid), user, 1, {servers[0], servers[0]}, {3, 1});
    ASSERT_EQ(1, twice.getCount());
    EXPECT_EQ(3u, twice.getRights().at(servers[0]));

    // The count byte says 2 and both entries are for the same server. Reading follows the same
    // rule as building: the first right, 2, stays.
    Bytes wire = uidHeader(0x66, 72, kKelUid, kKelUid) + name("anna") + Bytes{0, 2} + kCipUid +
                 Bytes{2, 0} + kCipUid + Bytes{4, 0};
    const DatabaseRightsKel received(view(wire));
    ASSERT_EQ(1u, received.getRights().size());
    EXPECT_EQ(2u, received.getRights().begin()->second);

    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    // Offset 51 is the count byte. The claim of 200 is cut to the two entries that fit in the 72
    // bytes and reported, and merging the duplicate then leaves one.
    wire[51] = 200;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, DatabaseRightsKel(view(wire)).getCount());
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("claims 200 entries but holds 2"));
}

// Unlike the rights message, this one does not shrink with its contents: 22 + 5 * 38 = 212 bytes
// for two servers as for five.
TEST(RoundTripTest, ServerListChunksAreAlwaysFullSizeAndHoldFiveServers) {
    sim::ScopedIdentity identity(uidOf(kKelUid));
    const UnicodeString srv = unicodeText("srv");
    const DatabaseServerListKel two(uidOf(kDovUid), 1, {srv, srv},
                                    {uidOf(kCipUid), uidOf(kCipUid)});
    const Bytes wire = wireOf(two);
    ASSERT_EQ(212u, wire.size());
    EXPECT_EQ(209, wire[2]);
    EXPECT_EQ(2, wire[21]);
    // The two servers fill offsets 22 to 97, leaving the three unused slots, 114 bytes, as zeros.
    EXPECT_EQ(Bytes(38 * 3, 0), Bytes(wire.begin() + 22 + 76, wire.end()));

    Bytes over = wire;
    over[21] = 9;
    EXPECT_EQ(5, DatabaseServerListKel(view(over)).getServerCount());
    const std::vector<UnicodeString> six(6, srv);
    // The limit of five holds when building as well as when reading, and the sixth server is
    // dropped.
    EXPECT_EQ(5, DatabaseServerListKel(uidOf(kDovUid), 1, six, std::vector<UID>(6, uidOf(kCipUid)))
                     .getCount());
}

}  // namespace
}  // namespace dezedutest
