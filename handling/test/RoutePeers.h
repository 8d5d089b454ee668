#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dezedu/Route.h"
#include "dezedu/UID.h"
#include "dezedu/WireBytes.h"
#include "sim/board/LinkPeer.h"

namespace keltest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 20s;
// How often a user station polls its link when it has nothing to send.
constexpr auto POLL_PERIOD = 5ms;

using sim::peer::wire;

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
    explicit Station(sim::Cable& cable, std::chrono::microseconds pollPeriod = POLL_PERIOD)
        : dov_(cable), pollPeriod_(pollPeriod) {}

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
    const std::chrono::microseconds pollPeriod_;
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

}  // namespace keltest
