/*
 * Runs one client command against a unit and turns the outcome into the exit status. runClient()
 * parses the command line and runInvocation() opens the print filter and starts a Session, which
 * picks one method by command. Most commands go through askFor(), which sends over TCP, prints the
 * whole answer and picks out the message the command needs; find broadcasts over UDP and collects
 * answers, and reboot sends without waiting for one. Replies go to standard output and reasons for
 * failure to the err stream.
 */
#include "sim/client/KelClient.h"

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comms/ConfigIdFilter.h"
#include "dezedu/Control.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DezeduPrintFilter.h"
#include "dezedu/DezeduPrinterKel.h"
#include "dezedu/LinkReport.h"
#include "dezedu/SoftwareUpgrade.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "sim/client/LinkTable.h"
#include "sim/client/ReceivedMessages.h"
#include "sim/client/UnitNetwork.h"

namespace sim::client {

namespace {

// The action of a System request that asks for something.
constexpr std::uint32_t GET = 1;

using Messages = std::vector<ReceivedMessage>;

Bytes wire(const Packet& packet) {
    // The buffer must have the packet's full stream size before toStream() writes into it.
    Bytes bytes(static_cast<std::size_t>(packet.getStreamSize()));
    packet.toStream(bytes.data());
    return bytes;
}

// Standard output into a string while it lives.
class CapturedOutput {
public:
    // Swaps the buffer of std::cout and keeps the old one. text_ is declared before saved_ so that
    // it exists when its buffer is handed over here.
    CapturedOutput() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    // Runs before text_ is destroyed, so std::cout is not left pointing at a buffer that is gone.
    ~CapturedOutput() { std::cout.rdbuf(saved_); }

    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* const saved_;
};

// Each message on lines of its own: some prints leave their line open.
void print(const ReceivedMessage& message) {
    std::string text;
    {
        // The inner block ends the capture before the text is written out; inside it the text
        // would go back into the string.
        const CapturedOutput printed;
        DezeduPrinterKel::instance().print(message.packet.get());
        text = printed.text();
    }
    // A message that printed nothing stays without a line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    std::cout << text;
}

// A code by its name, its number beside it: "PATH IS BUSY (6)"; numbers of
// 16 and up in hex, as the protocol's tables give them ("CIP UPDATE FAILED (0x22)").
std::string codeText(const char* name, std::uint32_t value) {
    std::ostringstream text;
    // An empty name gives "code", as in "code (0x2A)" for 42. The name is dereferenced, so it must
    // not be null.
    text << (*name != '\0' ? name : "code") << " (";
    if (value >= 16) text << "0x" << std::hex << std::uppercase;
    text << value << ")";
    return text.str();
}

// A time-out in the words of the client's lines.
std::string duration(int ms) {
    // Whole seconds are shortened, others stay exact: 600000 gives "600 s" and 1500 gives "1500
    // ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Carries out one invocation. It keeps references to the invocation and the error stream, so both
// must outlive it; run() returns the exit status, 0 or 1.
class Session {
public:
    Session(const Invocation& invocation, std::ostream& err)
        : invocation_(invocation), err_(err), unit_(dotted(invocation.unit)) {}

    int run() {
        switch (invocation_.command) {
            case Command::FIND:
                return find();
            case Command::INFO:
                return info();
            case Command::LINKS:
                return links();
            case Command::USERS:
                return users();
            case Command::ADDUSER:
                // Adding and deleting a user differ only in the request and in the purpose that
                // the unit's result must carry.
                return storeResult(DatabaseNewUserKel(THIS_UNIT, invocation_.userName,
                                                      invocation_.password, invocation_.level),
                                   DatabaseResult::USER_CREATED);
            case Command::DELUSER:
                return storeResult(DatabaseDeleteUserKel(THIS_UNIT, invocation_.userName),
                                   DatabaseResult::USER_DELETED);
            case Command::LOGIN:
                return login();
            case Command::REBOOT:
                return reboot();
            case Command::UPGRADE:
                return upgrade();
        }
        // Reached only by a value outside the enumeration, since each command has its case above.
        return 1;
    }

private:
    static const UID THIS_UNIT;

    // Returns the failure status so that a caller can report and leave in one statement. ask() and
    // askFor() ignore it and return nothing instead.
    int fail(const std::string& why) {
        err_ << "kelclient: " << why << '\n';
        return 1;
    }

    std::string within() const {
        return " within " + std::to_string(invocation_.timeoutMs) + " ms";
    }

    Bytes request(UidPacket& packet) const {
        // The addresses must be in place before the packet becomes bytes. The source set here is
        // the one find() later expects as the destination of answers.
        packet.setUids(THIS_UNIT, clientUid());
        return wire(packet);
    }

    // The unit's answer to one request over TCP, each message printed; none
    // when it did not come, with the reason on err.
    std::optional<Messages> ask(UidPacket&& packet) {
        // The last argument asks for the answer to be awaited; reboot() passes false.
        const TcpAnswer answer =
            askOverTcp(invocation_.unit, request(packet), Deadline(invocation_.timeoutMs), true);
        switch (answer.outcome) {
            case TcpAnswer::ANSWERED:
                break;
            case TcpAnswer::TIMED_OUT:
                // Bytes that came before the time-out are counted in the message but not decoded,
                // which tells a broken-off answer from silence.
                fail("no answer from " + unit_ + within() +
                     (answer.bytes.empty()
                          ? ""
                          : " (" + std::to_string(answer.bytes.size()) + " bytes of it came)"));
                return std::nullopt;
            case TcpAnswer::TOO_LONG:
                fail("dropped the answer from " + unit_ + ": more than " +
                     std::to_string(Packet::MAX_NET_SIZE) + " bytes");
                return std::nullopt;
            default:
                fail(unit_ + ": " + answer.problem);
                return std::nullopt;
        }
        // An exchange can count as answered and still bring no bytes; without this check the user
        // would be told only that a message was missing.
        if (answer.bytes.empty()) {
            fail(unit_ + " closed the connection without an answer");
            return std::nullopt;
        }
        Messages messages = readMessages(answer.bytes.data(), answer.bytes.size(), unit_, err_);
        // The whole answer is printed before askFor() searches it, so the user also sees messages
        // the command did not ask for.
        for (const ReceivedMessage& message : messages) print(message);
        return messages;
    }

    // The answer of the class to the request; none, with a line, when it did not come.
    template <class Reply>
    std::optional<ReceivedMessage> askFor(UidPacket&& packet, const char* what) {
        std::optional<Messages> messages = ask(std::move(packet));
        // ask() has already given the reason, so no second line is written.
        if (!messages) return std::nullopt;
        for (ReceivedMessage& message : *messages) {
            // The first message of the class wins and the rest are dropped. It is an element of a
            // local vector, so it has to be moved out explicitly.
            if (message.as<Reply>() != nullptr) return std::move(message);
        }
        fail("the answer from " + unit_ + " holds no " + what);
        return std::nullopt;
    }

    int find() {
        BroadcastSocket socket;
        if (!socket.problem().empty()) return fail(socket.problem());
        const ConfigurationId id(invocation_.config[0], invocation_.config[1],
                                 invocation_.config[2]);
        // The configuration ID goes first and the packet follows it; takeDiscoveryAnswers() takes
        // answers apart in the same way.
        Bytes datagram(ConfigurationId::SIZE);
        id.getBytes(datagram.data());
        SystemDiscoveryKel query(THIS_UNIT, SystemDiscovery::MSA_QUERY, nullptr, 0);
        const Bytes packet = request(query);
        datagram.insert(datagram.end(), packet.begin(), packet.end());
        const std::string broadcast = dotted(invocation_.broadcast);
        if (!socket.send(invocation_.broadcast, datagram))
            return fail("cannot broadcast to " + broadcast);
        // One deadline serves all the receives, so a stream of datagrams cannot stretch the wait.
        // It starts after the send.
        const Deadline deadline(invocation_.timeoutMs);
        const int wanted = invocation_.answers;
        int units = 0;
        // Without --answers, wanted is 0 and only the deadline ends the loop. One datagram may
        // hold several answers, so units can pass wanted.
        while (wanted == 0 || units < wanted) {
            const std::optional<Datagram> received = socket.receive(deadline);
            if (!received) break;
            units += takeDiscoveryAnswers(*received, id);
        }
        if (units == 0) return fail("no unit answered on " + broadcast + within());
        // Never true when wanted is 0. With --answers 3 and two answers, this reports "only 2 of
        // 3" and the status is 1, although both were printed.
        if (units < wanted) {
            return fail("only " + std::to_string(units) + " of " + std::to_string(wanted) +
                        " units answered on " + broadcast + within());
        }
        return 0;
    }

    // The units that answered in the datagram: each answer addressed to the
    // client is printed, and each discovery answer named by its address.
    int takeDiscoveryAnswers(const Datagram& datagram, const ConfigurationId& id) {
        // Must come before the ID is read, which takes SIZE bytes from the start of the data. A
        // rejected datagram counts as no units and the caller goes on listening.
        if (datagram.bytes.size() < static_cast<std::size_t>(ConfigurationId::SIZE)) {
            // std::dec sticks to a stream, and so does hex: it makes the count decimal whatever
            // was written to the stream before.
            err_ << "kelclient: dropped " << std::dec << datagram.bytes.size() << " bytes from "
                 << datagram.sender << ": too short for a configuration ID\n";
            return 0;
        }
        const ConfigurationId received(datagram.bytes.data());
        if (!(received == id)) {
            err_ << "kelclient: ignored a datagram from " << datagram.sender
                 << " of another configuration " << received << '\n';
            return 0;
        }
        int units = 0;
        for (const ReceivedMessage& message :
             readMessages(datagram.bytes.data() + ConfigurationId::SIZE,
                          datagram.bytes.size() - ConfigurationId::SIZE, datagram.sender, err_)) {
            const auto* addressed = message.as<UidPacket>();
            // A broadcast port may also bring messages meant for others; those are skipped without
            // a line.
            if (addressed == nullptr || addressed->getDestination() != clientUid()) continue;
            print(message);
            const auto* answer = message.as<SystemDiscovery>();
            // Other messages addressed to the client have been printed by now but do not count as
            // a unit.
            if (answer == nullptr || answer->getPurpose() != SystemDiscovery::KEL_RESPONSE)
                continue;
            // in_addr holds its bytes in network order, so they are copied unswapped: 10, 77, 0, 1
            // prints as 10.77.0.1. The answer's address must not exceed the four bytes of s_addr.
            in_addr address{};
            std::copy(answer->getAddress().begin(), answer->getAddress().end(),
                      reinterpret_cast<std::uint8_t*>(&address.s_addr));
            std::cout << "unit " << dotted(address) << '\n';
            ++units;
        }
        return units;
    }

    int info() {
        // ask() prints the reply, so only its presence matters here.
        return askFor<SystemInfo>(SystemKel(THIS_UNIT, GET, System::INFO), "SystemInfo") ? 0 : 1;
    }

    int users() {
        return askFor<DatabaseUserListNet>(DatabaseKel(THIS_UNIT, Database::GET_USER_LIST),
                                           "DatabaseUserListNet")
                   ? 0
                   : 1;
    }

    int links() {
        const std::optional<ReceivedMessage> report =
            askFor<KelReportNet>(StatusRequestKel(THIS_UNIT), "KelReportNet");
        if (!report) return 1;
        // The rows are read from the raw bytes of the message, not from its decoded packet.
        const std::vector<LinkRow> rows =
            readLinkRows(WireBytes(report->bytes.data(), static_cast<int>(report->bytes.size())));
        // computerNames() sends a second request and prints its reply before the table appears. If
        // that request fails, its reason goes to err, but the table is still drawn and the status
        // stays 0.
        renderLinkTable(std::cout, rows, computerNames());
        return 0;
    }

    // The names of the computers as the unit's server list gives them; none
    // when it does not answer.
    DeviceNames computerNames() {
        DeviceNames names;
        const std::optional<ReceivedMessage> reply = askFor<DatabaseServerListNet>(
            DatabaseKel(THIS_UNIT, Database::GET_SERVER_LIST), "DatabaseServerListNet");
        if (!reply) return names;
        // askFor() returns only messages for which as() is not null, so this dereference holds.
        const auto& list = *reply->as<DatabaseServerListNet>();
        for (int i = 0; i < list.getServerCount(); ++i) {
            // The UIDs and names are parallel lists joined by index. If a UID comes twice, the
            // later name replaces the earlier one.
            names[list.getServerUids()[static_cast<std::size_t>(i)]] =
                list.getServerNames()[static_cast<std::size_t>(i)];
        }
        return names;
    }

    int storeResult(UidPacket&& packet, std::uint32_t purpose) {
        const std::optional<ReceivedMessage> reply =
            askFor<DatabaseResult>(std::move(packet), "DatabaseResult");
        if (!reply) return 1;
        const auto& result = *reply->as<DatabaseResult>();
        // Both must fit: a result for another purpose counts as a refusal, as does a zero result
        // for the right one.
        if (result.getPurpose() != purpose || result.getResult() == 0)
            return fail(unit_ + " refused");
        return 0;
    }

    int login() {
        const std::optional<ReceivedMessage> reply = askFor<SystemLoginResponse>(
            SystemLoginQueryKel(THIS_UNIT, invocation_.userName, invocation_.password),
            "SystemLoginResponse");
        if (!reply) return 1;
        const std::uint32_t result = reply->as<SystemLoginResponse>()->getResult();
        // Either kind of account counts as a successful login; other results are reported by name
        // and number.
        if (result != SystemLoginResponse::OK_USER && result != SystemLoginResponse::OK_ADMIN) {
            return fail(unit_ + " refused the login: " + codeText(loginResultName(result), result));
        }
        return 0;
    }

    int reboot() {
        ControlKel control(THIS_UNIT, Control::SOFTWARE_RESET);
        const TcpAnswer sent =
            askOverTcp(invocation_.unit, request(control), Deadline(invocation_.timeoutMs), false);
        // Nothing is read back, so status 0 means that the command was sent, not that the unit
        // restarted.
        if (sent.outcome != TcpAnswer::SENT) return fail(unit_ + ": " + sent.problem);
        std::cout << "reboot sent to " << unit_ << '\n';
        return 0;
    }

    // The unit itself is upgraded when the target is the request's
    // destination: the this-unit address.
    int upgrade() {
        // std::endl flushes the line before the wait begins; otherwise it could stay in the buffer
        // until the result comes.
        std::cout << "upgrade asked of " << unit_ << ": waiting up to "
                  << duration(invocation_.timeoutMs) << " for its result (--timeout)" << std::endl;
        const std::optional<ReceivedMessage> reply = askFor<SoftwareUpgrade>(
            SoftwareUpgradeKel(THIS_UNIT, SoftwareUpgrade::START_UPGRADE, invocation_.target),
            "SoftwareUpgrade");
        if (!reply) return 1;
        // The reply carries its result in the purpose field, the same field that holds
        // START_UPGRADE in the request.
        const std::uint32_t result = reply->as<SoftwareUpgrade>()->getPurpose();
        if (result != SoftwareUpgrade::SUCCESS) {
            return fail(unit_ + ": the upgrade failed: " +
                        codeText(softwareUpgradePurposeName(result), result));
        }
        return 0;
    }

    const Invocation& invocation_;
    std::ostream& err_;
    const std::string unit_;
};

// A static member of class type needs this definition outside the class.
const UID Session::THIS_UNIT{UID::THIS_UNIT};

}  // namespace

// The client's own address: the source of each request and the destination an answer to find must
// carry. Both uses call this function, so they cannot drift apart.
UID clientUid() {
    return UID(0x01, 0x00, 0x00, 0x00, 0x00, 0x01, UID::MSA, 0x00);
}

int runInvocation(const Invocation& invocation, std::ostream& err) {
    // Set before the session runs, because its printing starts as soon as an answer arrives.
    DezeduPrintFilter::instance().setMask(DezeduPrintFilter::ALL);
    const int status = Session(invocation, err).run();
    std::cout.flush();
    return status;
}

int runClient(int argc, const char* const* argv, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.invocation) {
        err << "kelclient: " << parsed.error << '\n' << USAGE;
        // Status 2 is kept for a bad command line, where nothing has been sent; a command that ran
        // gives 0 or 1.
        return 2;
    }
    return runInvocation(*parsed.invocation, err);
}

}  // namespace sim::client
