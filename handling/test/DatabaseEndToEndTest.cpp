/*
 * Sends user-database requests to a running unit through real sockets and checks both its replies
 * and what its flash keeps. The peer's side asks: ask() addresses and serialises a request, sends
 * it over the transport the test parameter names and returns the bare reply, so the test compares
 * the same bytes for TCP and UDP. An empty reply stands for a failed connection, a timeout or a
 * wrong datagram prefix. The servers keep running while the test swaps the installed handling for
 * one over a second store on the same flash.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "FactoryFixture.h"
#include "comms/ConfigIdFilter.h"
#include "comms/Server.h"
#include "comms/Udp.h"
#include "core/CoreLock.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "handling/DatabaseHandlingKel.h"
#include "platform/UniqueFd.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/DatabaseUnit.h"
#include "store/PersistDB.h"

namespace keltest {
namespace {

using namespace std::chrono_literals;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;

const UID msa = uid(UID::MSA, 9);
const UID cipB = uid(UID::CIP, 2);
// What precedes every datagram of a unit with configuration digits 12 34 56.
const std::uint8_t DIGITS[ConfigIdFilter::DIGITS] = {0x12, 0x34, 0x56};
// The digits stand at offsets 3 to 5. overUdp() puts these eight bytes before a request and
// accepts a reply only with the same eight before it.
const Bytes ID = {0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0xAA, 0xA0};

enum class Transport { TCP, UDP };

UnicodeString name(const char* text) {
    return sim::unicodeText(text);
}

// Waits for one reply on either kind of socket. A timeout or an error gives nullopt; a TCP
// connection closed without an answer gives an empty buffer, since recv then returns 0.
std::optional<Bytes> receiveFrom(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(ANSWER).count())) <= 0) {
        return std::nullopt;
    }
    // Room for the largest packet plus the UDP prefix, because recv silently cuts a datagram that
    // does not fit.
    Bytes buffer(Packet::MAX_NET_SIZE + ID.size());
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// The management software asks the unit from the peer's side, one request at
// a time, over TCP or UDP.
class DatabaseEndToEnd : public DatabaseUnit, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        // Skipping returns from SetUp, so startUnit() is not reached; TearDown still runs and
        // checks ready() itself.
        if (!network_.ready()) GTEST_SKIP() << "no private network: " << network_.reason();
        network_.run([this] {
            // Created inside run(), the socket belongs to the peer's side; later sends and
            // receives use its descriptor from outside run().
            peerUdp_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            const int on = 1;
            ::setsockopt(peerUdp_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            // The same port number as the unit's, so a reply arrives here whether it goes to the
            // sender's port or to the fixed one.
            sockaddr_in a = sim::socketAddress("0.0.0.0", DEZEDU_UDP_PORT);
            ::bind(peerUdp_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        });
        startUnit(DIGITS);
    }

    // The request from the management software and the unit's one reply.
    Bytes ask(UidPacket&& request) {
        request.setUids(self, msa);
        Bytes bytes(static_cast<std::size_t>(request.getStreamSize()));
        request.toStream(bytes.data());
        return GetParam() == Transport::TCP ? overTcp(bytes) : overUdp(bytes);
    }
    Bytes overTcp(const Bytes& request) {
        platform::UniqueFd client;
        network_.run([&] {
            client.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in a = sim::socketAddress(sim::NetworkSandbox::UNIT_ADDRESS, DEZEDU_TCP_PORT);
            if (::connect(client.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::send(client.get(), request.data(), request.size(), 0) !=
                    static_cast<ssize_t>(request.size())) {
                // An invalid descriptor tells the code after run() that the connection or the
                // complete send failed.
                client.reset();
            }
        });
        if (!client.valid()) return {};
        return receiveFrom(client.get()).value_or(Bytes{});
    }
    Bytes overUdp(const Bytes& request) {
        Bytes datagram = ID;
        datagram.insert(datagram.end(), request.begin(), request.end());
        sockaddr_in to = sim::socketAddress(sim::NetworkSandbox::UNIT_ADDRESS, DEZEDU_UDP_PORT);
        ::sendto(peerUdp_.get(), datagram.data(), datagram.size(), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
        const Bytes reply = receiveFrom(peerUdp_.get()).value_or(Bytes{});
        // Less than a whole prefix, which includes no reply at all, or a different prefix counts
        // as no answer.
        if (reply.size() < ID.size() || !std::equal(ID.begin(), ID.end(), reply.begin())) return {};
        return Bytes(reply.begin() + static_cast<std::ptrdiff_t>(ID.size()), reply.end());
    }

    // The expected reply byte by byte: the purpose at offset 20 and TRUE at offset 21.
    static Bytes result(std::uint32_t purpose) {
        Bytes bytes = addressed(DatabaseResult::TYPE, DatabaseResult::STREAM_SIZE, msa, self);
        bytes[20] = static_cast<std::uint8_t>(purpose);
        bytes[21] = 1;
        return bytes;
    }
    static Bytes gotRights(const char* user) {
        DatabaseUserDataKel reply(msa, DatabaseUserData::GOT_RIGHTS, name(user));
        reply.setUids(msa, self);
        Bytes bytes(static_cast<std::size_t>(reply.getStreamSize()));
        reply.toStream(bytes.data());
        return bytes;
    }

    // The users as listed to the management software, in name order.
    std::vector<UnicodeString> listedUsers() {
        const Bytes reply = ask(DatabaseKel(self, Database::GET_USER_LIST));
        const DatabaseUserListNetKel list(WireBytes(reply.data(), reply.size()));
        EXPECT_EQ(DatabaseUserListNet::TYPE, list.getType());
        std::vector<UnicodeString> names = list.getUserNames();
        std::sort(names.begin(), names.end());
        return names;
    }
    RightsPacket::Rights listedRights(const char* user) {
        const Bytes reply =
            ask(DatabaseUserDataKel(self, DatabaseUserData::GET_RIGHTS, name(user)));
        const DatabaseRightsNetKel list(WireBytes(reply.data(), reply.size()));
        EXPECT_EQ(DatabaseRightsNet::TYPE, list.getType());
        return list.getRights();
    }

    // The store is the communications thread's: read it under the core lock,
    // as the unit's other threads do.
    static int login(PersistDB& store, const char* user, const char* password) {
        const CoreLockHolder core;
        return store.loginUser(name(user), name(password));
    }

    // Opened for both transports but used only by overUdp().
    platform::UniqueFd peerUdp_;
};

TEST_P(DatabaseEndToEnd, UsersAndRightsSetOverTheNetworkAreThereAfterARestart) {
    // The test never creates admin: store_.init() in startUnit() puts it there, and the second
    // init() must not add another.
    const std::vector<UnicodeString> users{name("admin"), name("ann")};
    const RightsPacket::Rights rights{{cipA, RightsPacket::NORMAL},
                                      {cipB, RightsPacket::PREEMPTIVE}};

    EXPECT_EQ(result(DatabaseResult::USER_CREATED),
              ask(DatabaseNewUserKel(self, name("ann"), name("secret"), 1)));
    EXPECT_EQ(result(DatabaseResult::USER_CREATED),
              ask(DatabaseNewUserKel(self, name("bob"), name("bobpw"), 1)));
    EXPECT_EQ((std::vector<UnicodeString>{name("admin"), name("ann"), name("bob")}), listedUsers());
    EXPECT_EQ(gotRights("ann"),
              ask(DatabaseRightsNetKel(self, name("ann"), {cipA, cipB},
                                       {RightsPacket::NORMAL, RightsPacket::PREEMPTIVE})));
    EXPECT_EQ(rights, listedRights("ann"));
    // With priority 1 a login gives 0, an ordinary user; after the update to priority 15 the same
    // user's login gives 1.
    EXPECT_EQ(0, login(store_, "ann", "secret"));
    EXPECT_EQ(result(DatabaseResult::UPDATED_USER),
              ask(DatabaseUpdateUserKel(self, name("ann"), name("ann"), name("newpw"), 15)));
    EXPECT_EQ(1, login(store_, "ann", "newpw"));
    EXPECT_EQ(result(DatabaseResult::USER_DELETED), ask(DatabaseDeleteUserKel(self, name("bob"))));
    EXPECT_EQ(users, listedUsers());

    // A restart: a new store loads the flash, and the handling works on it.
    PersistDB restarted(flash_);
    // This comes before the new handling is installed, so a failure here leaves handling_ in
    // place.
    ASSERT_EQ(1, restarted.init());
    DatabaseHandlingKel again(restarted);
    DatabaseMessageHandling::install(&again);
    EXPECT_EQ(users, listedUsers());
    EXPECT_EQ(rights, listedRights("ann"));
    EXPECT_EQ(1, login(restarted, "ann", "newpw"));
    // 2 means a wrong password and 4 a name that is not stored, so the update and the deletion
    // both reached the flash.
    EXPECT_EQ(2, login(restarted, "ann", "secret"));
    EXPECT_EQ(4, login(restarted, "bob", "bobpw"));
    // The local handling and store end with this function, while the servers run on until
    // TearDown; handling_ must be back before that, or a request would reach a destroyed object.
    DatabaseMessageHandling::install(&handling_);
}

INSTANTIATE_TEST_SUITE_P(Transports, DatabaseEndToEnd,
                         ::testing::Values(Transport::TCP, Transport::UDP),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             // Names the runs Tcp and Udp; without it gtest numbers them 0 and 1.
                             return info.param == Transport::TCP ? "Tcp" : "Udp";
                         });

}  // namespace
}  // namespace keltest
