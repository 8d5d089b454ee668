/*
 * Drives the unit's UDP and TCP communication with real sockets inside a private network. A peer
 * socket sends a request, the unit's threads queue it and hand it through the filter to the ping
 * responder, and the answer comes back as a broadcast for UDP or on the same connection for TCP.
 * The base fixture sets the digits, the factory and the peer socket before it starts the threads,
 * and stops the threads before it takes the factory away. Two derived fixtures start nothing
 * themselves, so that a test can run one receiver and collect from its queue by hand.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comms/CommsController.h"
#include "comms/ConfigIdFilter.h"
#include "comms/DezeduFactoryFilter.h"
#include "comms/IpAddr.h"
#include "comms/Server.h"
#include "dezedu/Packet.h"
#include "platform/UniqueFd.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/comms/PingResponder.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The id that the digits set in SetUp give. UDP datagrams carry it in front of the packet; the TCP
// exchanges here go without it.
const Bytes ID = {0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0xAA, 0xA0};
// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;

Bytes withId(const Bytes& id, const Bytes& packet) {
    Bytes datagram = id;
    datagram.insert(datagram.end(), packet.begin(), packet.end());
    return datagram;
}

// A socket belongs to the network of the thread that creates it, so where this is called decides
// whether it is on the peer's or the unit's side. Port 0 lets the kernel pick a free one. The
// caller owns the descriptor.
int udpSocket(const char* bindTo, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = sim::socketAddress(bindTo, port);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

void sendTo(int fd, const Bytes& bytes, const char* to, std::uint16_t port = 9737) {
    sockaddr_in a = sim::socketAddress(to, port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Gives nothing on a timeout or an error, but an empty vector when a TCP connection was closed by
// the other end. Callers that expect the close use value_or(Bytes{1}), so that a timeout does not
// pass for it.
std::optional<Bytes> receiveFrom(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    Bytes buffer(20000);
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

// The unit in its own network with no links, configuration digits 12 34 56,
// the ping responder as its packet factory and a peer on the other end.
class Network : public ::testing::Test {
protected:
    void SetUp() override {
        if (!network_.ready()) GTEST_SKIP() << "no private network: " << network_.reason();
        const std::uint8_t digits[ConfigIdFilter::DIGITS] = {0x12, 0x34, 0x56};
        ConfigIdFilter::instance().init(digits);
        DezeduFactoryFilter::instance().setFactory(&factory_);
        // Bound before the unit's threads start, so that an answer finds a receiver.
        network_.run([this] { peerUdp_.reset(udpSocket("0.0.0.0", 9737)); });
        if (startAll_) {
            ASSERT_EQ(1, controller_.startupComms());
        }
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp has skipped the test, so the check is needed
        // again here.
        if (!network_.ready()) return;
        // The threads stop first, because they may still hand packets to the factory that is taken
        // away next.
        controller_.shutdownComms();
        DezeduFactoryFilter::instance().setFactory(nullptr);
    }

    // A TCP connection from the peer to the unit, with its request sent at
    // once: the unit closes a connection that stays silent for long.
    platform::UniqueFd connectToUnit(const Bytes& request = {}) {
        int fd = -1;
        // Only the creation and the connect need the peer's network; the socket stays in it and
        // can be used from the test's thread afterwards. A failed connect or a short send gives
        // -1, which the tests catch with valid().
        network_.run([&fd, &request] {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = sim::socketAddress(sim::NetworkSandbox::UNIT_ADDRESS, 9734);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                (!request.empty() && ::send(fd, request.data(), request.size(), 0) !=
                                         static_cast<ssize_t>(request.size()))) {
                ::close(fd);
                fd = -1;
            }
        });
        return platform::UniqueFd(fd);
    }

    sim::NetworkSandbox& network_ = sim::programNetwork();
    CommsController controller_{PortMap(0, 0)};
    // Declared after the controller it is built from, so it is destroyed before the controller.
    sim::ScopedInstall<OutboundQueue> outbound_{controller_};
    PingResponder factory_;
    platform::UniqueFd peerUdp_;
    bool startAll_ = true;
};

// Only the UDP receiver runs: nothing collects what it queues.
class UdpReceiverAlone : public Network {
protected:
    // SetUp runs after the constructor, so the flag is already off when it decides whether to
    // start everything.
    UdpReceiverAlone() { startAll_ = false; }
};

// Only the TCP server runs: the test takes its requests and replies itself.
class TcpServerAlone : public UdpReceiverAlone {
protected:
    // True once the server queued a request, now the one being answered.
    bool takeRequest() {
        const auto deadline = std::chrono::steady_clock::now() + ANSWER;
        // Zero means that nothing is queued yet, so the call is repeated until a request arrives
        // or the deadline passes.
        while (Server::instance().retrieveTcpBytes(request_.data(), Server::RECORD_SIZE) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    Bytes request_ = Bytes(Server::RECORD_SIZE);
};

TEST_F(Network, AUdpPingIsAnsweredByBroadcastWithTheConfigurationId) {
    sendTo(peerUdp_.get(), withId(ID, PingResponder::ping()), sim::NetworkSandbox::UNIT_ADDRESS);
    EXPECT_EQ(withId(ID, PingResponder::echo(120)),
              receiveFrom(peerUdp_.get(), ANSWER).value_or(Bytes{}));
    ASSERT_TRUE(factory_.waitFor(1, ANSWER));
    // The factory sees UDP packets as coming from port 120 and TCP ones as coming from port 121.
    EXPECT_EQ(120, factory_.received()[0].first);
}

TEST_F(Network, AnOversizedDatagramIsCutToTheLargestPacket) {
    Bytes big = withId(ID, {0x60, 0x60, 0xFF, 0x46});
    // The 10300 bytes are 8 of id and 10292 of packet. The unit takes 10290 in all, so the packet
    // arrives with 10282 bytes and its last ten are lost.
    big.resize(10300, 0x11);
    sendTo(peerUdp_.get(), big, sim::NetworkSandbox::UNIT_ADDRESS);
    ASSERT_TRUE(factory_.waitFor(1, ANSWER));
    EXPECT_EQ(10290u - 8u, factory_.received()[0].second.size());
    EXPECT_EQ(120, factory_.received()[0].first);
}

TEST_F(Network, ANetListOfTheLargestSizeGoesOutWhole) {
    Bytes list = {0x70, 0x70, 0xFF, 0x69};
    list.resize(Packet::MAX_NET_SIZE, 0x22);
    // Sent again while nothing arrives: a datagram of a dozen fragments may be
    // lost on a loaded machine, and UDP promises nothing more.
    std::optional<Bytes> received;
    for (int attempt = 0; attempt < 10 && !received; ++attempt) {
        controller_.queueBytes(120, static_cast<int>(list.size()), list.data());
        received = receiveFrom(peerUdp_.get(), 1s);
    }
    // The limit counts the packet alone: a list of exactly MAX_NET_SIZE bytes arrives with the
    // eight id bytes on top.
    EXPECT_EQ(withId(ID, list), received.value_or(Bytes{}));
}

TEST_F(Network, APacketBeyondTheNetLimitIsReportedAsAFailedSend) {
    // One byte more than the size that the test above gets through.
    Bytes tooLong(Packet::MAX_NET_SIZE + 1, 0x22);
    testing::internal::CaptureStdout();
    UdpClient client;
    EXPECT_EQ(0, client.transmitBytes(static_cast<int>(tooLong.size()), tooLong.data()));
    const std::string out = testing::internal::GetCapturedStdout();
    // The unit's threads may write lines of their own between the two.
    const std::size_t failed = out.find("UdpClient::transmitBytes - Send failed\n");
    ASSERT_NE(std::string::npos, failed) << out;
    // The search starts at the failure line, so an ERRNO line written earlier does not count.
    EXPECT_NE(std::string::npos, out.find("ERRNO = " + std::to_string(EMSGSIZE) + "\n", failed))
        << out;
}

TEST_F(Network, DatagramsNotForThisUnitGetNothing) {
    Bytes otherId = ID;
    // Differs from the unit's id in a single bit, 0xAA against 0xAB, with a valid ping behind it.
    otherId[6] = 0xAB;
    sendTo(peerUdp_.get(), withId(otherId, PingResponder::ping()),
           sim::NetworkSandbox::UNIT_ADDRESS);
    // Six bytes are too few to hold the id.
    sendTo(peerUdp_.get(), Bytes(ID.begin(), ID.begin() + 6), sim::NetworkSandbox::UNIT_ADDRESS);
    // The id matches, but the three bytes after it are one short of a packet header.
    sendTo(peerUdp_.get(), withId(ID, {0x70, 0x70, 0x01}), sim::NetworkSandbox::UNIT_ADDRESS);
    // This one does reach the factory, which sends nothing back for an echo; it is the first of
    // the two packets counted below.
    sendTo(peerUdp_.get(), withId(ID, PingResponder::echo(3)), sim::NetworkSandbox::UNIT_ADDRESS);
    // A valid ping with the right id, but sent from the unit's own address, is ignored; the
    // loopback socket below tries the same from 127.0.0.1.
    platform::UniqueFd own(udpSocket(sim::NetworkSandbox::UNIT_ADDRESS, 0));
    sendTo(own.get(), withId(ID, PingResponder::ping()), sim::NetworkSandbox::UNIT_ADDRESS);
    platform::UniqueFd loop(udpSocket("127.0.0.1", 0));
    sendTo(loop.get(), withId(ID, PingResponder::ping()), "127.0.0.1");
    // Sent last and taken in order: once it has been dealt with, so has all the rest.
    const Bytes marker = {0x60, 0x60, 0x01, 0x46};
    sendTo(peerUdp_.get(), withId(ID, marker), sim::NetworkSandbox::UNIT_ADDRESS);

    ASSERT_TRUE(factory_.waitFor(2, ANSWER));
    std::vector<std::pair<int, Bytes>> received = factory_.received();
    ASSERT_EQ(2u, received.size()) << "only the echo and the marker reach the factory";
    EXPECT_EQ(PingResponder::echo(3), received[0].second);
    EXPECT_EQ(marker, received[1].second);
    // The wait can be short, because the marker, taken last, has already reached the factory.
    EXPECT_FALSE(receiveFrom(peerUdp_.get(), 300ms)) << "an answer went out";
}

TEST_F(Network, ATcpPingIsAnsweredOnItsConnectionWhichIsThenClosed) {
    platform::UniqueFd client = connectToUnit(PingResponder::ping());
    ASSERT_TRUE(client.valid());
    EXPECT_EQ(PingResponder::echo(121), receiveFrom(client.get(), ANSWER).value_or(Bytes{}));
    // An empty read means the unit closed the connection; a timeout would give Bytes{1} and fail.
    EXPECT_EQ(Bytes{}, receiveFrom(client.get(), ANSWER).value_or(Bytes{1}))
        << "the connection stays open";
}

TEST_F(Network, TheTcpServerOutlivesSilentAndEarlyClosingClients) {
    platform::UniqueFd silent = connectToUnit();
    ASSERT_TRUE(silent.valid());
    // Nothing is sent on this connection, so the close must come from the unit's own limit on
    // silence.
    EXPECT_EQ(Bytes{}, receiveFrom(silent.get(), ANSWER).value_or(Bytes{1}))
        << "a silent client was not closed";

    // Connects and closes again at once, without a request.
    connectToUnit().reset();
    // The first ping shows that the server survived both clients, the second that it goes on
    // accepting after an answer.
    for (int i = 0; i < 2; ++i) {
        platform::UniqueFd client = connectToUnit(PingResponder::ping());
        ASSERT_TRUE(client.valid());
        EXPECT_EQ(PingResponder::echo(121), receiveFrom(client.get(), ANSWER).value_or(Bytes{}))
            << "client " << i;
    }
}

// Standard output kept in a file while this lives, so that a test can wait
// for a line the unit's threads write.
class WatchedStdout {
public:
    WatchedStdout() {
        // The name is removed as soon as the file is open; the file itself lasts until its last
        // descriptor is closed, so nothing is left behind.
        char name[] = "/tmp/kel-stdout-XXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
        // Text buffered before this point belongs to the old output and must leave before
        // descriptor 1 is pointed at the file.
        std::fflush(stdout);
        saved_ = ::dup(1);
        ::dup2(file_, 1);
    }
    // A copy would restore and close the same descriptors a second time.
    WatchedStdout(const WatchedStdout&) = delete;
    WatchedStdout& operator=(const WatchedStdout&) = delete;
    ~WatchedStdout() {
        // Flushed while descriptor 1 still leads to the file, so that watched text does not spill
        // into the restored output.
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(file_);
    }
    // Sees only what has been flushed to the file. The text is looked for at least once, even with
    // a timeout of zero.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::string written;
            char buffer[4096];
            ssize_t n = 0;
            // Descriptor 1 shares its file position with file_, so a plain read would move the
            // place where the next line is written; pread leaves it alone. The file is read whole
            // from the start each round, so text that spans two chunks or arrives in pieces is
            // still found.
            for (off_t at = 0; (n = ::pread(file_, buffer, sizeof buffer, at)) > 0; at += n)
                written.append(buffer, n);
            if (written.find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
    }

private:
    int file_ = -1;
    int saved_ = -1;
};

TEST_F(UdpReceiverAlone, AFullQueueDropsTheNextDatagramUntilOneIsCollected) {
    CommsController& controller = controller_;
    ASSERT_EQ(1, controller.startThread(120));
    bool dropped = false;
    {
        // The block ends the redirection before the result is checked, so that a failure message
        // goes to the real output.
        WatchedStdout out;
        for (int i = 0; i < 16; ++i) {
            sendTo(peerUdp_.get(), withId(ID, PingResponder::ping()),
                   sim::NetworkSandbox::UNIT_ADDRESS);
        }
        // Nothing collects what is queued: the line comes with the 16th.
        dropped = out.waitFor("UdpServerKel::serverListen() -  Failed To Queue UDP Bytes", ANSWER);
    }
    EXPECT_TRUE(dropped);

    Bytes out(NETWORK_BUFFER_SIZE);
    int collected = 0;
    while (controller.udpServer().retrieveUdpBytes(out.data(), NETWORK_BUFFER_SIZE) > 0)
        ++collected;
    // The queue holds 15 datagrams: of the 16 sent, the last was dropped and the others are still
    // there to collect.
    EXPECT_EQ(15, collected);
    sendTo(peerUdp_.get(), withId(ID, {0x60, 0x60, 0x01, 0x46}), sim::NetworkSandbox::UNIT_ADDRESS);
    int more = 0;
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    while (more == 0 && std::chrono::steady_clock::now() < deadline) {
        more = controller.udpServer().retrieveUdpBytes(out.data(), NETWORK_BUFFER_SIZE);
        if (more == 0) std::this_thread::sleep_for(10ms);
    }
    // Once the queue has been emptied a new datagram is taken again. Twelve bytes were sent and
    // four come back, as the id is already off.
    EXPECT_EQ(4, more);
    controller.cancelThread(120);
}

TEST_F(Network, AReplyGoesOnlyToTheConnectionThatAskedForIt) {
    // No request is being answered yet, so there is no connection to write to and the result is 0.
    EXPECT_EQ(0, Server::instance().transmitBytes(4, PingResponder::ping().data()));

    const Bytes status = {0x60, 0x60, 0x01, 0x46};
    // The ping responder does not answer this type, so the connection stays open with its request
    // unanswered.
    platform::UniqueFd first = connectToUnit(status);
    ASSERT_TRUE(first.valid());
    // Without this wait the second connection could arrive before the first request had been
    // taken.
    ASSERT_TRUE(factory_.waitFor(1, ANSWER));

    platform::UniqueFd second = connectToUnit(PingResponder::ping());
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(PingResponder::echo(121), receiveFrom(second.get(), ANSWER).value_or(Bytes{}));
    // A late reply to the first request has nowhere to go.
    controller_.queueBytes(121, 4, status.data());
    // The first client reads an end of stream and no bytes: neither the second client's echo nor
    // the late reply came its way.
    EXPECT_EQ(Bytes{}, receiveFrom(first.get(), ANSWER).value_or(Bytes{1}));
}

TEST_F(TcpServerAlone, TheReplyToARequestWhoseConnectionWasReplacedIsDropped) {
    Server& server = Server::instance();
    // The server is set up by hand before its thread starts, since this fixture does not call
    // startupComms.
    server.init();
    ASSERT_EQ(1, controller_.startThread(121));
    const Bytes status = {0x60, 0x60, 0x01, 0x46};
    const Bytes reply = PingResponder::echo(121);
    const int length = static_cast<int>(reply.size());

    platform::UniqueFd first = connectToUnit(status);
    ASSERT_TRUE(first.valid());
    // From here the first request is the one being answered, which the second connection does not
    // change.
    ASSERT_TRUE(takeRequest());
    platform::UniqueFd second = connectToUnit(status);
    ASSERT_TRUE(second.valid());
    // Accepting the second connection closed the first.
    EXPECT_EQ(Bytes{}, receiveFrom(first.get(), ANSWER).value_or(Bytes{1}));
    // The second connection is open, but its request has not been taken yet, so the reply still
    // counts as the first one's and is refused with 0.
    EXPECT_EQ(0, server.transmitBytes(length, reply.data()))
        << "the first request's reply went to the second client";

    // Taking the second request ties replies to the second connection, and the same bytes now go
    // out.
    ASSERT_TRUE(takeRequest());
    EXPECT_EQ(1, server.transmitBytes(length, reply.data()));
    EXPECT_EQ(reply, receiveFrom(second.get(), ANSWER).value_or(Bytes{}));
}

TEST_F(Network, InterfaceAddressesAreThoseOfEth0) {
    IpAddr& addresses = IpAddr::instance();
    ASSERT_EQ(1, addresses.init());
    // A second init must succeed as well.
    ASSERT_EQ(1, addresses.init());
    EXPECT_EQ((Bytes{10, 77, 0, 1}), Bytes(addresses.getIpAddress(), addresses.getIpAddress() + 4));
    std::uint8_t forMessages[4] = {};
    // Through the InterfaceAddress type the address is written into the caller's four bytes
    // instead of being returned as a pointer.
    static_cast<InterfaceAddress&>(addresses).getIpAddress(forMessages);
    EXPECT_EQ((Bytes{10, 77, 0, 1}), Bytes(forMessages, forMessages + 4));
    std::uint8_t mask[4] = {};
    ASSERT_EQ(1, addresses.retrieveNetmask(mask));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0x00}), Bytes(mask, mask + 4));
    std::uint8_t mac[6] = {};
    ASSERT_EQ(1, addresses.getMacAddress(mac));
    // The array starts as zeros, so this fails if nothing was written; the test relies on no
    // particular hardware address.
    EXPECT_NE(Bytes(6, 0), Bytes(mac, mac + 6));
}

// The queries run on a thread of its own in a network without interfaces:
// the test program's other tests share the program's network.
TEST(NetworkWithoutEth0, InterfaceQueriesReportFailure) {
    bool unshared = false;
    std::string out;
    std::thread([&] {
        // Unshare moves only the calling thread into the new, empty network, and that ends with
        // the thread.
        unshared = ::unshare(CLONE_NEWNET) == 0;
        if (!unshared) return;
        IpAddr& addresses = IpAddr::instance();
        // The init succeeds even without the interface; the failures show only in the queries that
        // follow.
        ASSERT_EQ(1, addresses.init());
        testing::internal::CaptureStdout();
        EXPECT_EQ((Bytes{0, 0, 0, 0}),
                  Bytes(addresses.getIpAddress(), addresses.getIpAddress() + 4));
        // Filled with sevens so that the comparisons below can tell an untouched array from one
        // that a failed query had cleared.
        std::uint8_t mask[4] = {7, 7, 7, 7};
        EXPECT_EQ(0, addresses.retrieveNetmask(mask));
        std::uint8_t mac[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(0, addresses.getMacAddress(mac));
        EXPECT_EQ(Bytes(6, 7), Bytes(mac, mac + 6));
        EXPECT_EQ(Bytes(4, 7), Bytes(mask, mask + 4));
        out = testing::internal::GetCapturedStdout();
    }).join();
    // The skip has to wait for the join: inside the lambda it would leave only the thread's
    // function, and the checks below would still run.
    if (!unshared) GTEST_SKIP() << "no private network: cannot create a namespace";
    EXPECT_NE(std::string::npos, out.find("IpAddr::Local IP Address Unavailable"));
    EXPECT_NE(std::string::npos, out.find("IpAddr::retrieveNetmask - Netmask Address Unavailable"));
}

}  // namespace
