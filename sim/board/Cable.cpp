/*
 * Moves bursts between the two ends of a socket pair and applies injected faults on the way. A
 * read first serves bytes left in inHand_; otherwise it waits for a burst and keeps what the
 * caller had no room for. lock_ guards the faults, logs, counters and inHand_, and is released
 * before a reader blocks, so tests can inject and query meanwhile. Unplugging only changes a flag
 * here: the caller passes in whether the link carries.
 */
#include "sim/board/Cable.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/Cancellation.h"

namespace sim {

namespace {
// A packet socket drops the part of a burst that does not fit the receive buffer.
constexpr size_t MAX_BURST = 4096;
// The longest single poll, and so roughly how long a cancelled reader may take to notice.
constexpr int CANCEL_SLICE_MS = 100;
}  // namespace

Cable::Cable() {
    int ends[2];
    // Packet sockets keep the boundaries of each send, which a stream would not; read relies on
    // this to get one burst per recv.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::runtime_error("Cable: socketpair failed");
    }
    firmware_.reset(ends[0]);
    peer_.reset(ends[1]);
}

void Cable::setPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock_);
    present_ = present;
}

bool Cable::present() const {
    std::lock_guard<std::mutex> guard(lock_);
    return present_;
}

void Cable::injectShortWrites(int count, int bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    shortWrites_ = count;
    shortWriteBytes_ = bytes;
}

void Cable::injectWriteErrors(int count) {
    std::lock_guard<std::mutex> guard(lock_);
    writeErrors_ = count;
}

void Cable::injectLostBytes(int bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    lostBytes_ = bytes;
}

// Naming the same request twice makes its next two uses fail.
void Cable::failNextRequest(unsigned long request) {
    std::lock_guard<std::mutex> guard(lock_);
    failingRequests_.insert(request);
}

bool Cable::admitRequest(unsigned long request, long value) {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back({request, value});
    auto failing = failingRequests_.find(request);
    if (failing == failingRequests_.end()) return true;
    // Erasing by iterator removes one entry; erasing by value would drop every queued failure of
    // this request.
    failingRequests_.erase(failing);
    errno = EIO;
    return false;
}

std::vector<LinkRequest> Cable::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void Cable::nodeOpened() {
    std::lock_guard<std::mutex> guard(lock_);
    ++openNodes_;
}

void Cable::nodeClosed() {
    std::lock_guard<std::mutex> guard(lock_);
    --openNodes_;
}

int Cable::openNodes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return openNodes_;
}

void Cable::raiseOverflowCount() {
    std::lock_guard<std::mutex> guard(lock_);
    ++overflowCount_;
}

int Cable::overflowCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return overflowCount_;
}

// Splits a burst over several reads: 10 bytes read 4 at a time come out as 4, 4 and 2. False means
// nothing was in hand, and taken is then left unchanged.
bool Cable::takeFromHand(std::uint8_t* out, size_t count, ssize_t& taken) {
    std::lock_guard<std::mutex> guard(lock_);
    if (inHand_.empty()) return false;
    size_t n = std::min(count, inHand_.size());
    std::copy_n(inHand_.begin(), n, out);
    inHand_.erase(inHand_.begin(), inHand_.begin() + static_cast<std::ptrdiff_t>(n));
    taken = static_cast<ssize_t>(n);
    return true;
}

// When not carrying, bytes in hand stay there, and a newly arrived burst is received and dropped
// so that it cannot turn up once the link is back. The result is then 0, as on a time-out.
ssize_t Cable::read(void* buf, size_t count, int timeoutMs, bool carrying) {
    if (count == 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buf);
    ssize_t taken = 0;
    if (carrying && takeFromHand(out, count, taken)) return taken;
    if (!waitForBurst(timeoutMs)) return 0;
    std::uint8_t burst[MAX_BURST];
    ssize_t got = ::recv(firmware_.get(), burst, sizeof burst, MSG_DONTWAIT);
    // Another reader may have taken the burst since the poll; that counts as a time-out.
    if (got < 0) return errno == EAGAIN ? 0 : -1;
    if (!carrying) return 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With 8 bytes to lose, a burst of 5 vanishes and 3 remain to be lost; with 3 to lose, its
        // last 2 bytes are kept.
        ssize_t skip = std::min<ssize_t>(lostBytes_, got);
        lostBytes_ -= static_cast<int>(skip);
        inHand_.insert(inHand_.end(), burst + skip, burst + got);
    }
    return takeFromHand(out, count, taken) ? taken : 0;
}

bool Cable::waitForBurst(int timeoutMs) {
    // The wait is a cancellation point, but cancellation is acted on only
    // between short slices of it, from an ordinary frame: unwinding a thread
    // cancelled inside a blocking call is not reliable under user-mode
    // emulation, and the reader's clean-up must run. No lock is held here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int callerState = PTHREAD_CANCEL_ENABLE;
    platform::disableCancellation(&callerState);
    bool ready = false;
    for (;;) {
        platform::restoreCancellation(callerState);
        platform::cancellationPoint();
        platform::disableCancellation();
        int slice = CANCEL_SLICE_MS;
        bool last = false;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            // Looked at once more when the time is up, so that a burst that
            // came in time is never missed by a late reader.
            last = left <= CANCEL_SLICE_MS;
            // A time-out of 250 ms is polled as about 100, 100 and 50 ms. Time already past gives
            // 0, which still looks once.
            slice = static_cast<int>(
                std::max<long long>(0, std::min<long long>(left, CANCEL_SLICE_MS)));
        }
        pollfd p{firmware_.get(), POLLIN, 0};
        {
            // Counted only around the poll, while cancellation is off, so a cancelled reader
            // cannot leave the count raised.
            std::lock_guard<std::mutex> guard(lock_);
            ++waitingReaders_;
        }
        const int n = ::poll(&p, 1, slice);
        {
            std::lock_guard<std::mutex> guard(lock_);
            --waitingReaders_;
        }
        if (n != 0 || last) {
            ready = n > 0;
            break;
        }
    }
    platform::restoreCancellation(callerState);
    return ready;
}

// The count drops briefly between a reader's slices; the retries in waitFor pass over that.
bool Cable::waitUntilReaderIdle(std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [this] { return waitingReaders_ > 0; });
}

bool Cable::waitUntilTaken(std::chrono::milliseconds timeout) const {
    return waitFor(timeout, [] { return true; });
}

bool Cable::waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& reader) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Nothing pending first: a reader seen after that has taken it all.
        pollfd p{firmware_.get(), POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) {
            std::lock_guard<std::mutex> guard(lock_);
            if (inHand_.empty() && reader()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A pending error is used up before a short write, and either is used up even when nothing is
// carried. With 10 bytes and a short write of 4, 4 are sent and 4 returned.
ssize_t Cable::write(const void* buf, size_t count, bool carrying) {
    size_t n = count;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (writeErrors_ > 0) {
            --writeErrors_;
            errno = EIO;
            return -1;
        }
        if (shortWrites_ > 0) {
            --shortWrites_;
            n = std::min(count, static_cast<size_t>(shortWriteBytes_));
        }
    }
    // A link that carries nothing reports the bytes as written, so the writer sees no error.
    if (!carrying || n == 0) return static_cast<ssize_t>(n);
    return ::send(firmware_.get(), buf, n, MSG_NOSIGNAL);
}

}  // namespace sim
