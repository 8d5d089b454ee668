/*
 * Runs the whole client, from command line to exit status, against a ScriptedUnit at the other end
 * of a private network. A test scripts the unit's answers, runs the client, checks its status,
 * output and error lines, then fetches the requests the unit received and decodes them with the
 * message classes. The helpers at the top build the scripted bytes: answer serialises a message,
 * and datagram puts a configuration ID before it for UDP. Over TCP the bare message is sent.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientRunner.h"
#include "ScriptedUnit.h"
#include "comms/ConfigIdFilter.h"
#include "dezedu/Control.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "dezedu/LinkReport.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace sim::client {
namespace {

using namespace std::chrono_literals;

// How long a request may take to reach the stand-in on a loaded machine.
constexpr auto ARRIVAL = 10s;

// The source of the scripted answers; it differs from THIS_UNIT, the address the client puts in
// its requests.
const UID unitUid = testUid(UID::KEL, 0x40);
// These two print as [0x01:0x02:0x03:000001:0x40:0x07] and [0x01:0x02:0x03:000002:0x10:0x07]; the
// expected table and the upgrade targets below spell them out, so a change here has to be made
// there too.
const UID dov = testUid(UID::DOV, 1);
const UID cip = testUid(UID::CIP, 2);

// An answer of the unit to the client.
Bytes answer(UidPacket&& message, const UID& to = clientUid()) {
    // Sets both addresses after construction, so the message's destination is `to` whatever its
    // constructor was given.
    message.setUids(to, unitUid);
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

// A datagram of the configuration with the digits.
Bytes datagram(const Bytes& packet, std::uint8_t d1 = 0, std::uint8_t d2 = 0, std::uint8_t d3 = 1) {
    // The defaults 0, 0, 1 give the ID 01 00 00 00 00 01 AA A0, the one the client's query is
    // expected to carry; other digits make a datagram of another configuration.
    Bytes bytes(ConfigurationId::SIZE);
    ConfigurationId(d1, d2, d3).getBytes(bytes.data());
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
}

Bytes discoveryAnswer(const char* address, const UID& to = clientUid()) {
    in_addr a{};
    inet_pton(AF_INET, address, &a);
    return answer(SystemDiscoveryKel(to, SystemDiscovery::KEL_RESPONSE,
                                     reinterpret_cast<const std::uint8_t*>(&a), 9734),
                  to);
}

template <class Message>
Message read(const Bytes& bytes, std::size_t from = 0) {
    // `from` skips what stands before the message, such as the configuration ID of a datagram; a
    // TCP request is read from 0.
    return Message(WireBytes(bytes.data() + from, static_cast<int>(bytes.size() - from)));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The client from the peer's end; the unit's side is a stand-in that
// answers with scripted bytes.
class ClientScripted : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the cable is not tried on a machine that cannot make
        // the network, and the test counts as skipped, not failed.
        if (!network_.ready()) GTEST_SKIP() << "no private network: " << network_.reason();
        // Comes before the client runs: the short time-outs below would otherwise measure the
        // start of a new link. A failure here keeps the test body from running.
        ASSERT_TRUE(cableCarries(network_));
    }

    ClientRun client(std::vector<const char*> args) { return runOnPeer(network_, std::move(args)); }

    // GoogleTest makes a new fixture for each test, so tests do not share a network.
    NetworkSandbox network_;
};

// Every unit that answers within the time is named; the client's own query,
// answers to another station, other configurations and broken datagrams are not.
TEST_F(ClientScripted, FindBroadcastsTheQueryAndNamesEachUnitThatAnswers) {
    // One inner list holds the datagrams sent for one request; here the single query brings six. A
    // good answer stands last, which shows that the client listens on after the ones it ignores or
    // drops.
    ScriptedUnit unit(ScriptedUnit::UDP,
                      {{
                          datagram(discoveryAnswer("10.77.0.1")),
                          datagram(discoveryAnswer("10.77.0.9", testUid(UID::MSA, 7))),
                          datagram(discoveryAnswer("10.77.0.8"), 0, 0, 2),
                          {0x01, 0x00, 0x00},
                          datagram({0x60, 0x60, 0x30, 0x8b}),
                          datagram(discoveryAnswer("10.77.0.7")),
                      }});
    // find listens for the whole window: long enough for the answers of a loaded machine.
    const ClientRun run = client({"--timeout", "5000", "find"});
    // Ignored and dropped datagrams do not spoil the status while some unit answered.
    EXPECT_EQ(0, run.status) << run.err;
    // The line end is part of the match, so a longer address that starts the same would not pass.
    EXPECT_TRUE(contains(run.out, "unit 10.77.0.1\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "unit 10.77.0.7\n")) << run.out;
    // The unit at .9 answers another management station and the one at .8 has another
    // configuration, so neither may be named.
    EXPECT_FALSE(contains(run.out, "unit 10.77.0.9")) << run.out;
    EXPECT_FALSE(contains(run.out, "unit 10.77.0.8")) << run.out;
    EXPECT_TRUE(contains(run.out, "SystemDiscovery")) << run.out;
    EXPECT_TRUE(contains(run.out, "Purpose[KEL RESPONSE] Ip[10.77.0.1] Port[9734]")) << run.out;
    EXPECT_TRUE(contains(run.err,
                         "ignored a datagram from 10.77.0.1 of another configuration "
                         "[0x01:0x00:0x00:000002:0xAA:0xA0]"))
        << run.err;
    // Three bytes cannot hold the eight of a configuration ID, so this datagram fails before its
    // message is looked at.
    EXPECT_TRUE(
        contains(run.err, "dropped 3 bytes from 10.77.0.1: too short for a configuration ID"))
        << run.err;
    // The ID is taken off first, which leaves 4 bytes; their length byte 0x30 is 48, and with the
    // 3 bytes it leaves out the message would need 51.
    EXPECT_TRUE(contains(run.err, "dropped 4 bytes from 10.77.0.1: its length byte says 51 bytes"))
        << run.err;

    // The client has ended by now; the wait is for the scripted unit to have taken in the request.
    const std::vector<Bytes> requests = unit.awaitRequests(1, ARRIVAL);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xA0}),
              Bytes(requests[0].begin(), requests[0].begin() + 8));
    const auto query = read<SystemDiscoveryKel>(requests[0], ConfigurationId::SIZE);
    EXPECT_EQ(SystemDiscovery::TYPE, query.getType());
    EXPECT_EQ(static_cast<std::uint32_t>(SystemDiscovery::MSA_QUERY), query.getPurpose());
    EXPECT_EQ(UID(UID::THIS_UNIT), query.getDestination());
    EXPECT_EQ(static_cast<std::uint32_t>(UID::MSA), query.getSource().getType());
}

// Asked for a number of answers, find stops once that many units answered,
// and fails, naming the shortfall, when fewer answer within the time-out.
TEST_F(ClientScripted, FindStopsOnceTheAnswersAskedForCame) {
    // Two inner lists for two runs: the first query is answered by two units, the second by one.
    ScriptedUnit unit(ScriptedUnit::UDP, {{
                                              datagram(discoveryAnswer("10.77.0.1")),
                                              datagram(discoveryAnswer("10.77.0.7")),
                                          },
                                          {datagram(discoveryAnswer("10.77.0.1"))}});
    const ClientRun both = client({"--timeout", "60000", "--answers", "2", "find"});
    EXPECT_EQ(0, both.status) << both.err;
    EXPECT_TRUE(contains(both.out, "unit 10.77.0.1\n")) << both.out;
    EXPECT_TRUE(contains(both.out, "unit 10.77.0.7\n")) << both.out;
    // Listening for the whole window would take 60 s; half of that tells the two cases apart and
    // still leaves a slow machine room.
    EXPECT_LT(both.took.count(), 30000) << "ms: listened on after both answers";

    const ClientRun shortfall = client({"--timeout", "3000", "--answers", "2", "find"});
    EXPECT_EQ(1, shortfall.status);
    // The unit that did answer is still printed, although the run fails for want of the second.
    EXPECT_TRUE(contains(shortfall.out, "unit 10.77.0.1\n")) << shortfall.out;
    EXPECT_TRUE(contains(shortfall.err, "only 1 of 2 units answered on 10.77.0.255 within 3000 ms"))
        << shortfall.err;
}

TEST_F(ClientScripted, InfoAsksForTheSystemInformationAndPrintsIt) {
    std::uint8_t block[SystemInfo::BLOCK_SIZE];
    for (int i = 0; i < SystemInfo::BLOCK_SIZE; ++i) block[i] = static_cast<std::uint8_t>(i);
    // Over TCP the answer goes out without a configuration ID.
    ScriptedUnit unit(ScriptedUnit::TCP,
                      {{answer(SystemInfoKel(clientUid(), unicodeText("kel-one"), block))}});
    const ClientRun run = client({"info"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(contains(run.out, "SystemInfo")) << run.out;
    EXPECT_TRUE(contains(run.out, "kel-one")) << run.out;

    const std::vector<Bytes> requests = unit.awaitRequests(1, ARRIVAL);
    ASSERT_EQ(1u, requests.size());
    const auto request = read<SystemKel>(requests[0]);
    EXPECT_EQ(System::TYPE, request.getType());
    EXPECT_EQ(1u, request.getAction());
    EXPECT_EQ(static_cast<std::uint32_t>(System::INFO), request.getPurpose());
    // The source matters because the client takes only answers addressed to this UID.
    EXPECT_EQ(clientUid(), request.getSource());
}

TEST_F(ClientScripted, LoginSendsTheNameAndPasswordAndTakesTheResult) {
    // Both OK results give status 0 and no error line; a refusal gives status 1 and names the
    // result with its number.
    const struct {
        std::uint32_t result;
        int status;
        const char* err;
    } cases[] = {
        {SystemLoginResponse::OK_ADMIN, 0, ""},
        {SystemLoginResponse::OK_USER, 0, ""},
        {SystemLoginResponse::FAIL_PW, 1, "kelclient: 10.77.0.1 refused the login: FAIL PW (2)\n"},
        {SystemLoginResponse::FAIL_ACCESS, 1,
         "kelclient: 10.77.0.1 refused the login: FAIL ACCESS (4)\n"},
    };
    for (const auto& c : cases) {
        // A new unit for each case, so requests[0] below is that case's own login.
        ScriptedUnit unit(
            ScriptedUnit::TCP,
            {{answer(SystemLoginResponseKel(clientUid(), unicodeText("admin"), c.result))}});
        const ClientRun run = client({"login", "admin", "pass12"});
        EXPECT_EQ(c.status, run.status) << c.result;
        EXPECT_EQ(c.err, run.err) << c.result;
        // The response is printed for a refusal as well as for a success.
        EXPECT_TRUE(contains(run.out, "SystemLoginResp")) << run.out;

        const std::vector<Bytes> requests = unit.awaitRequests(1, ARRIVAL);
        ASSERT_EQ(1u, requests.size());
        const auto query = read<SystemLoginQueryKel>(requests[0]);
        EXPECT_EQ(SystemLoginQuery::TYPE, query.getType());
        // Name and password arrive as typed on the command line.
        EXPECT_EQ(unicodeText("admin"), query.getUserName());
        EXPECT_EQ(unicodeText("pass12"), query.getPassword());
    }
}

// The report, then the server list for the computers' names, then the table.
TEST_F(ClientScripted, LinksPrintsTheReportAndTheTableWithTheComputersNames) {
    // The two links mirror each other: port 1 and port 0x81, which is 129. As 129 is the one
    // output in use, the table can tell both switches: 129 for port 1, and 1 for port 129.
    Link station(1, 0x81, new Device(dov, unicodeText("desk")));
    Link computer(0x81, 1, new Device(cip, unicodeText("payroll")));
    // Gives each link the one user that the USERS column shows.
    station.addUser();
    computer.addUser();
    // Two answers for two requests, in the order in which the client asks: the report first, then
    // the server list.
    ScriptedUnit unit(
        ScriptedUnit::TCP,
        {{answer(KelReportNetKel(clientUid(), {&station, &computer}))},
         {answer(DatabaseServerListNetKel(clientUid(), {unicodeText("payroll")}, {cip}))}});
    const ClientRun run = client({"links"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(contains(run.out, "KelReportNet")) << run.out;
    EXPECT_TRUE(contains(run.out, "DatabaseServerListNet")) << run.out;
    EXPECT_TRUE(contains(run.out, "PORT        SIDE  DEVICE")) << run.out;
    // The device was made with the name "desk", yet the cell is "-": names come from the server
    // list, which holds only the computer.
    EXPECT_TRUE(contains(
        run.out,
        "1 (0x01)    DOV   DOV [0x01:0x02:0x03:000001:0x40:0x07]  -        USED   1      129\n"))
        << run.out;
    EXPECT_TRUE(contains(
        run.out,
        "129 (0x81)  CIP   CIP [0x01:0x02:0x03:000002:0x10:0x07]  payroll  USED   1      1\n"))
        << run.out;

    const std::vector<Bytes> requests = unit.awaitRequests(2, ARRIVAL);
    ASSERT_EQ(2u, requests.size());
    // The order is part of the check: the status request brings the report, and the database
    // request after it brings the names.
    EXPECT_EQ(StatusRequest::TYPE, read<StatusRequestKel>(requests[0]).getType());
    EXPECT_EQ(clientUid(), read<StatusRequestKel>(requests[0]).getSource());
    EXPECT_EQ(static_cast<std::uint32_t>(Database::GET_SERVER_LIST),
              read<DatabaseKel>(requests[1]).getPurpose());
}

TEST_F(ClientScripted, RebootSendsSoftwareResetAndWaitsForNoAnswer) {
    // The script is empty, so a client that waited for a reply would not end with status 0 here.
    ScriptedUnit unit(ScriptedUnit::TCP, {});
    const ClientRun run = client({"reboot"});
    EXPECT_EQ(0, run.status) << run.err;
    // Compares the whole output, so a printed answer or an extra line would fail the test.
    EXPECT_EQ("reboot sent to 10.77.0.1\n", run.out);

    const std::vector<Bytes> requests = unit.awaitRequests(1, ARRIVAL);
    ASSERT_EQ(1u, requests.size());
    const auto control = read<ControlKel>(requests[0]);
    EXPECT_EQ(Control::TYPE, control.getType());
    EXPECT_EQ(static_cast<std::uint32_t>(Control::SOFTWARE_RESET), control.getPurpose());
    EXPECT_EQ(UID(UID::THIS_UNIT), control.getDestination());
}

// The request names the target under the this-unit address; the unit's
// result is the status, a failure named. An upgrade of the unit itself names
// the address. The client says how long it waits, and the reply's print
// (which leaves its line open) ends its line.
TEST_F(ClientScripted, UpgradeAsksForTheTargetsUpgradeAndEndsWithItsResult) {
    // The targets are typed in three ways: the bracketed form in which a UID prints, the word
    // "unit", and 16 bare hex digits. 0102030000021007 reads as 01 02 03, 000002, 10, 07, which is
    // `cip`.
    const struct {
        const char* target;
        UID uid;
        std::uint32_t result;
        int status;
        const char* err;
    } cases[] = {
        {"[0x01:0x02:0x03:000001:0x40:0x07]", dov, SoftwareUpgrade::SUCCESS, 0, ""},
        {"unit", UID(UID::THIS_UNIT), SoftwareUpgrade::SUCCESS, 0, ""},
        {"0102030000021007", cip, SoftwareUpgrade::SWUpgrade_CIP_UPDATE_FAILED, 1,
         "kelclient: 10.77.0.1: the upgrade failed: CIP UPDATE FAILED (0x22)\n"},
        {"unit", UID(UID::THIS_UNIT), SoftwareUpgrade::UNKNOWN_ERROR, 1,
         "kelclient: 10.77.0.1: the upgrade failed: UNKNOWN ERROR (8)\n"},
    };
    for (const auto& c : cases) {
        // The same message class carries the request and the reply; the reply holds the result and
        // repeats the target.
        ScriptedUnit unit(ScriptedUnit::TCP,
                          {{answer(SoftwareUpgradeKel(clientUid(), c.result, c.uid))}});
        const ClientRun run = client({"upgrade", c.target});
        EXPECT_EQ(c.status, run.status) << c.target;
        EXPECT_EQ(c.err, run.err) << c.target;
        const std::string waiting =
            "upgrade asked of 10.77.0.1: waiting up to 600 s for its result (--timeout)\n";
        // Compares the start of the output, as the notice has to come before the reply's print;
        // 600 s is the time used when --timeout is not given.
        EXPECT_EQ(waiting, run.out.substr(0, waiting.size())) << run.out;
        EXPECT_TRUE(contains(run.out, "SoftwareUpgrade")) << run.out;
        EXPECT_EQ('\n', run.out.back()) << run.out;

        const std::vector<Bytes> requests = unit.awaitRequests(1, ARRIVAL);
        ASSERT_EQ(1u, requests.size());
        const auto request = read<SoftwareUpgradeKel>(requests[0]);
        EXPECT_EQ(SoftwareUpgrade::TYPE, request.getType());
        EXPECT_EQ(static_cast<std::uint32_t>(SoftwareUpgrade::START_UPGRADE), request.getPurpose());
        EXPECT_EQ(UID(UID::THIS_UNIT), request.getDestination());
        EXPECT_EQ(clientUid(), request.getSource());
        // The target travels in a field of its own, while the destination above stays THIS_UNIT
        // even when a DOV or CIP is to be upgraded.
        EXPECT_EQ(c.uid, request.getTargetUid()) << c.target;
    }
}

// Without the answer asked for, the client says why and ends with 1, within its time.
TEST_F(ClientScripted, WithoutTheAnswerTheClientEndsWithOneWithinItsTime) {
    // Four ways to end without a SystemInfo: nothing comes and the time runs out, the connection
    // closes with no bytes, the bytes are too short for a message, and a whole message of another
    // class comes. The last gives no "dropped" line, because the message itself is sound.
    const struct {
        const char* what;
        std::vector<ScriptedUnit::Answer> script;
        const char* err;
    } cases[] = {
        {"silent", {{}}, "kelclient: no answer from 10.77.0.1 within 400 ms\n"},
        {"closed at once",
         {{Bytes{}}},
         "kelclient: 10.77.0.1 closed the connection without an answer\n"},
        {"a broken answer",
         {{Bytes{0x60, 0x60}}},
         "kelclient: dropped 2 bytes from 10.77.0.1: too short for a message\n"
         "kelclient: the answer from 10.77.0.1 holds no SystemInfo\n"},
        {"another answer",
         {{answer(SystemResultKel(clientUid(), System::INFO, 1))}},
         "kelclient: the answer from 10.77.0.1 holds no SystemInfo\n"},
    };
    for (const auto& c : cases) {
        ScriptedUnit unit(ScriptedUnit::TCP, c.script);
        const ClientRun run = client({"--timeout", "400", "info"});
        EXPECT_EQ(1, run.status) << c.what;
        // An exact match, so the reason is given once and nothing is added to it.
        EXPECT_EQ(c.err, run.err) << c.what;
        // Far above the 400 ms limit to allow for a loaded machine, yet low enough to catch a
        // client that ignores --timeout.
        EXPECT_LT(run.took, 3000ms) << c.what;
    }
}

TEST_F(ClientScripted, FindWithNoUnitAnsweringEndsWithOneAfterItsTime) {
    ScriptedUnit unit(ScriptedUnit::UDP, {});
    const ClientRun run = client({"--timeout", "400", "find"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("kelclient: no unit answered on 10.77.0.255 within 400 ms\n", run.err);
    // Without --answers find cannot know that no more units will answer, so it has to use the
    // whole window; ending sooner would be a fault.
    EXPECT_GE(run.took, 400ms);
    EXPECT_LT(run.took, 3000ms);
    // Shows that the query did go out, so the silence was the unit's.
    EXPECT_EQ(1u, unit.awaitRequests(1, ARRIVAL).size());
}

TEST_F(ClientScripted, AUnitThatIsNotThereIsReportedAtOnce) {
    // No ScriptedUnit is made, so nothing listens on the unit's port and its kernel refuses the
    // connection. The run has to end on that refusal and not wait for a time-out.
    const ClientRun run = client({"users"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("kelclient: 10.77.0.1: cannot connect: Connection refused\n", run.err);
    EXPECT_LT(run.took, 3000ms);
}

}  // namespace
}  // namespace sim::client
