#include "sim/board/PollingSession.h"

namespace sim {

namespace {
constexpr std::uint8_t ACK_OK = 0x01;
constexpr std::uint8_t ACK_RETRY = 0x02;
constexpr std::uint8_t SEQUENCES = 64;
}  // namespace

PollingSession::PollingSession(Cable& cable, std::chrono::milliseconds answerTimeout,
                               std::chrono::milliseconds pause)
    : dov_(cable), answerTimeout_(answerTimeout), pause_(pause), thread_([this] { run(); }) {}

PollingSession::~PollingSession() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PollingSession::queue(std::uint8_t command, const peer::Bytes& payload) {
    std::lock_guard<std::mutex> guard(lock_);
    outbox_.push_back({command, payload});
}

std::optional<peer::Frame> PollingSession::waitForData(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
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
    std::lock_guard<std::mutex> guard(lock_);
    const bool was = flag;
    flag = false;
    return was;
}

void PollingSession::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (changed_.wait_for(guard, pause_, [this] { return stopping_; })) return;
        }
        turn();
    }
}

std::optional<peer::Frame> PollingSession::exchange(const peer::Bytes& packet) {
    const peer::Bytes frame =
        takeFlag(corrupt_) ? PollingDov::withBadChecksum(packet) : PollingDov::frame(packet);
    return dov_.exchange(frame, answerTimeout_);
}

void PollingSession::turn() {
    std::optional<Packet> next;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!outbox_.empty()) next = outbox_.front();
    }
    const bool repeat = !next && takeFlag(repeatPoll_);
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
    if (!delivered) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        outbox_.pop_front();
    }
    changed_.notify_all();
}

void PollingSession::takeData(const peer::Frame& frame) {
    if (!takeFlag(loseAcknowledge_)) dov_.acknowledge(frame.sequence(), ACK_OK);
    if (lastData_ == frame.sequence()) return;
    lastData_ = frame.sequence();
    {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(frame);
    }
    changed_.notify_all();
}

}  // namespace sim
