/*
 * Plays a pod that receives a firmware image over its cable and restarts afterwards. Packets come
 * in through answer(), which records files and blocks, queues requests and sets deadlines; a timer
 * thread in run() repeats a request that got no block and takes the cable down and up again when
 * those deadlines pass. Both work on the same state under lock_. A notification on changed_ makes
 * the timer look at the deadlines afresh and lets waitUntil() test its condition sooner.
 */
#include "sim/board/UpgradingCip.h"

#include "dezedu/Control.h"
#include "dezedu/Transfer.h"

namespace sim {

namespace {

constexpr std::uint8_t BLOCK_MARK = 0x83;
constexpr std::uint8_t END_SUB_TYPE = 0x14;
constexpr std::size_t FULL_BLOCK = 128;

}  // namespace

// The timer thread starts in the initialiser list, so timer_ has to stay the last member: run()
// uses the lock, the condition variable and the deadlines at once.
UpgradingCip::UpgradingCip(const UID& uid, const UnicodeString& name, Cable& cable, int files,
                           Timing timing, int ownPort)
    : CipPeer(uid, name, ownPort),
      cable_(cable),
      filesExpected_(files),
      timing_(timing),
      requests_([](int next) { return std::vector<int>{next}; }),
      timer_([this] { run(); }) {}

UpgradingCip::~UpgradingCip() {
    {
        // Set under the lock, so that the timer cannot find stopping_ false, miss the notification
        // and then sleep on while join() waits for it.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    timer_.join();
}

void UpgradingCip::setRequests(Requests requests) {
    std::lock_guard<std::mutex> guard(lock_);
    requests_ = std::move(requests);
}

peer::Bytes UpgradingCip::blockRequest(int block) {
    // The number goes high byte first: block 258 is sent as 0x01, 0x02.
    const std::uint8_t data[] = {0x03, 0x00, static_cast<std::uint8_t>(block >> 8),
                                 static_cast<std::uint8_t>(block)};
    return peer::wire(TransferSendKel(1, 0, 4, data));
}

std::vector<UpgradingCip::File> UpgradingCip::files() const {
    std::lock_guard<std::mutex> guard(lock_);
    return files_;
}

int UpgradingCip::prepares() const {
    std::lock_guard<std::mutex> guard(lock_);
    return prepares_;
}

bool UpgradingCip::ready() const {
    std::lock_guard<std::mutex> guard(lock_);
    return prepares_ > 0 && Clock::now() >= quietUntil_;
}

bool UpgradingCip::restarting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return comeUpAt_.has_value();
}

int UpgradingCip::restarts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return restarts_;
}

bool UpgradingCip::waitUntil(const std::function<bool(const UpgradingCip&)>& holds,
                             std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested without the lock, because the getters take it themselves and the mutex is not
        // recursive. A change can slip in between this test and the wait, so the wait is cut to 20
        // ms.
        if (holds(*this)) return true;
        if (Clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::milliseconds(20));
    }
}

void UpgradingCip::answer(const peer::Bytes& packet) {
    std::unique_lock<std::mutex> guard(lock_);
    // While quiet or down the pod drops pings as well as upgrade packets.
    if (comeUpAt_ || Clock::now() < quietUntil_) return;
    if (typeOf(packet) == Control::TYPE) {
        const ControlKel control(view(packet));
        if (control.isWhole() && control.getPurpose() == Control::UPGRADE_FIRMWARE) {
            ++prepares_;
            quietUntil_ = Clock::now() + timing_.prepare;
            changed_.notify_all();
            return;
        }
    }
    if (typeOf(packet) != TransferSend::TYPE) {
        guard.unlock();
        CipPeer::answer(packet);
        return;
    }
    const TransferSendKel message(view(packet));
    const std::vector<std::uint8_t>& data = message.getData();
    // Has to come before the start test, which takes any other two bytes beginning with 1. With
    // two files expected, the first end leaves the count at 1 and sets no restart; the second
    // does.
    if (data.size() == 2 && data[0] == 1 && data[1] == END_SUB_TYPE) {
        if (!files_.empty()) files_.back().ended = true;
        awaited_.reset();
        if (filesExpected_ == ANY_FILES || filesThisUpgrade_ >= filesExpected_) {
            goDownAt_ = Clock::now() + timing_.restartDelay;
        }
    } else if (data.size() == 2 && data[0] == 1) {
        // A start within restartDelay calls off the restart that the end before it set.
        goDownAt_.reset();
        files_.push_back({data[1], {}, false});
        ++filesThisUpgrade_;
        ask(0);
    } else if (data.size() >= 4 && data[0] == BLOCK_MARK && !files_.empty()) {
        const int number = data[2] << 8 | data[3];
        std::vector<Block>& blocks = files_.back().blocks;
        // Only the block just before is compared. A repeat is still recorded, but asks for
        // nothing.
        const bool again = !blocks.empty() && blocks.back().number == number;
        blocks.push_back({data[1], number, peer::Bytes(data.begin() + 4, data.end())});
        // A block that came twice has been asked after already.
        if (!again) ask(number + 1);
    }
    changed_.notify_all();
}

// Called with the lock held.
void UpgradingCip::ask(int next) {
    const std::vector<int> numbers = requests_(next);
    for (int number : numbers) queue(blockRequest(number));
    if (numbers.empty()) {
        awaited_.reset();
    } else {
        awaited_ = numbers.back();
        askAgainAt_ = Clock::now() + timing_.askAgain;
    }
}

void UpgradingCip::run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        if (awaited_ && now >= askAgainAt_) {
            queue(blockRequest(*awaited_));
            askAgainAt_ = now + timing_.askAgain;
        }
        if (goDownAt_ && now >= *goDownAt_) {
            goDownAt_.reset();
            comeUpAt_ = now + timing_.restartDown;
            cable_.setPresent(false);
            changed_.notify_all();
        }
        if (comeUpAt_ && now >= *comeUpAt_) {
            // An empty comeUpAt_ is what makes answer() take packets again.
            comeUpAt_.reset();
            filesThisUpgrade_ = 0;
            quietUntil_ = {};
            ++restarts_;
            cable_.setPresent(true);
            changed_.notify_all();
        }
        if (const std::optional<Clock::time_point> next = nextDeadline()) {
            // Waiting releases the lock for answer(). An early wake-up does no harm, since each
            // step tests the clock itself.
            changed_.wait_until(guard, *next);
        } else {
            changed_.wait(guard);
        }
    }
}

std::optional<UpgradingCip::Clock::time_point> UpgradingCip::nextDeadline() const {
    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point at) {
        if (!next || at < *next) next = at;
    };
    // askAgainAt_ keeps its old value when nothing is awaited, so awaited_ decides whether it
    // counts.
    if (awaited_) consider(askAgainAt_);
    if (goDownAt_) consider(*goDownAt_);
    if (comeUpAt_) consider(*comeUpAt_);
    return next;
}

}  // namespace sim
