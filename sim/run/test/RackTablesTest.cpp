/*
 * Checks the readers on sample client and board text, and the comparison on a hand-built cascade
 * of two units. The cascade is first shown to be free of faults; each case then spoils a fresh
 * copy and looks for its own fault line in the joined result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RackTables.h"

namespace sim::run::test {
namespace {

// As the client prints a unit's links.
const char* const LINKS =
    " KelReportNet : Header[0x60:0x60:00:0x4C] Links-> \n"
    "0x01<->0x01 USED   C<1>\n"
    "PORT        SIDE  DEVICE                                 NAME      STATE   USERS  SWITCHED "
    "TO\n"
    "1 (0x01)    DOV   DOV [0x01:0x0A:0x26:100001:0x40:0x41]  -         USED    1      129\n"
    "2 (0x02)    DOV   DOV [0x01:0x0A:0x26:100002:0x40:0x41]  -         UNUSED  0      -\n"
    "130 (0x82)  CIP   CIP [0x01:0x0A:0x26:100130:0x10:0x10]  Server 1  UNUSED  0      -\n"
    "129 (0x81)  CIP   KEL [0x01:0x0A:0x26:000002:0x20:0x20]  -         USED    1      1\n";

TEST(RackTables, TheMatrixAndTheLinkReportAreRead) {
    EXPECT_EQ((std::map<int, int>{{1, 129}, {2, 130}}),
              readMatrix("board: matrix: 1->129 video and pod, 2->130 video"));
    // An empty matrix is still an answer, so the optional holds a value here, while the refusal
    // below yields none.
    EXPECT_TRUE(readMatrix("board: matrix: nothing switched")->empty());
    EXPECT_FALSE(readMatrix("board: route 1 3:129: refused: PATH NOT AVAILABLE (5)"));

    const std::optional<std::map<int, LinkEntry>> links = readLinks(LINKS);
    ASSERT_TRUE(links);
    // The lines before the header add nothing, and port 130 being printed ahead of 129 makes no
    // difference to a map keyed by port.
    ASSERT_EQ(4u, links->size());
    EXPECT_EQ("100001", links->at(1).serial);
    EXPECT_EQ(1, links->at(1).users);
    EXPECT_EQ("100130", links->at(130).serial);
    // Serials are kept as text, so the leading zeros must survive.
    EXPECT_EQ("000002", links->at(129).serial);
    EXPECT_EQ(1, links->at(129).users);
    EXPECT_TRUE(readLinks("report\nno links\n")->empty());
    EXPECT_FALSE(readLinks("links: no answer from 10.77.0.1\n"));
}

// Unit 1: station on 1 routed out of 129 to unit 2, which switches its
// port 1 to its computer on 130; each case spoils one thing.
TEST(RackTables, EachDisagreementIsFoundAndNamed) {
    const std::vector<UnitCable> cables = {{1, 129, 2, 1, true}};
    const Devices devices = {{1, {{1, "100001"}, {129, "000002"}}},
                             {2, {{1, "000001"}, {130, "101130"}}}};
    // Builds new tables on each call, so no case sees what another one spoiled.
    auto whole = [] {
        return std::vector<UnitTables>{
            {{{1, 129}}, {{1, {"100001", 1}}, {129, {"000002", 1}}}},
            {{{1, 130}}, {{1, {"000001", 1}}, {130, {"101130", 1}}}},
        };
    };
    EXPECT_EQ(std::vector<std::string>(), tableFaults(whole(), devices, cables));

    struct Case {
        const char* fault;
        std::function<void(std::vector<UnitTables>&, Devices&)> spoil;
    };
    const std::vector<Case> cases = {
        {"unit 1 port 1 is switched to 129 but its link has 0 users",
         [](auto& units, auto&) { units[0].links[1].users = 0; }},
        {"unit 1 port 2 has 1 users but is switched to nothing",
         [](auto& units, auto&) {
             // The serial is left empty because no device is listed on port 2; a serial here would
             // add a second fault.
             units[0].links[2] = {"", 1};
         }},
        {"unit 2 port 130 has 2 users, the inputs switched to it 1",
         [](auto& units, auto&) { units[1].links[130].users = 2; }},
        {"the cable from unit 1 port 129 to unit 2 port 1 has 1 users above and 2 below",
         [](auto& units, auto&) {
             // Both ports go up to 2 together, so unit 2 still agrees with itself and only the
             // cable shows a difference, 1 above against 2 below.
             units[1].links[1].users = 2;
             units[1].links[130].users = 2;
         }},
        {"unit 2 port 130 records device 101130, which is not there",
         [](auto&, auto& there) { there[2].erase(130); }},
        {"unit 1 port 1: device 100001 is there but not recorded",
         [](auto& units, auto&) {
             // Dropping the link alone would also leave a switch without users. The whole route is
             // therefore taken down in both units, which leaves the unrecorded device as the one
             // fault.
             units[0].links.erase(1);
             units[0].switches.clear();
             units[0].links[129].users = 0;
             units[1].links[1].users = 0;
             units[1].switches.clear();
             units[1].links[130].users = 0;
         }},
    };
    for (const Case& c : cases) {
        std::vector<UnitTables> units = whole();
        Devices there = devices;
        c.spoil(units, there);
        std::string found;
        for (const std::string& fault : tableFaults(units, there, cables)) found += fault + "\n";
        // Searches for the text instead of comparing whole lists, since a case may cause more than
        // its own fault: with port 1 at 0 users, output 129 also no longer matches its inputs'
        // sum.
        EXPECT_NE(std::string::npos, found.find(std::string(c.fault))) << c.fault << "\nfound:\n"
                                                                       << found;
    }
}

}  // namespace
}  // namespace sim::run::test
