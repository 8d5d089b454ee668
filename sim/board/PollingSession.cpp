/*
 * Runs the poll cycle on a thread of its own: after each pause one turn sends the oldest queued
 * packet or a poll, waits for the answer and settles what the next turn does. Callers on other
 * threads only leave packets and one-shot switches behind and wait on the condition variable for
 * results. One mutex guards all they share with the thread, and it is released during cable
 * traffic and while the handler runs.
 */
#include "sim/board/PollingSession.h"

namespace sim {

namespace {
constexpr std::uint8_t ACK_OK = 0x01;
constexpr std::uint8_t ACK_RETRY = 0x02;
constexpr std::uint8_t SEQUENCES = 64;
}  // namespace

// The thread starts in the last initializer, and its member is declared last, so `run` finds every
// other member ready. The handler may therefore be called before the constructor returns.
PollingSession::PollingSession(Cable& cable, std::chrono::milliseconds answerTimeout,
                               std::chrono::milliseconds pause, LateAnswers lateAnswers,
                               DataHandler handler)
    : dov_(cable),
      answerTimeout_(answerTimeout),
      pause_(pause),
      lateAnswers_(lateAnswers),
      handler_(std::move(handler)),
      thread_([this] { run(); }) {}

PollingSession::~PollingSession() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A turn under way is finished first, so this can block for about the answer timeout, plus the
    // time a handler takes.
    thread_.join();
}

void PollingSession::queue(std::uint8_t command, const peer::Bytes& payload) {
    std::lock_guard<std::mutex> guard(lock_);
    // The thread is not woken: the packet goes out in a turn after the current pause, and stays at
    // the front until it is delivered.
    outbox_.push_back({command, payload});
}

std::optional<peer::Frame> PollingSession::waitForData(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // With a handler given nothing is put in `received_`, so this wait then runs out.
    if (!changed_.wait_for(guard, timeout, [this] { return !received_.empty(); }))
        return std::nullopt;
    peer::Frame frame = received_.front();
    received_.pop_front();
    return frame;
}

bool PollingSession::waitUntilSent(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [this] { return outbox_.empty(); });
}

PollingSession::Traffic PollingSession::traffic() const {
    std::lock_guard<std::mutex> guard(lock_);
    return traffic_;
}

void PollingSession::loseNextAcknowledge() {
    std::lock_guard<std::mutex> guard(lock_);
    loseAcknowledge_ = true;
}

void PollingSession::repeatNextPoll() {
    std::lock_guard<std::mutex> guard(lock_);
    repeatPoll_ = true;
}

void PollingSession::corruptNextFrame() {
    std::lock_guard<std::mutex> guard(lock_);
    corrupt_ = true;
}

bool PollingSession::takeFlag(bool& flag) {
    // Reading and clearing under one lock makes a switch act once, even if it was set twice before
    // its turn came.
    std::lock_guard<std::mutex> guard(lock_);
    const bool was = flag;
    flag = false;
    return was;
}

void PollingSession::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // The pause is a timed wait so that the destructor can cut it short; other
            // notifications do not, as the predicate looks at `stopping_` alone. The lock must be
            // gone before `turn`, which takes it again.
            if (changed_.wait_for(guard, pause_, [this] { return stopping_; })) return;
        }
        turn();
    }
}

void PollingSession::write(const peer::Bytes& frame) {
    dov_.send(frame);
    std::lock_guard<std::mutex> guard(lock_);
    ++traffic_.framesToUnit;
    traffic_.bytesToUnit += static_cast<long>(frame.size());
}

std::optional<peer::Frame> PollingSession::exchange(const peer::Bytes& packet) {
    write(takeFlag(corrupt_) ? PollingDov::withBadChecksum(packet) : PollingDov::frame(packet));
    // The deadline is fixed once, so answers passed over do not stretch the wait: with 500 ms, a
    // late one after 200 ms leaves 300 ms.
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        const std::optional<peer::Bytes> burst = dov_.receive(left);
        if (!burst) return std::nullopt;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++traffic_.framesFromUnit;
            traffic_.bytesFromUnit += static_cast<long>(burst->size());
        }
        const std::optional<peer::Frame> answer = peer::decode(*burst);
        // Under TAKE a burst that cannot be decoded ends the wait as no answer; under PASS_OVER it
        // is skipped like a late one. Either way it is already counted in the traffic.
        if (lateAnswers_ == LateAnswers::TAKE || (answer && answer->sequence() == sequence_))
            return answer;
    }
}

void PollingSession::turn() {
    std::optional<Packet> next;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!outbox_.empty()) next = outbox_.front();
    }
    // While a packet is queued the switch is not even read, so it keeps until the next poll.
    const bool repeat = !next && takeFlag(repeatPoll_);
    // Numbers run from 0 to 63 and wrap, the first frame going out with 1. If the frame with 5
    // found no answer, the next one carries 5 again; after an answer it carries 6.
    if (!unanswered_ && !repeat) sequence_ = static_cast<std::uint8_t>((sequence_ + 1) % SEQUENCES);
    if (!next) {
        const std::optional<peer::Frame> answer =
            exchange(PollingDov::packet(peer::POLL | sequence_, PollingDov::POLL_COMMAND));
        unanswered_ = !answer;
        if (answer && answer->type() == peer::DATA) takeData(*answer);
        return;
    }
    const std::optional<peer::Frame> answer =
        exchange(PollingDov::packet(peer::DATA | sequence_, next->command, next->payload));
    unanswered_ = !answer;
    const bool delivered = answer && answer->type() == peer::ACK &&
                           answer->sequence() == sequence_ &&
                           (answer->command() == ACK_OK || answer->command() == ACK_RETRY);
    // The packet stays queued for the next turn, under the same number after silence and a new one
    // after an unsuitable answer.
    if (!delivered) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        outbox_.pop_front();
    }
    changed_.notify_all();
}

void PollingSession::takeData(const peer::Frame& frame) {
    // Acknowledged before the repeat check, since a repeat means the unit may have missed the
    // first acknowledge. It carries the data's own number, which under TAKE can differ from
    // `sequence_`.
    if (!takeFlag(loseAcknowledge_))
        write(PollingDov::frame(PollingDov::packet(peer::ACK | frame.sequence(), ACK_OK)));
    if (lastData_ == frame.sequence()) return;
    lastData_ = frame.sequence();
    if (handler_) {
        handler_(frame);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(frame);
    }
    changed_.notify_all();
}

}  // namespace sim
