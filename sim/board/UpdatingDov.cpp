/*
 * Plays a station being updated, driven by the data packets its session hands over on the
 * session's thread. Each packet goes to the hook, is recorded, and may lead to one packet queued
 * for a later turn of the session, so a request, its sector and the next request form the loop of
 * the transfer. Accessors and waits read the same records from other threads under the lock, and
 * are woken after each packet.
 */
#include "sim/board/UpdatingDov.h"

namespace sim {

using namespace dovupdate;

namespace {
// The echo's flag from a DOV.
constexpr std::uint8_t ECHO_FROM_DOV = 0;
}  // namespace

// The session's thread can call `take` as soon as `session_` is built, so that member has to come
// after all the state `take` uses.
UpdatingDov::UpdatingDov(Cable& cable, Script script, std::chrono::milliseconds answerTimeout,
                         std::chrono::milliseconds pause)
    : script_(std::move(script)),
      session_(cable, answerTimeout, pause, PollingSession::LateAnswers::PASS_OVER,
               [this](const peer::Frame& frame) { take(frame); }) {}

void UpdatingDov::onData(std::function<void(const peer::Frame&)> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
}

void UpdatingDov::sendPing() {
    session_.queue(PING, {});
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
    return session_.traffic();
}

bool UpdatingDov::waitUntil(std::chrono::milliseconds timeout,
                            const std::function<bool()>& done) const {
    std::unique_lock<std::mutex> guard(lock_);
    // The condition is evaluated with the lock held, so it must read the fields directly; calling
    // an accessor such as `sectors` in it would lock the mutex twice.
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

void UpdatingDov::take(const peer::Frame& frame) {
    std::function<void(const peer::Frame&)> hook;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The hook is copied out and called without the lock, so it can use the accessors or
        // replace itself through `onData`.
        hook = hook_;
    }
    if (hook) hook(frame);
    {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(frame);
        // Replies are queued with this lock held, which takes the session's lock inside it. That
        // cannot deadlock with the session, as it calls the handler with its own lock released.
        act(frame);
    }
    changed_.notify_all();
}

void UpdatingDov::act(const peer::Frame& frame) {
    const peer::Bytes payload = frame.payload();
    switch (frame.command()) {
        case PING:
            // `silent_` only reports that the scripted step was reached; it is the return that
            // leaves the packet unanswered. Packets of other kinds are still handled as usual
            // afterwards.
            if (script_.silence == Silence::ECHO) {
                silent_ = true;
                return;
            }
            {
                peer::Bytes echo = script_.uid;
                echo.push_back(ECHO_FROM_DOV);
                session_.queue(ECHO, echo);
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
        // Each transfer complete is counted, but only the first one queues the closing packet.
        if (!endQueued_) queueEnd();
        return;
    }
    std::optional<Sector> sector = sectorData(payload);
    if (!sector) return;
    // Kept whatever its number, so a sector sent twice on request appears twice, in order of
    // arrival.
    sectors_.push_back(std::move(*sector));
    // With 3 set, the first two sectors bring a new request and the third is kept but not followed
    // by one. With 0 the first sector is already the last answered step.
    if (script_.silence == Silence::MID_TRANSFER &&
        sectors_.size() >= static_cast<std::size_t>(script_.silentAfterSectors)) {
        silent_ = true;
        return;
    }
    queueRequest();
}

void UpdatingDov::queueRequest() {
    // The index counts every request, scripted or not. With `{2: 0}` the requests ask for 0, 1 and
    // 0 again; once that sector 0 arrives, the next asks for 1, as it follows the last sector
    // received rather than the highest.
    const auto scripted = script_.requests.find(requestsSent_++);
    const int number = scripted != script_.requests.end() ? scripted->second
                       : sectors_.empty()                 ? 0
                                                          : sectors_.back().number + 1;
    session_.queue(TRANSFER, sectorRequest(number));
}

void UpdatingDov::queueEnd() {
    endQueued_ = true;
    if (script_.end == End::REQUEST) {
        // This takes the next index too, so the script can also choose the number asked for after
        // the end.
        queueRequest();
    } else {
        session_.queue(PING, {});
    }
}

}  // namespace sim
