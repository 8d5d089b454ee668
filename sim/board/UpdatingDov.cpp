#include "sim/board/UpdatingDov.h"

namespace sim {

using namespace dovupdate;

namespace {
constexpr std::uint8_t ACK_OK = 0x01;
constexpr std::uint8_t ACK_RETRY = 0x02;
constexpr std::uint8_t SEQUENCES = 64;
// The echo's flag from a DOV.
constexpr std::uint8_t ECHO_FROM_DOV = 0;
}  // namespace

UpdatingDov::UpdatingDov(Cable& cable, Script script, std::chrono::milliseconds answerTimeout,
                         std::chrono::milliseconds pause)
    : dov_(cable),
      script_(std::move(script)),
      answerTimeout_(answerTimeout),
      pause_(pause),
      thread_([this] { run(); }) {}

UpdatingDov::~UpdatingDov() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void UpdatingDov::onData(std::function<void(const peer::Frame&)> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
}

void UpdatingDov::sendPing() {
    std::lock_guard<std::mutex> guard(lock_);
    outbox_.push_back({PING, {}});
}

std::vector<UpdatingDov::Sector> UpdatingDov::sectors() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sectors_;
}

std::vector<peer::Frame> UpdatingDov::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<peer::Bytes> UpdatingDov::echoes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return echoes_;
}

int UpdatingDov::transferCompletes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return transferCompletes_;
}

UpdatingDov::Traffic UpdatingDov::traffic() const {
    std::lock_guard<std::mutex> guard(lock_);
    return traffic_;
}

bool UpdatingDov::waitUntil(std::chrono::milliseconds timeout,
                            const std::function<bool()>& done) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, done);
}

bool UpdatingDov::waitForSectors(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return sectors_.size() >= count; });
}

bool UpdatingDov::waitForEchoes(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return echoes_.size() >= count; });
}

bool UpdatingDov::waitUntilSilent(std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return silent_; });
}

bool UpdatingDov::waitForTransferCompletes(int count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return transferCompletes_ >= count; });
}

void UpdatingDov::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (changed_.wait_for(guard, pause_, [this] { return stopping_; })) return;
        }
        turn();
    }
}

void UpdatingDov::write(const peer::Bytes& frame) {
    dov_.send(frame);
    std::lock_guard<std::mutex> guard(lock_);
    ++traffic_.framesToUnit;
    traffic_.bytesToUnit += static_cast<long>(frame.size());
}

std::optional<peer::Frame> UpdatingDov::exchange(const peer::Bytes& packet) {
    write(PollingDov::frame(packet));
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
        // An answer that came too late for the frame before is passed over.
        const std::optional<peer::Frame> answer = peer::decode(*burst);
        if (answer && answer->sequence() == (packet.front() & 0x3F)) return answer;
    }
}

void UpdatingDov::turn() {
    std::optional<Packet> next;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!outbox_.empty()) next = outbox_.front();
    }
    if (!unanswered_) sequence_ = static_cast<std::uint8_t>((sequence_ + 1) % SEQUENCES);
    if (!next) {
        const std::optional<peer::Frame> answer =
            exchange(PollingDov::packet(peer::POLL | sequence_, PollingDov::POLL_COMMAND));
        unanswered_ = !answer;
        if (answer && answer->type() == peer::DATA) take(*answer);
        return;
    }
    const std::optional<peer::Frame> answer =
        exchange(PollingDov::packet(peer::DATA | sequence_, next->command, next->payload));
    unanswered_ = !answer;
    const bool delivered = answer && answer->type() == peer::ACK &&
                           (answer->command() == ACK_OK || answer->command() == ACK_RETRY);
    if (!delivered) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        outbox_.pop_front();
    }
    changed_.notify_all();
}

void UpdatingDov::take(const peer::Frame& frame) {
    write(PollingDov::frame(PollingDov::packet(peer::ACK | frame.sequence(), ACK_OK)));
    if (lastData_ == frame.sequence()) return;
    lastData_ = frame.sequence();
    std::function<void(const peer::Frame&)> hook;
    {
        std::lock_guard<std::mutex> guard(lock_);
        hook = hook_;
    }
    if (hook) hook(frame);
    {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(frame);
        act(frame);
    }
    changed_.notify_all();
}

void UpdatingDov::act(const peer::Frame& frame) {
    const peer::Bytes payload = frame.payload();
    switch (frame.command()) {
        case PING:
            if (script_.silence == Silence::ECHO) {
                silent_ = true;
                return;
            }
            {
                peer::Bytes echo = script_.uid;
                echo.push_back(ECHO_FROM_DOV);
                outbox_.push_back({ECHO, echo});
            }
            return;
        case ECHO:
            echoes_.push_back(payload);
            return;
        case UPGRADE_REQUEST:
            if (script_.silence == Silence::FIRST_REQUEST) {
                silent_ = true;
                return;
            }
            queueRequest();
            return;
        case TRANSFER:
            break;
        default:
            return;
    }
    if (subType(payload) == TRANSFER_COMPLETE) {
        ++transferCompletes_;
        if (script_.silence == Silence::END) {
            silent_ = true;
            return;
        }
        if (!endQueued_) queueEnd();
        return;
    }
    std::optional<Sector> sector = sectorData(payload);
    if (!sector) return;
    sectors_.push_back(std::move(*sector));
    if (script_.silence == Silence::MID_TRANSFER &&
        sectors_.size() >= static_cast<std::size_t>(script_.silentAfterSectors)) {
        silent_ = true;
        return;
    }
    queueRequest();
}

void UpdatingDov::queueRequest() {
    const auto scripted = script_.requests.find(requestsSent_++);
    const int number = scripted != script_.requests.end() ? scripted->second
                       : sectors_.empty()                 ? 0
                                                          : sectors_.back().number + 1;
    outbox_.push_back({TRANSFER, sectorRequest(number)});
}

void UpdatingDov::queueEnd() {
    endQueued_ = true;
    if (script_.end == End::REQUEST) {
        queueRequest();
    } else {
        outbox_.push_back({PING, {}});
    }
}

}  // namespace sim
