#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "RouteUnit.h"
#include "comms/ConfigIdFilter.h"
#include "comms/Port.h"
#include "comms/Server.h"
#include "comms/Udp.h"
#include "core/RouteHandler.h"
#include "dezedu/DevicePing.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "platform/UniqueFd.h"
#include "sim/board/NetworkSandbox.h"

namespace keltest {
namespace {

using sim::FakeCip;

constexpr std::uint32_t SHARED = RouteHandler::SHARED;
// The station that asks over the network: no link of the unit leads to it.
const UID station = UID(0x01, 0x02, 0x03, 0, 0, 9, UID::DOV, 0x07);
// The unit's configuration digits and the ID that carries them on UDP.
const std::uint8_t DIGITS[ConfigIdFilter::DIGITS] = {0x12, 0x34, 0x56};
const Bytes ID = {0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0xAA, 0xA0};

std::optional<Bytes> receiveOn(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    Bytes buffer(20000);
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// A peer on the unit's network, speaking over UDP (port 120) or TCP (121).
// Over TCP each request has a connection of its own, where its answers come.
class NetworkPeer {
public:
    NetworkPeer(sim::NetworkSandbox& network, int port)
        : network_(network), tcp_(port == Port::TCP_NUMBER) {
        if (tcp_) return;
        network_.run([this] {
            udp_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            const int on = 1;
            ::setsockopt(udp_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in a = sim::socketAddress("0.0.0.0", DEZEDU_UDP_PORT);
            ::bind(udp_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        });
    }

    bool send(const Bytes& packet) {
        if (!tcp_) {
            Bytes datagram = ID;
            datagram.insert(datagram.end(), packet.begin(), packet.end());
            sockaddr_in a = sim::socketAddress(sim::NetworkSandbox::UNIT_ADDRESS, DEZEDU_UDP_PORT);
            return ::sendto(udp_.get(), datagram.data(), datagram.size(), 0,
                            reinterpret_cast<sockaddr*>(&a), sizeof a) > 0;
        }
        bool sent = false;
        network_.run([&] {
            connection_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in a = sim::socketAddress(sim::NetworkSandbox::UNIT_ADDRESS, DEZEDU_TCP_PORT);
            sent = ::connect(connection_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                   ::send(connection_.get(), packet.data(), packet.size(), 0) ==
                       static_cast<ssize_t>(packet.size());
        });
        return sent;
    }

    // The next packet of the type the unit sent this way, keeping the others.
    std::optional<Bytes> await(std::uint8_t type) {
        const auto deadline = std::chrono::steady_clock::now() + ANSWER;
        for (;;) {
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if ((*it)[3] != type) continue;
                Bytes packet = *it;
                kept_.erase(it);
                return packet;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return std::nullopt;
            const std::optional<Bytes> burst =
                receiveOn(tcp_ ? connection_.get() : udp_.get(), left);
            if (!burst) return std::nullopt;
            split(*burst);
        }
    }

private:
    // Datagrams carry one packet behind the ID; a stream carries packets back to back.
    void split(const Bytes& burst) {
        if (!tcp_) {
            if (burst.size() > ID.size() + 3)
                kept_.emplace_back(burst.begin() + ID.size(), burst.end());
            return;
        }
        stream_.insert(stream_.end(), burst.begin(), burst.end());
        while (stream_.size() >= 4 && stream_.size() >= stream_[2] + 3u) {
            kept_.emplace_back(stream_.begin(), stream_.begin() + stream_[2] + 3);
            stream_.erase(stream_.begin(), stream_.begin() + stream_[2] + 3);
        }
    }

    sim::NetworkSandbox& network_;
    const bool tcp_;
    platform::UniqueFd udp_;
    platform::UniqueFd connection_;
    Bytes stream_;
    std::vector<Bytes> kept_;
};

// Route messages from the management software's network: the routing
// table hands route messages for a DOV or a CIP to the route handling
// whatever port they arrive on.
class RouteOverNetwork : public RouteUnit, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        if (!network_.ready()) GTEST_SKIP() << "no private network: " << network_.reason();
        RouteUnit::SetUp();
        ConfigIdFilter::instance().init(DIGITS);
        start();
        peer_ = std::make_unique<NetworkPeer>(network_, GetParam());
    }
    void TearDown() override {
        if (network_.ready()) RouteUnit::TearDown();
    }

    std::unique_ptr<NetworkPeer> peer_;
};

// The network port has no link: a request for a computer cabled here is
// refused as the unit being busy, and the port is pinged so that discovery
// would learn who asked.
TEST_P(RouteOverNetwork, ARequestForACabledComputerIsRefusedAsBusyAndThePortPinged) {
    ASSERT_TRUE(peer_->send(wire(RouteRequestKel(cipA, station, SHARED, SHARED))));
    const std::optional<Bytes> refusal = peer_->await(RouteRefuse::TYPE);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::KEL_BUSY),
              read<RouteRefuseKel>(*refusal).getReason());
    EXPECT_EQ(station, read<RouteRefuseKel>(*refusal).getDestination());
    // UDP carries the ping too; a TCP connection carries one answer and is closed.
    EXPECT_EQ(GetParam() == Port::UDP_NUMBER, peer_->await(DevicePing::TYPE).has_value());
    EXPECT_FALSE(requestPending());
    EXPECT_TRUE(board_.matrix().calls().empty());

    // A station's own request is not held up.
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipA, dovA, SHARED, SHARED))));
    EXPECT_TRUE(a_.await(RouteInfo::TYPE));
}

