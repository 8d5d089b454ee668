/*
 * Plays the far end of a cable. FakeDov works on the caller's thread, sending a frame and waiting
 * for the reply, while FakeCip runs a thread that records each burst and answers it from a script,
 * or with whenIdle_ when no scripted answer applies. The script, the record and the stop flag are
 * shared with that thread under lock_.
 */
#include "sim/board/LinkPeer.h"

#include <poll.h>
#include <sys/socket.h>

namespace sim {

void LinkPeer::send(const peer::Bytes& bytes) {
    ::send(cable_.peerEnd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::optional<peer::Bytes> LinkPeer::receive(std::chrono::milliseconds timeout) {
    pollfd p{cable_.peerEnd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    peer::Bytes burst(4096);
    // Not blocking here matters if another reader took the burst after the poll.
    ssize_t n = ::recv(cable_.peerEnd(), burst.data(), burst.size(), MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    burst.resize(static_cast<size_t>(n));
    return burst;
}

// The first burst to arrive counts as the reply, so earlier ones must have been received before.
std::optional<peer::Bytes> FakeDov::exchange(const peer::Bytes& frame,
                                             std::chrono::milliseconds timeout) {
    send(frame);
    return receive(timeout);
}

std::optional<peer::Bytes> FakeDov::poll(std::uint8_t sequence, std::chrono::milliseconds timeout) {
    return exchange(peer::pollFrame(sequence), timeout);
}

std::optional<peer::Bytes> FakeDov::sendData(std::uint8_t sequence, const peer::Bytes& body,
                                             std::chrono::milliseconds timeout) {
    // The sequence is OR-ed into the command, so it must fit in the bits DATA leaves clear.
    return exchange(peer::encode(peer::DATA | sequence, body), timeout);
}

// The thread starts during initialisation, so the members run uses must be declared before
// thread_.
FakeCip::FakeCip(Cable& cable, Answer whenIdle)
    : link_(cable), whenIdle_(std::move(whenIdle)), thread_([this] { run(); }) {}

FakeCip::~FakeCip() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    // Joined without the lock, which run needs to see the flag; an idle thread looks about every
    // 10 ms.
    thread_.join();
}

void FakeCip::script(std::vector<Answer> answers) {
    std::lock_guard<std::mutex> guard(lock_);
    script_.insert(script_.end(), answers.begin(), answers.end());
}

std::vector<peer::Bytes> FakeCip::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

// Counts all bursts since construction, so it returns at once if n have already come.
bool FakeCip::waitForReceived(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return received_.size() >= n; });
}

namespace {

// MISS_PACKET stays at the front of the script until a frame with a non-zero command comes, which
// it swallows; until then whenIdle_ answers.
bool waitsForPacket(const FakeCip::Answer& answer, const std::optional<peer::Frame>& frame) {
    return answer.kind == FakeCip::Answer::MISS_PACKET && !(frame && frame->command() != 0);
}

}  // namespace

void FakeCip::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
        }
        std::optional<peer::Bytes> burst = link_.receive(std::chrono::milliseconds(10));
        if (!burst) continue;
        std::optional<peer::Frame> frame = peer::decode(*burst);
        Answer answer = whenIdle_;
        {
            std::lock_guard<std::mutex> guard(lock_);
            received_.push_back(*burst);
            // Acknowledges from the firmware are not answered.
            if (frame && frame->type() == peer::ACK) {
                answer = silence();
            } else if (!script_.empty() && !waitsForPacket(script_.front(), frame)) {
                answer = script_.front();
                script_.pop_front();
            }
        }
        // Sent before the answer is, so a waiter may wake while the answer is still to come.
        changed_.notify_all();
        // An undecodable burst is still answered, with sequence 0.
        const std::uint8_t sequence = frame ? frame->sequence() : 0;
        switch (answer.kind) {
            case Answer::ACK:
                link_.send(peer::ackFrame(sequence, answer.code));
                break;
            case Answer::DATA:
                link_.send(peer::encode(peer::DATA | sequence, answer.bytes));
                break;
            case Answer::RAW:
                link_.send(answer.bytes);
                break;
            case Answer::SILENCE:
            case Answer::MISS_PACKET:
                break;
        }
    }
}

}  // namespace sim
