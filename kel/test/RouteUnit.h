#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "comms/CommsController.h"
#include "core/CorePortQueries.h"
#include "dezedu/Route.h"
#include "dezedu/UID.h"
#include "dezedu/WireBytes.h"
#include "kel/RouteHandlingKel.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"

namespace keltest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 20s;
// How often a user station polls its link when it has nothing to send.
constexpr auto POLL_PERIOD = 5ms;

// The wire form of a message.
template <class Message>
Bytes wire(const Message& message) {
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

// The bytes with another source UID: a peer's own address.
Bytes from(Bytes bytes, const UID& source);

// The eight hops of a route, hop 0 first.
std::vector<std::uint32_t> hops(const Route& route);

// The message read back from bytes the unit sent.
template <class Message>
Message read(const Bytes& bytes) {
    return Message(WireBytes(bytes.data(), static_cast<int>(bytes.size())));
}

// A user station on a DOV-side link: sends packets in data frames and polls
// for the unit's packets, each frame with the next sequence number.
class Station {
public:
    explicit Station(sim::Cable& cable) : dov_(cable) {}

    // True when the unit acknowledged the packet.
    bool send(const Bytes& packet);
    // Polls once every poll period until a packet of the type arrives, keeping
    // the others; nothing when none came in time.
    std::optional<Bytes> await(std::uint8_t type, std::chrono::milliseconds timeout = ANSWER);
    // Every packet collected so far and not yet awaited.
    const std::vector<Bytes>& kept() const { return kept_; }

private:
    std::uint8_t next();
    std::optional<Bytes> take(std::uint8_t type);

    sim::FakeDov dov_;
    std::uint8_t sequence_ = 0;
    std::vector<Bytes> kept_;
};

// What a peer on a CIP-side link received in data frames, read in order.
class CipSideReader {
public:
    explicit CipSideReader(const sim::FakeCip& peer) : peer_(peer) {}
    // The next packet of the type after those already read; nothing in time.
    std::optional<Bytes> await(std::uint8_t type, std::chrono::milliseconds timeout = ANSWER);
    // True when the unit acknowledged a packet of the peer's after those already read.
    bool awaitAcknowledge();

private:
    std::optional<sim::peer::Frame> next(const std::function<bool(const sim::peer::Frame&)>& wanted,
                                         std::chrono::milliseconds timeout);

    const sim::FakeCip& peer_;
    std::size_t read_ = 0;
};

// One unit of two DOV-side and two CIP-side ports on the simulated board with
// its communications running and the packet factory, the route handling and
// the core's port queries installed, as start-up installs them. The live
// database holds what discovery records for its cables:
//   1 dovA, 2 dovB (stations, their own port 1),
//   129 cipA (a computer's pod, its port 1),
//   130 kelDown (a unit whose DOV-side port 1 is cabled here; it reaches cipR).
// Peers stand in for each of them.
class RouteUnit : public ::testing::Test {
protected:
    static const UID self, dovA, dovB, cipA, cipR, kelDown;

    void SetUp() override;
    void TearDown() override;

    // Starts the communications with the computer and the unit on their ports.
    void start();
    // The pending request of the route handling, read under the core lock.
    static bool requestPending();
    // Waits until the matrix has the input switched with the settings, or not
    // switched at all when the settings are 0.
    bool awaitSwitch(int dovIndex, int cipIndex, int settings);

    // The station asks for a route and switches what it is granted; the route.
    std::optional<Route> connect(Station& station, const UID& dov, const UID& cip, int keymse,
                                 int video);

    // First: the threads started afterwards run in the private network.
    sim::NetworkSandbox network_;
    sim::ScopedIdentity identity_{self};
    sim::Board board_{2, 2};
    CommsController controller_{PortMap(2, 2)};
    RouteHandlingKel handling_;
    CorePortQueries queries_;
    // The peers on the cables: silent cables would stretch every sweep of the link master.
    sim::FakeCip pod_{board_.cable(129)};
    sim::FakeCip kel_{board_.cable(130)};
    Station a_{board_.cable(1)};
    Station b_{board_.cable(2)};
};

}  // namespace keltest