// A request for a computer further on is passed on and stays pending: the
// route information that comes back has no link towards the asker, and
// every station is refused as busy until the network port unlocks it.
TEST_P(RouteOverNetwork, ARequestPassedOnFromTheNetworkHoldsTheUnitUntilTheNetworkUnlocksIt) {
    CipSideReader down(kel_);
    ASSERT_TRUE(peer_->send(wire(RouteRequestKel(cipR, station, SHARED, SHARED))));
    ASSERT_TRUE(down.await(RouteRequest::TYPE));
    kel_.script(
        {FakeCip::data(wire(RouteInfoKel(station, cipR, Route(1, 129, 1, 130), SHARED, SHARED)))});
    ASSERT_TRUE(down.awaitAcknowledge());
    // The second request is taken in a later pass than the route information.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipA, dovA, SHARED, SHARED))));
        const std::optional<Bytes> refusal = a_.await(RouteRefuse::TYPE);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::KEL_BUSY),
                  read<RouteRefuseKel>(*refusal).getReason());
    }
    EXPECT_TRUE(requestPending());

    ASSERT_TRUE(peer_->send(from(wire(RouteUnlockKel(self)), station)));
    const std::optional<Bytes> unlock = down.await(RouteUnlock::TYPE);
    ASSERT_TRUE(unlock);
    EXPECT_EQ(kelDown1, read<RouteUnlockKel>(*unlock).getDestination());
    EXPECT_FALSE(requestPending());
    ASSERT_TRUE(a_.send(wire(RouteRequestKel(cipA, dovA, SHARED, SHARED))));
    EXPECT_TRUE(a_.await(RouteInfo::TYPE));
}

// A route addition switches only the input it arrives on: never a network port.
TEST_P(RouteOverNetwork, ARouteAdditionFromTheNetworkSwitchesNothing) {
    ASSERT_TRUE(peer_->send(wire(RouteAddKel(cipA, station, Route(1, 129, 1, 1), SHARED, SHARED))));
    ASSERT_TRUE(peer_->send(wire(RouteRequestKel(cipA, station, SHARED, SHARED))));
    ASSERT_TRUE(peer_->await(RouteRefuse::TYPE)) << "both were handled";
    EXPECT_TRUE(board_.matrix().calls().empty());
}

INSTANTIATE_TEST_SUITE_P(UdpAndTcp, RouteOverNetwork,
                         ::testing::Values(Port::UDP_NUMBER, Port::TCP_NUMBER),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == Port::UDP_NUMBER ? "Udp" : "Tcp";
                         });

}  // namespace
}  // namespace keltest
