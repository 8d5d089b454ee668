/*
 * Drives the process-wide DynamicDB through its public calls and checks return values, table
 * contents and the diagnostic lines it prints. Links are built on the heap, handed over with
 * addLink or an addConnected call, and belong to the database only once that call has returned 1;
 * after a refusal the test deletes them. Device use counts show whether references are given back.
 * Because the database and the Debug switches outlive a test, the fixture resets both around it.
 * Printed text is captured with one Debug switch on, so output from other switches cannot disturb
 * the comparisons.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/DynamicDB.h"
#include "diag/Debug.h"
#include "sim/fixtures/core/CoreTearDown.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr auto uid = &sim::testUid;

const UID cipA = uid(UID::CIP, 1);
const UID cipB = uid(UID::CIP, 2);
const UID dovA = uid(UID::DOV, 1);
const UID dovB = uid(UID::DOV, 2);
const UID kelA = uid(UID::KEL, 1);
const UID kelB = uid(UID::KEL, 2);

// The database of a unit with 4 DOV-side and 4 CIP-side ports, emptied after
// each test.
class DynamicDBTest : public ::testing::Test {
protected:
    // Setting the port map again here keeps the PortMap(3, 8) of the port class test from reaching
    // a later one. With PortMap(4, 4) the DOV-side ports are 1 to 4 and the CIP-side ports 129 to
    // 132, the numbers used throughout.
    void SetUp() override {
        Debug::instance().clearSwitches();
        db_.setPortMap(PortMap(4, 4));
    }
    void TearDown() override {
        Debug::instance().clearSwitches();
        coretest::emptyLiveDatabase();
    }

    // A Link on a port to a new Device of that UID.
    static Link* newLink(int port, const UID& id, const char* name = "Unnamed Device") {
        // The new Device has a use count of 1, held by this Link. The caller owns the Link until
        // the database accepts it, so a refused one has to be deleted by the test.
        return new Link(port, 1, new Device(id, sim::unicodeText(name)));
    }
    // What an operation writes with DYNAMIC_DATABASE on.
    template <class Operation>
    static std::string trace(Operation operation) {
        // The switch is on only while the operation runs, and clearSwitches afterwards also drops
        // switches the caller had set. GoogleTest allows one stdout capture at a time, so the
        // operation must not capture or call trace itself.
        Debug::instance().addSwitch(Debug::DYNAMIC_DATABASE);
        CaptureStdout();
        operation();
        std::string out = GetCapturedStdout();
        Debug::instance().clearSwitches();
        return out;
    }

    // A reference to the singleton, not a fresh object: whatever a test leaves in it stays until
    // TearDown.
    DynamicDB& db_ = DynamicDB::instance();
};

TEST_F(DynamicDBTest, LinksOwnTheirDeviceReferencesAndGiveThemBackWhenRemoved) {
    Link* first = newLink(129, kelA);
    Device* kel = first->getDevice();
    // Shares the Device of the first Link instead of making one, which brings its use count to 2.
    Link* second = new Link(130, 2, kel);
    ASSERT_EQ(1, db_.addLink(129, first));
    ASSERT_EQ(1, db_.addLink(130, second));
    EXPECT_EQ(2, kel->getUseCount());

    // A second Link on an occupied port is refused and stays the caller's.
    Link* third = new Link(129, 3, kel);
    EXPECT_EQ(0, db_.addLink(129, third));
    EXPECT_EQ(first, db_.getLink(129));
    delete third;
    EXPECT_EQ(2, kel->getUseCount());

    EXPECT_EQ(129, db_.getPortOfDevice(kelA));
    // Removing a Link gives back its one reference, 2 to 1, and the lookup by UID moves on from
    // port 129 to 130, where the same Device is still linked. A second removal finds nothing and
    // returns 0.
    EXPECT_EQ(1, db_.removeLink(129));
    EXPECT_EQ(1, kel->getUseCount());
    EXPECT_EQ(130, db_.getPortOfDevice(kelA));
    EXPECT_EQ(0, db_.removeLink(129));

    Debug::instance().addSwitch(Debug::DISCOVERY);
    CaptureStdout();
    // This takes the last reference to the Device, so kel must not be read from here on.
    EXPECT_EQ(1, db_.removeLink(130));
    EXPECT_THAT(GetCapturedStdout(), HasSubstr("Removing Device "));
    EXPECT_EQ(0, db_.getPortOfDevice(kelA));
    EXPECT_EQ(nullptr, db_.getLink(130));
}

TEST_F(DynamicDBTest, LinkQueriesAndTheirLines) {
    Link* cip = newLink(129, cipA);
    // The Link's CIP is cipB while its Device is cipA, so the checks below can tell a lookup by
    // the CIP using the link from one by the unit at its far end.
    cip->setCipUid(cipB);
    cip->setBios();
    ASSERT_EQ(1, db_.addLink(129, cip));
    ASSERT_EQ(1, db_.addLink(1, new Link(1, 0, nullptr)));  // a cable whose unit has not answered
    ASSERT_EQ(1, db_.addLink(2, newLink(2, uid(UID::ERM, 1))));

    std::vector<Link*> all;
    // Of the three links only the one to the CIP is returned. The link without a Device is
    // reported as invalid with an all-zero UID, and the one to the ERM is left out too.
    const std::string lines = trace([&] { all = db_.getAllLinks(); });
    EXPECT_EQ(std::vector<Link*>{cip}, all);
    EXPECT_THAT(
        lines,
        HasSubstr("DynamicDB::getAllLinks() - Invalid device [0x00:0x00:0x00:000000:0x00:0x00] "
                  "on port 0x1\n"));
    EXPECT_THAT(lines, HasSubstr("Current Links are : \n0x01<->0x00 UNUSED C<0>\n"));

    EXPECT_EQ(129, db_.getBiosPortOfCip(cipB));
    EXPECT_EQ(0, db_.getBiosPortOfCip(cipA));
    EXPECT_EQ((std::pair<int, UID>(1, cipB)), db_.getCipUidFromLink(129));
    EXPECT_EQ((std::pair<int, UID>(1, cipA)), db_.getRemoteUidFromLink(129));
    // The link counts as in use after setCipUid and setBios, without a call to addUser. One
    // decrement makes it unused and also clears its CIP, so the UID read last is the default one.
    EXPECT_EQ(0, db_.linkUnused(129));
    EXPECT_EQ(1, db_.decrementLinkCount(129));
    EXPECT_EQ(1, db_.linkUnused(129));
    EXPECT_EQ(UID(), db_.getCipUidFromLink(129).second);

    struct Case {
        std::function<bool()> failed;
        const char* line;
    };
    // Port 3 has no link, and 0x85 is 133, beyond the last CIP-side port 132. The addLink row can
    // pass a null Link because port 1 was filled above and the occupied port is what gets
    // reported.
    const Case failures[] = {
        {[&] { return db_.getLink(0x85) == nullptr; },
         "DynamicDB::getLink - no link for port 0x85"},
        {[&] { return db_.removeLink(0x85) == 0; },
         "DynamicDB::removeLink - no link was available to remove for Port 0x85"},
        {[&] { return db_.decrementLinkCount(3) == 0; },
         "DynamicDB::decrementLinkCount - invalid link object"},
        {[&] { return db_.linkUnused(3) == 0; }, "DynamicDB::linkUnused - invalid link object"},
        {[&] { return db_.getCipUidFromLink(0).first == 0; },
         "DynamicDB::getCipUidFromLink - no switch exists "},
        {[&] { return db_.getCipUidFromLink(3).first == 0; },
         "DynamicDB::getCipUidFromLink - invalid link object"},
        {[&] { return db_.getRemoteUidFromLink(3).first == 0; },
         "DynamicDB::getRemoteUidFromLink - invalid link object"},
        {[&] { return db_.addLink(1, nullptr) == 0; },
         "DynamicDB::addLink - Link already exists for port 0x1"},
    };
    for (const Case& c : failures) {
        bool failed = false;
        EXPECT_THAT(trace([&] { failed = c.failed(); }), HasSubstr(std::string(c.line) + "\n"));
        EXPECT_TRUE(failed) << c.line;
    }
    // The same failing lookup is silent here because trace has cleared the switches again.
    CaptureStdout();
    db_.getLink(0x85);
    EXPECT_EQ("", GetCapturedStdout()) << "nothing without the switch";
}

TEST_F(DynamicDBTest, ConnectedUnitsTakeTheirLinkOnlyWhenTheyReportSuccess) {
    struct Case {
        std::function<int(DynamicDB&, int, Link*)> add;
        std::function<int(DynamicDB&, const UID&)> is;
        std::function<int(DynamicDB&, Link*)> remove;
        UID unit;
    };
    const Case kinds[] = {
        {[](DynamicDB& db, int port, Link* link) { return db.addConnectedCip(port, link); },
         [](DynamicDB& db, const UID& u) { return db.isConnectedCip(u); },
         [](DynamicDB& db, Link* link) { return db.removeConnectedCip(link); }, cipA},
        {[](DynamicDB& db, int port, Link* link) { return db.addConnectedDov(port, link); },
         [](DynamicDB& db, const UID& u) { return db.isConnectedDov(u); },
         [](DynamicDB& db, Link* link) { return db.removeConnectedDov(link); }, dovA},
        {[](DynamicDB& db, int port, Link* link) { return db.addConnectedKel(port, link); },
         [](DynamicDB& db, const UID& u) { return db.isConnectedKel(u); },
         [](DynamicDB& db, Link* link) { return db.removeConnectedKel(link); }, kelA},
    };
    // A link without a Device occupies port 3, so that the attempts below are refused because of
    // the port and not because of the UID.
    ASSERT_EQ(1, db_.addLink(3, new Link(3, 0, nullptr)));
    for (const Case& c : kinds) {
        // Refused by addLink: the entry is taken out again and the Link stays the caller's.
        Link* refused = newLink(3, c.unit);
        Device* device = refused->getDevice();
        EXPECT_EQ(0, c.add(db_, 3, refused)) << c.unit;
        EXPECT_EQ(0, c.is(db_, c.unit)) << c.unit;
        EXPECT_EQ(1, device->getUseCount());
        delete refused;

        // The same UID is now accepted on port 2, which also shows that the refused attempt left
        // no entry behind to count as a duplicate.
        Link* link = newLink(2, c.unit);
        EXPECT_EQ(1, c.add(db_, 2, link)) << c.unit;
        EXPECT_EQ(1, c.is(db_, c.unit));
        EXPECT_EQ(link, db_.getLink(2));
        // The entry goes first, while the Link is still valid. Taking it out leaves the Link on
        // its port, so removeLink must follow to free port 2 for the next kind.
        EXPECT_EQ(1, c.remove(db_, link));
        EXPECT_EQ(0, c.is(db_, c.unit));
        EXPECT_EQ(1, db_.removeLink(2));
    }
}

TEST_F(DynamicDBTest, ConnectedUnitsRefuseDuplicatesAndNonKels) {
    Link* cip = newLink(130, cipA, "Server");
    ASSERT_EQ(1, db_.addConnectedCip(130, cip));
    Link* again = newLink(131, cipA);
    // Port 131 is free, so it is the UID already connected on 130 that causes the refusal, and the
    // port stays empty.
    EXPECT_THAT(trace([&] { EXPECT_EQ(0, db_.addConnectedCip(131, again)); }),
                HasSubstr("DynamicDB::addConnectedCip - a cip already exists with UID: "));
    EXPECT_EQ(nullptr, db_.getLink(131));
    delete again;

    Link* dov = newLink(1, dovA);
    ASSERT_EQ(1, db_.addConnectedDov(1, dov));
    Link* dovAgain = newLink(2, dovA);
    EXPECT_EQ(0, db_.addConnectedDov(2, dovAgain));
    delete dovAgain;

    Link* notKel = newLink(4, dovB);
    // This message depends on CRITICAL_ERRORS, not on DYNAMIC_DATABASE, so trace cannot be used to
    // catch it.
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    CaptureStdout();
    EXPECT_EQ(0, db_.addConnectedKel(4, notKel));
    EXPECT_THAT(
        GetCapturedStdout(),
        HasSubstr(
            "DynamicDB::addConnectedKel - trying to add a Non-Kel to the connected Kel list: "));
    EXPECT_EQ(nullptr, db_.getLink(4));
    delete notKel;

    EXPECT_EQ(cip, db_.getConnectedCip(cipA));
    EXPECT_EQ(dov, db_.getConnectedDov(dovA));
    EXPECT_EQ(nullptr, db_.getConnectedCip(cipB));
    EXPECT_EQ(std::vector<int>{130}, db_.getCipPorts());
    EXPECT_EQ(std::vector<int>{1}, db_.getDovPorts());
    EXPECT_EQ(sim::unicodeText("Server"), db_.getLocalCipName(cipA).second);
    // An unknown CIP yields status 0 together with the text "Nothing", not an empty name.
    EXPECT_EQ((std::pair<int, UnicodeString>(0, sim::unicodeText("Nothing"))),
              db_.getLocalCipName(cipB));

    // The Link is valid but belongs to the CIP, so it is not found among the DOVs and nothing is
    // removed.
    EXPECT_EQ(0, db_.removeConnectedDov(cip));
    EXPECT_EQ(1, db_.removeConnectedDov(dov));
    EXPECT_EQ(0, db_.isConnectedDov(dovA));
    EXPECT_EQ(dov, db_.getLink(1)) << "the Link stays in links";
}

TEST_F(DynamicDBTest, KelsByCableUpstreamAndDownstream) {
    // kelA on DOV-side port 1 (upstream) and CIP-side 131; kelB on 129, 130, 132.
    Link* a1 = newLink(1, kelA);
    ASSERT_EQ(1, db_.addConnectedKel(1, a1));
    // Taking the Device from the database makes both links of kelA share one. The use counts then
    // add up to 2 for kelA and 3 for kelB, the 5 checked below.
    Link* a131 = new Link(131, 1, db_.getKelDevice(kelA));
    ASSERT_EQ(1, db_.addConnectedKel(131, a131));
    Link* b129 = newLink(129, kelB);  // unused
    Link* b130 = new Link(130, 1, b129->getDevice());
    Link* b132 = new Link(132, 1, b129->getDevice());
    ASSERT_EQ(1, db_.addConnectedKel(129, b129));
    ASSERT_EQ(1, db_.addConnectedKel(130, b130));
    ASSERT_EQ(1, db_.addConnectedKel(132, b132));
    b130->addUser();
    a131->addUser();

    EXPECT_EQ(2, db_.countKelConnections(kelA));
    EXPECT_EQ(3, db_.countKelConnections(kelB));
    EXPECT_EQ(a1->getDevice(), db_.getKelDevice(kelA));
    EXPECT_EQ(5, b129->getDevice()->getUseCount() + a1->getDevice()->getUseCount());
    // One port is listed per Kel, its first: 1 for kelA and 129 for kelB, although there are five
    // links.
    EXPECT_EQ((std::vector<int>{1, 129}), db_.getKelPorts());
    EXPECT_EQ(std::vector<Link*>{a1}, db_.getUpstreamKelLinks());
    // Table order a131 (used), b129, b130 (used), b132: links in use first, the last met first.
    EXPECT_EQ((std::deque<Link*>{b130, a131, b129, b132}), db_.getDownstreamKelLinks());

    // Downstream are 131, 129, 130 and 132, hence 4. The upstream count of 1 covers port 1 but not
    // the link being added on DOV-side port 3.
    const std::string lines = trace([&] {
        Link* b3 = new Link(3, 1, b129->getDevice());
        EXPECT_EQ(1, db_.addConnectedKel(3, b3));
    });
    EXPECT_THAT(lines, HasSubstr(" Number of Downstream Kel's is 4\n"));
    EXPECT_THAT(lines, HasSubstr(" Number of Upstream Kel's is 1\n"));

    // kelB had four links by now, 129, 130, 132 and 3, so three remain. The Link itself stays on
    // its port, which is why b130 can be passed a second time.
    EXPECT_EQ(1, db_.removeConnectedKel(b130));
    EXPECT_EQ(3, db_.countKelConnections(kelB));
    EXPECT_EQ(0, db_.removeConnectedKel(b130));
}

TEST_F(DynamicDBTest, DownstreamLinksInUseComeFirstLastMetFirst) {
    Link* a = newLink(129, kelA);
    Device* kel = a->getDevice();
    Link* b = new Link(130, 1, kel);
    Link* c = new Link(131, 1, kel);
    Link* d = new Link(132, 1, kel);
    for (Link* l : {a, b, c, d}) ASSERT_EQ(1, db_.addConnectedKel(l->getPort(), l));
    b->addUser();
    c->addUser();
    // Links in use go to the front and the others to the back as the table is walked: a, then b a,
    // then c b a, then c b a d.
    EXPECT_EQ((std::deque<Link*>{c, b, a, d}), db_.getDownstreamKelLinks());
}

TEST_F(DynamicDBTest, RemoteCipsAreNamedOnceAndCountedPerReport) {
    ASSERT_EQ(1, db_.addConnectedKel(129, newLink(129, kelA)));
    ASSERT_EQ(1, db_.addConnectedKel(130, newLink(130, kelB)));
    ASSERT_EQ(1, db_.addLink(2, new Link(2, 0, nullptr)));

    EXPECT_EQ(1, db_.remoteCipConnected(129, cipA, sim::unicodeText("first")));
    // A repeated report succeeds and adds a second entry, but the name from the first report is
    // kept.
    EXPECT_EQ(1, db_.remoteCipConnected(129, cipA, sim::unicodeText("second")));
    // Port 3 has no link and the link on port 2 has no Device, so there is no Kel to record the
    // CIP under and cipB stays unknown.
    EXPECT_EQ(0, db_.remoteCipConnected(3, cipB, sim::unicodeText("x")));
    EXPECT_EQ(0, db_.remoteCipConnected(2, cipB, sim::unicodeText("x")));
    EXPECT_EQ(0, db_.isRemoteCip(cipB));
    const std::vector<DynamicDB::RemoteCip> twice = {{cipA, sim::unicodeText("first")},
                                                     {cipA, sim::unicodeText("first")}};
    EXPECT_EQ(twice, db_.getRemoteCipsOfKel(kelA));

    // One disconnect removes both entries that the two reports had made.
    db_.remoteCipDisconnected(129, cipA);
    EXPECT_EQ(0, db_.isRemoteCip(cipA));
    EXPECT_TRUE(db_.getRemoteCipsOfKel(kelA).empty());

    // A CIP reached through two units stays until the last one goes.
    EXPECT_EQ(1, db_.remoteCipConnected(129, cipA, sim::unicodeText("shared")));
    EXPECT_EQ(1, db_.remoteCipConnected(130, cipA, sim::unicodeText("shared")));
    EXPECT_EQ(1, db_.remoteCipConnected(130, cipB, sim::unicodeText("only B")));
    // The returned list holds only the CIPs that can no longer be reached. For kelA it is empty,
    // since cipA is still reported through kelB; removing kelB then returns both CIPs.
    EXPECT_TRUE(db_.removeRemoteCipsOfKel(kelA).empty());
    EXPECT_TRUE(db_.getRemoteCipsOfKel(kelA).empty());
    EXPECT_EQ(1, db_.isRemoteCip(cipA));
    const std::vector<DynamicDB::RemoteCip> onlyB = {{cipA, sim::unicodeText("shared")},
                                                     {cipB, sim::unicodeText("only B")}};
    EXPECT_EQ(onlyB, db_.removeRemoteCipsOfKel(kelB));
    for (const auto& [cip, name] : onlyB) db_.remoteCipDisconnected(130, cip);
    EXPECT_TRUE(db_.getRemoteCips().empty());

    db_.setRemoteCipName(cipB, sim::unicodeText("named"));
    std::vector<UnicodeString> names;
    std::vector<UID> uids;
    ASSERT_EQ(1, db_.addConnectedCip(131, newLink(131, cipA, "local")));
    // The two vectors run in parallel: cipA takes the name of its local Device, cipB the one set
    // just above without any connection report.
    db_.getAllCips(names, uids);
    EXPECT_EQ((std::vector<UID>{cipA, cipB}), uids);
    EXPECT_EQ((std::vector<UnicodeString>{sim::unicodeText("local"), sim::unicodeText("named")}),
              names);
}

TEST_F(DynamicDBTest, SwitchedRoutesKeepTheFirstOutputOfAnInput) {
    db_.addSwitchedRoute(1, 129);
    // Routes are keyed by input, so this second output for input 1 is ignored and 130 never counts
    // as switched. An output may serve several inputs, as 129 does for 1 and 3.
    db_.addSwitchedRoute(1, 130);
    db_.addSwitchedRoute(3, 129);
    db_.addSwitchedRoute(2, 131);
    EXPECT_EQ(129, db_.getSwitchedOutPort(1));
    EXPECT_EQ(0, db_.getSwitchedOutPort(4));
    EXPECT_EQ((std::vector<int>{1, 3}), db_.getSwitchedInPorts(129));
    EXPECT_EQ(1, db_.outPortSwitched(131));
    EXPECT_EQ(0, db_.outPortSwitched(130));

    // The whole text is compared, so nothing else may be printed. Routes appear in input order
    // although 3 was added before 2; 0x81 is port 129 and 0x83 is 131.
    EXPECT_EQ(
        "DynamicDB::inPortSwitched  - number of switches made is 3\n"
        " DovSide 0x1<->0x81 CipSide \n"
        " DovSide 0x2<->0x83 CipSide \n"
        " DovSide 0x3<->0x81 CipSide \n",
        trace([&] { EXPECT_EQ(1, db_.inPortSwitched(2)); }));
    db_.removeSwitchedRoute(2);
    EXPECT_EQ(0, db_.inPortSwitched(2));
    EXPECT_EQ("DynamicDB::removeSwitchedRoute - no route for port 0x2\n",
              trace([&] { db_.removeSwitchedRoute(2); }));
}

TEST_F(DynamicDBTest, DovsUsingLinksOneEntryPerDov) {
    Link* out = newLink(129, kelA);
    Link* other = newLink(130, kelA);
    ASSERT_EQ(1, db_.addLink(129, out));
    ASSERT_EQ(1, db_.addLink(130, other));
    EXPECT_EQ(1, db_.addDovUsingLink(dovA, 1, out));
    // Refused although both the input port and the link differ, because a DOV can have one entry
    // only.
    EXPECT_EQ(0, db_.addDovUsingLink(dovA, 2, other));
    EXPECT_EQ(1, db_.addDovUsingLink(dovB, 1, other));
    EXPECT_EQ(1, db_.addDovUsingLink(cipA, 2, out));  // any UID keys the table

    EXPECT_EQ(1, db_.isDovUsingLink(dovA, 129));
    EXPECT_EQ(0, db_.isDovUsingLink(dovA, 130));
    EXPECT_EQ(cipA, db_.getFirstDovUsingLink(129)) << "UID order: the CIP type sorts first";
    EXPECT_EQ(UID(), db_.getFirstDovUsingLink(131));
    EXPECT_EQ(other, db_.getLinkOfDov(dovB));

    EXPECT_EQ(0, db_.removeDovUsingLink(dovA, 2)) << "the input port must match";
    EXPECT_EQ(1, db_.removeDovUsingLink(dovA, 1));
    // Input port 1 now has only dovB, since dovA was removed above, so one entry goes and cipA on
    // input 2 remains. The expected text stops where the description of the Device begins.
    std::string lines = trace([&] { EXPECT_EQ(1, db_.removeAllDovsUsingLink(1)); });
    EXPECT_THAT(lines, testing::StartsWith(
                           "DynamicDB::removeAllDovsUsingLink - removed 1 remaining "
                           "DovUsingLinks are \n Dov[0x01:0x02:0x03:000001:0x10:0x07] Port 0x2 "
                           "using 0x81<->0x01 UNUSED C<0>Dev"));
    EXPECT_EQ(nullptr, db_.getLinkOfDov(dovB));

    lines = trace([&] { EXPECT_EQ(1, db_.isDovUsingLink(cipA, 129)); });
    EXPECT_THAT(lines, HasSubstr("\nDynamicDB::isDovUsingLink  - Yes\n"));
}

TEST_F(DynamicDBTest, ALinkRemovedTakesTheDovsStillUsingItWithIt) {
    ASSERT_EQ(1, db_.addLink(129, newLink(129, kelA)));
    ASSERT_EQ(1, db_.addLink(130, newLink(130, kelB)));
    ASSERT_EQ(1, db_.addDovUsingLink(dovA, 1, db_.getLink(129)));
    // Both DOVs come in on port 1, so what decides which entry goes is the link used and not the
    // input. An entry left for dovA would still refer to the removed Link.
    ASSERT_EQ(1, db_.addDovUsingLink(dovB, 1, db_.getLink(130)));

    ASSERT_EQ(1, db_.removeLink(129));
    EXPECT_EQ(nullptr, db_.getLinkOfDov(dovA));
    EXPECT_EQ(0, db_.isDovUsingLink(dovA, 129));
    EXPECT_EQ(db_.getLink(130), db_.getLinkOfDov(dovB));
}

TEST_F(DynamicDBTest, PortClassesFollowThePortMap) {
    db_.setPortMap(PortMap(3, 8));
    struct Case {
        int port;
        int dov;
        int cip;
    };
    // With 3 and 8 ports the ranges are 1 to 3 and 129 to 136. The rows test both sides of each
    // limit, such as 3 and 4 or 136 and 137, and show that 0, negative numbers and the gap between
    // belong to neither side.
    for (Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{3, 1, 0}, Case{4, 0, 0}, Case{120, 0, 0},
                   Case{121, 0, 0}, Case{128, 0, 0}, Case{129, 0, 1}, Case{136, 0, 1},
                   Case{137, 0, 0}, Case{-1, 0, 0}}) {
        EXPECT_EQ(c.dov, db_.isDovSidePort(c.port)) << c.port;
        EXPECT_EQ(c.cip, db_.isCipSidePort(c.port)) << c.port;
    }
}

}  // namespace
