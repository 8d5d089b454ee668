/*
 * Carries a device's packets over a cable in link frames, each link on a thread of its own. The
 * answering link reacts to whatever the unit sends, while the polling link starts one exchange per
 * period. Both take packets from the device's outbox and confirm them only once the unit has
 * acknowledged, so an unconfirmed packet is offered again. The device is held by reference and
 * must outlive the link.
 */
#include "sim/board/PeerLink.h"

#include <optional>

namespace sim {

namespace {
constexpr std::uint8_t ACK_OK = 0x01;
constexpr std::uint8_t ACK_RETRY = 0x02;
constexpr std::uint8_t ACK_IDLE = 0x04;
// How long the unit's slave may take to answer one frame.
constexpr auto ANSWER_TIME = std::chrono::milliseconds(500);
// Bounds each read so that the answering thread looks at stopping_ regularly and can be joined
// soon.
constexpr auto READ_SLICE = std::chrono::milliseconds(10);
}  // namespace

AnsweringLink::AnsweringLink(Cable& cable, PeerDevice& device)
    : link_(cable), device_(device), thread_([this] { run(); }) {}

AnsweringLink::~AnsweringLink() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    thread_.join();
}

void AnsweringLink::run() {
    // The sequence number of the last packet taken from the unit: a repeat
    // is acknowledged again but not taken twice.
    std::optional<std::uint8_t> lastData;
    bool awaitingAck = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
        }
        const std::optional<peer::Bytes> burst = link_.receive(READ_SLICE);
        if (!burst) continue;
        const std::optional<peer::Frame> frame = peer::decode(*burst);
        if (!frame) continue;
        const std::uint8_t sequence = frame->sequence();
        switch (frame->type()) {
            case peer::ACK:
                // An acknowledge counts only after a packet was sent; a stray one must not remove
                // a packet that never went out.
                if (awaitingAck) device_.handedOver();
                awaitingAck = false;
                break;
            case peer::DATA:
                // An empty lastData differs from every number, so the first packet is always
                // taken.
                if (lastData != sequence) {
                    lastData = sequence;
                    // Taken before it is acknowledged, so the device's answers are already queued
                    // when the unit polls next.
                    device_.receive(frame->body);
                }
                link_.send(peer::ackFrame(sequence, ACK_OK));
                break;
            case peer::POLL:
                if (std::optional<peer::Bytes> next = device_.nextToSend()) {
                    link_.send(peer::encode(peer::DATA | sequence, *next));
                    awaitingAck = true;
                } else {
                    link_.send(peer::ackFrame(sequence, ACK_IDLE));
                }
                break;
            default:
                break;
        }
    }
}

PollingLink::PollingLink(Cable& cable, PeerDevice& device, std::chrono::milliseconds period)
    : link_(cable), device_(device), period_(period), thread_([this] { run(); }) {}

PollingLink::~PollingLink() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

void PollingLink::run() {
    std::uint8_t sequence = 1;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // Serves as both the pause between exchanges and the stop signal, so stopping does not
            // wait out the period.
            if (stop_.wait_for(guard, period_, [this] { return stopping_; })) return;
        }
        // Numbers run from 1 to 63 and wrap back to 1, since 63 % 63 + 1 = 1; 0 is not used. A
        // failed exchange keeps its number, so the next attempt goes out under the same one.
        if (exchange(sequence)) sequence = static_cast<std::uint8_t>(sequence % 63 + 1);
    }
}

bool PollingLink::exchange(std::uint8_t sequence) {
    const std::optional<peer::Bytes> next = device_.nextToSend();
    link_.send(next ? peer::encode(peer::DATA | sequence, *next) : peer::pollFrame(sequence));
    const std::optional<peer::Bytes> reply = link_.receive(ANSWER_TIME);
    const std::optional<peer::Frame> frame = reply ? peer::decode(*reply) : std::nullopt;
    // Silence, a damaged frame or an answer to another number all fail the exchange and leave the
    // outbox as it was.
    if (!frame || frame->sequence() != sequence) return false;
    if (next) {
        const std::uint8_t code = frame->ackCode();
        // Either code removes the packet from the outbox. Any other answer, such as idle or a
        // frame that is no acknowledge (code 0), leaves it there for the next attempt.
        if (code != ACK_OK && code != ACK_RETRY) return false;
        device_.handedOver();
    } else if (frame->type() == peer::DATA) {
        link_.send(peer::ackFrame(sequence, ACK_OK));
        device_.receive(frame->body);
    }
    return true;
}

}  // namespace sim
