/*
 * Implements the peers with which the route tests talk to the unit. A station drives its own link:
 * each send or poll is one exchange with the next sequence number, and packets nobody has asked
 * for yet wait in kept_ until a later await takes them. The CIP-side reader sends nothing; it
 * walks through what its peer has received, moving read_ forward and never back. Both waits end at
 * a deadline with an empty result.
 */
#include "RoutePeers.h"

#include <thread>

#include "comms/BDTPTransport.h"
#include "dezedu/Packet.h"

namespace keltest {

namespace {

namespace peer = sim::peer;

// The type is byte 3; a packet too short to have one reads as 0 instead of running past its end.
std::uint8_t typeOf(const Bytes& packet) {
    return packet.size() > 3 ? packet[3] : 0;
}

}  // namespace

// Overwrites the UID that follows the header and the destination UID, so the bytes must already
// hold a whole addressed header.
Bytes from(Bytes bytes, const UID& source) {
    source.getBytes(bytes.data() + Packet::HEADER_SIZE + UID::WIRE_SIZE);
    return bytes;
}

std::vector<std::uint32_t> hops(const Route& route) {
    std::vector<std::uint32_t> all;
    for (int i = 0; i < 8; ++i) all.push_back(route.getHop(i));
    return all;
}

bool Station::send(const Bytes& packet) {
    const std::optional<peer::Frame> answer =
        peer::decode(dov_.sendData(next(), packet, ANSWER).value_or(Bytes{}));
    return answer && answer->ackCode() == 0x01;
}

std::optional<Bytes> Station::await(std::uint8_t type, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Packets set aside by earlier calls are searched first, so one that arrived while another
    // type was awaited is found without polling.
    std::optional<Bytes> found = take(type);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        const std::optional<peer::Frame> answer =
            peer::decode(dov_.poll(next(), ANSWER).value_or(Bytes{}));
        if (answer && answer->type() == peer::DATA) {
            kept_.push_back(answer->body);
            found = take(type);
        } else {
            // Sleeps only after a poll that brought no data, so packets queued in the unit are
            // fetched back to back.
            std::this_thread::sleep_for(pollPeriod_);
        }
    }
    return found;
}

std::uint8_t Station::next() {
    BDTPTransport::incrementSequence(sequence_);
    return sequence_;
}

std::optional<Bytes> Station::take(std::uint8_t type) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (typeOf(*it) != type) continue;
        Bytes packet = *it;
        kept_.erase(it);
        return packet;
    }
    return std::nullopt;
}

std::optional<Bytes> CipSideReader::await(std::uint8_t type, std::chrono::milliseconds timeout) {
    const std::optional<peer::Frame> frame = next(
        [type](const peer::Frame& f) { return f.type() == peer::DATA && typeOf(f.body) == type; },
        timeout);
    return frame ? std::optional<Bytes>(frame->body) : std::nullopt;
}

bool CipSideReader::awaitAcknowledge() {
    return next([](const peer::Frame& f) { return f.type() == peer::ACK; }, ANSWER).has_value();
}

std::optional<peer::Frame> CipSideReader::next(const std::function<bool(const peer::Frame&)>& wanted,
                                               std::chrono::milliseconds timeout) {
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !peer_.waitForReceived(read_ + 1, left)) return std::nullopt;
        // Every frame looked at is consumed, wanted or not: awaiting one type gives up the frames
        // before it for later calls. With read_ at 3 the wait is for a fourth frame, which is then
        // taken from index 3.
        const std::optional<peer::Frame> frame = peer::decode(peer_.received()[read_++]);
        if (frame && wanted(*frame)) return frame;
    }
}

}  // namespace keltest
