/*
 * Follows a link report from the unit's links to the table the client prints. The helpers form a
 * chain: links are made, written as the unit's message, read back into rows and rendered as text.
 * Tests of the reading stop at the rows, while tests of the switch column start from rows written
 * by hand, which allows states and combinations that the link helper does not make.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "dezedu/LinkReport.h"
#include "sim/client/LinkTable.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace sim::client {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The numbers keep devices of one type apart and can be found again in the printed UIDs: cip1,
// made with 4, prints as 000004.
const UID dov1 = testUid(UID::DOV, 1);
const UID dov2 = testUid(UID::DOV, 2);
const UID kelUp = testUid(UID::KEL, 3);
const UID cip1 = testUid(UID::CIP, 4);
const UID cip2 = testUid(UID::CIP, 5);

// A link as the unit's database holds it: a device on the cable and the
// users that routes through the port added.
Link link(int port, const UID& uid, int users) {
    // This name must not turn up in the table, whose names come from the map given to render: dov1
    // has this one and still prints as "-".
    Link made(port, 1, new Device(uid, unicodeText("unit-side name")));
    // The user count also decides the state read back: with none the link is UNUSED, with one or
    // more it is USED.
    for (int i = 0; i < users; ++i) made.addUser();
    return made;
}

// The bytes of the report that the unit sends for those links.
Bytes report(const std::vector<Link>& links) {
    std::vector<const Link*> pointers;
    // The loop variable has to be a reference. The pointers then lead to the caller's links, which
    // outlive the message; with a copy they would dangle after each turn.
    for (const Link& l : links) pointers.push_back(&l);
    const KelReportNetKel message(testUid(UID::MSA, 9), pointers);
    // toStream is given no size, so the buffer must already have the full length that the message
    // reports.
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

std::vector<LinkRow> rowsOf(const Bytes& bytes) {
    return readLinkRows(WireBytes(bytes.data(), static_cast<int>(bytes.size())));
}

std::string render(const std::vector<LinkRow>& rows, const DeviceNames& names = {}) {
    std::ostringstream os;
    renderLinkTable(os, rows, names);
    return os.str();
}

TEST(LinkTable, RowsAreReadFromTheReportWithTheDeviceOfEachLink) {
    std::vector<Link> links{link(1, dov1, 1), link(0x81, cip1, 2), Link(0x82, 0, nullptr)};
    // A private link without a device: it reads back as PRIV with an empty UID and one user,
    // though addUser is not called on it here.
    links[2].setPrivate();
    const std::vector<LinkRow> rows = rowsOf(report(links));
    ASSERT_EQ(3u, rows.size());
    const struct {
        int port;
        int state;
        UID device;
        int users;
    } expected[] = {
        {1, Link::USED, dov1, 1}, {0x81, Link::USED, cip1, 2}, {0x82, Link::PRIV, UID(), 1}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(expected[i].port, rows[i].port) << i;
        EXPECT_EQ(expected[i].state, rows[i].state) << i;
        EXPECT_EQ(expected[i].device, rows[i].device) << i;
        EXPECT_EQ(expected[i].users, rows[i].users) << i;
    }
}

TEST(LinkTable, ACutReportGivesTheWholeLinksOnly) {
    Bytes bytes = report({link(1, dov1, 1), link(2, dov2, 0)});
    // One missing byte spoils the second link only: it is left out whole, not returned half
    // filled, and the first is still read.
    bytes.resize(bytes.size() - 1);
    ASSERT_EQ(1u, rowsOf(bytes).size());
    EXPECT_EQ(dov1, rowsOf(bytes)[0].device);
}

// The columns line up under their headings, whatever each cell's width.
// Ports are in decimal, as the board's commands take them, each port's own
// also in hex, as the message prints name it.
TEST(LinkTable, TheTableShowsEachPortItsDeviceNameStateUsersAndSwitch) {
    // Port 0x81 is 129 in decimal, and the last column uses the decimal form too. Ports 1 and 129
    // are the only ones in use, so each names the other; port 2 has no users and gets a dash.
    const std::string table =
        render(rowsOf(report({link(1, dov1, 1), link(2, dov2, 0), link(0x81, cip1, 1)})),
               {{cip1, unicodeText("payroll")}});
    EXPECT_EQ(
        "PORT        SIDE  DEVICE                                 NAME     STATE   USERS  SWITCHED "
        "TO\n"
        "1 (0x01)    DOV   DOV [0x01:0x02:0x03:000001:0x40:0x07]  -        USED    1      129\n"
        "2 (0x02)    DOV   DOV [0x01:0x02:0x03:000002:0x40:0x07]  -        UNUSED  0      -\n"
        "129 (0x81)  CIP   CIP [0x01:0x02:0x03:000004:0x10:0x07]  payroll  USED    1      1\n",
        table);
}

TEST(LinkTable, AnEmptyReportSaysSo) {
    EXPECT_EQ("no links\n", render(rowsOf(report({}))));
}

// The report says which ports are in use, not which input is switched to
// which output: the table names the switch only where that settles it.
TEST(LinkTable, SwitchesAreShownWhereTheReportSettlesThem) {
    const UID none;
    // With one computer port in use, every station in use must be switched to it: 1, 2 and 3 each
    // show 129, and 129 shows "1,2,3". With two in use, or one in use and no station, the ports in
    // use show "?" and a footnote follows. Ports not in use show "-" in either case.
    const struct {
        const char* what;
        std::vector<LinkRow> rows;
        std::map<int, std::string> switchedTo;
        bool footnote;
    } cases[] = {
        {"nothing switched",
         {{1, Link::UNUSED, dov1, 0}, {0x81, Link::UNUSED, cip1, 0}},
         {{1, "-"}, {0x81, "-"}},
         false},
        {"two stations share one computer, a cascade unit too",
         {{1, Link::USED, dov1, 1},
          {2, Link::USED, dov2, 1},
          {3, Link::USED, kelUp, 2},
          {0x81, Link::USED, cip1, 4},
          {0x82, Link::UNUSED, cip2, 0}},
         {{1, "129"}, {2, "129"}, {3, "129"}, {0x81, "1,2,3"}, {0x82, "-"}},
         false},
        {"private and BIOS links are in use",
         {{1, Link::PRIV, dov1, 1}, {0x81, Link::BIOS, cip1, 1}},
         {{1, "129"}, {0x81, "1"}},
         false},
        {"two computers in use: which is whose is not in the report",
         {{1, Link::USED, dov1, 1},
          {2, Link::USED, dov2, 1},
          {0x81, Link::USED, cip1, 1},
          {0x82, Link::USED, cip2, 1}},
         {{1, "?"}, {2, "?"}, {0x81, "?"}, {0x82, "?"}},
         true},
        {"a link in error is not in use",
         {{1, Link::ERROR, dov1, 0}, {0x81, Link::USED, cip1, 1}, {0x82, Link::ERROR, none, 0}},
         {{1, "-"}, {0x81, "?"}, {0x82, "-"}},
         true},
    };
    for (const auto& c : cases) {
        std::istringstream lines(render(c.rows));
        std::string line;
        // Drops the heading line, which has no port number to parse.
        std::getline(lines, line);
        std::map<int, std::string> shown;
        bool footnote = false;
        while (std::getline(lines, line)) {
            // The footnote must be caught before the parsing below, because stoi throws on text
            // that does not start with a number.
            if (line.rfind("? : ", 0) == 0) {
                footnote = true;
                continue;
            }
            // stoi stops at the space, so "129 (0x81)" gives 129. The switch is the text after the
            // last space, which works because a list such as "1,2,3" is printed without spaces.
            shown[std::stoi(line)] = line.substr(line.find_last_of(' ') + 1);
        }
        // Comparing whole maps also catches a row that is missing or one too many.
        EXPECT_EQ(c.switchedTo, shown) << c.what;
        EXPECT_EQ(c.footnote, footnote) << c.what;
    }
}

TEST(LinkTable, UnknownStatesAndDevicesAreShownAsNumbersAndDashes) {
    // State 9 has no name and is printed as its number. It does not count as in use either, so the
    // last column is a dash and not a question mark.
    const std::string table = render({{0x40, 9, UID(), 0}});
    EXPECT_NE(std::string::npos, table.find("64 (0x40)  ?     -       -     9      0      -\n"))
        << table;
}

}  // namespace
}  // namespace sim::client
