/*
 * Carries bursts between this unit's cable and the other unit's process, putting faults in on the
 * way. One thread polls the stop signal, the cable and the socket; a burst read from either side
 * goes through pass(), which may drop, damage or delay it, and then to deliver(). The ends agree
 * on the plug state with a HELLO on joining and a STATE when setPlugged() is called later. The
 * lock covers what callers' threads share with this one: the connection, the faults, the counts
 * and the plug state. The delay queue and the retry time belong to the thread alone.
 */
#include "sim/run/CableBridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sim::run {

namespace {

// The kind byte and up to 4096 bytes after it.
constexpr std::size_t MAX_MESSAGE = 4097;

// The first byte of every message between the two ends.
constexpr char DATA = 'D';   // a burst follows
constexpr char HELLO = 'H';  // on joining: plugged, and whether that was ever set
constexpr char STATE = 'S';  // plugged or unplugged at the other end

// A socket's path may be longer than an address holds: it is then reached
// through its folder, held open.
class SocketAddress {
public:
    // Linux gives sun_path 108 bytes, so 107 characters fit with their closing zero; from 108 on
    // the name becomes one like /proc/self/fd/7/NAME. That name holds only while folder_ is open,
    // so this object must live until the bind or connect is done.
    explicit SocketAddress(const std::string& path) {
        std::string reach = path;
        if (path.size() >= sizeof address_.sun_path) {
            const std::filesystem::path p(path);
            folder_.reset(::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            reach = "/proc/self/fd/" + std::to_string(folder_.get()) + "/" + p.filename().string();
        }
        address_.sun_family = AF_UNIX;
        // A very long file name can overflow even the short form; nothing is copied then.
        valid_ = reach.size() < sizeof address_.sun_path;
        if (valid_) std::memcpy(address_.sun_path, reach.c_str(), reach.size() + 1);
    }
    bool valid() const { return valid_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }

private:
    platform::UniqueFd folder_;
    sockaddr_un address_{};
    bool valid_ = false;
};

int seqpacketSocket() {
    return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// A sequenced-packet socket keeps message bounds, so no length is sent. The send never blocks,
// which lets callers hold the lock; a message the socket cannot take at once is lost. MSG_NOSIGNAL
// keeps a vanished other end from killing the process with SIGPIPE.
void sendMessage(int fd, char kind, const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t message[MAX_MESSAGE];
    message[0] = static_cast<std::uint8_t>(kind);
    count = std::min(count, sizeof message - 1);
    std::copy_n(bytes, count, message + 1);
    ::send(fd, message, count + 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

CableBridge::CableBridge(Cable& cable, const std::string& socketPath, Role role)
    : cable_(cable), path_(socketPath), role_(role) {
    // Unplugged until the other end has joined; showPresence() raises it later.
    cable_.setPresent(false);
    const SocketAddress address(path_);
    if (!address.valid()) {
        error_ = "the cable's socket path " + path_ + " is too long";
        return;
    }
    // Only the listening end makes its socket here. The connecting end makes one for each try, so
    // a missing peer is no error at this point. A return before the thread starts leaves ready()
    // false.
    if (role_ == LISTEN) {
        // What is at the path is a socket left by this end's last run.
        ::unlink(path_.c_str());
        listener_.reset(seqpacketSocket());
        if (!listener_.valid() || ::bind(listener_.get(), address.get(), address.size()) != 0 ||
            ::listen(listener_.get(), 2) != 0) {
            error_ = "cannot listen at " + path_ + ": " + std::strerror(errno);
            return;
        }
    }
    if (!thread_.start([this] { run(); }))
        error_ = std::string("cannot make a pipe: ") + std::strerror(errno);
}

void CableBridge::setPlugged(bool plugged) {
    std::lock_guard<std::mutex> guard(lock_);
    // A state set by hand is known from now on, so it wins over an end that has just started. With
    // no connection it reaches the other end in the next HELLO.
    fresh_ = false;
    plugged_ = plugged;
    showPresence();
    const std::uint8_t state = plugged ? 1 : 0;
    if (connection_.valid()) sendMessage(connection_.get(), STATE, &state, 1);
}

// Both the plug state and the connection must hold, and the time away must be over: an end that
// rejoins after 100 ms still reads as unplugged until the 2000 ms have passed.
void CableBridge::showPresence() {
    cable_.setPresent(plugged_ && connection_.valid() &&
                      std::chrono::steady_clock::now() >= awayUntil_);
}

void CableBridge::setFaults(const CableFaults& faults) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_ = faults;
    // Bursts already in the delay queue keep the due time they were given.
    counts_[0] = counts_[1] = 0;
}

CableFaults CableBridge::faults() const {
    std::lock_guard<std::mutex> guard(lock_);
    return faults_;
}

bool CableBridge::joined() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_.valid();
}

void CableBridge::run() {
    // One round handles what poll found, then the work that depends on time: connecting, the end
    // of the time away, and bursts that are due.
    for (;;) {
        // Only this thread changes the connection: it reads it unlocked.
        const int other = connection_.valid() ? connection_.get() : listener_.get();
        pollfd fds[3] = {
            {thread_.stopFd(), POLLIN, 0}, {cable_.peerEnd(), POLLIN, 0}, {other, POLLIN, 0}};
        // A connecting end without a connection has no third descriptor, so only two are polled.
        // While a connection stands, the listener is not polled and another caller waits in its
        // backlog.
        const int n = ::poll(fds, other < 0 ? 2 : 3, waitMs());
        // An interrupted poll goes on to the timed work with no events set.
        if (n < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        if (fds[1].revents != 0) takeFromCable();
        if (other >= 0 && fds[2].revents != 0) {
            if (connection_.valid()) {
                takeFromSocket();
            } else {
                accept();
            }
        }
        if (!connection_.valid() && role_ == CONNECT) tryConnect();
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> guard(lock_);
            // An empty time point means no time away is running. Nothing else may happen when it
            // ends, so presence has to be worked out again here.
            if (awayUntil_ != std::chrono::steady_clock::time_point() && now >= awayUntil_) {
                awayUntil_ = {};
                showPresence();
            }
        }
        while (!delayed_.empty() && delayed_.front().due <= now) {
            deliver(delayed_.front());
            delayed_.pop_front();
        }
    }
}

// The time to the nearest of three deadlines, or -1 to wait without end. Casting to milliseconds
// cuts the fraction off, so one is added: 12.7 ms left gives 13, where 12 would wake the thread
// too early and make it spin. A deadline well past gives 0.
int CableBridge::waitMs() const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto now = std::chrono::steady_clock::now();
    int wait = -1;
    if (!delayed_.empty()) {
        wait = static_cast<int>(std::max<long long>(
            0, duration_cast<milliseconds>(delayed_.front().due - now).count() + 1));
    }
    if (awayUntil_ != std::chrono::steady_clock::time_point()) {
        const int away = static_cast<int>(
            std::max<long long>(0, duration_cast<milliseconds>(awayUntil_ - now).count() + 1));
        wait = wait < 0 ? away : std::min(wait, away);
    }
    // nextTry_ starts at the clock's epoch, so the first try comes in the first round.
    if (!connection_.valid() && role_ == CONNECT) {
        const int retry = static_cast<int>(
            std::max<long long>(0, duration_cast<milliseconds>(nextTry_ - now).count() + 1));
        wait = wait < 0 ? retry : std::min(wait, retry);
    }
    return wait;
}

void CableBridge::takeFromCable() {
    std::vector<std::uint8_t> burst(MAX_MESSAGE);
    const ssize_t n = ::recv(cable_.peerEnd(), burst.data(), burst.size(), MSG_DONTWAIT);
    // The burst is read even with nobody joined: left in the socket, it would wake poll again at
    // once. It is then lost.
    if (n <= 0 || !connection_.valid()) return;
    burst.resize(static_cast<std::size_t>(n));
    pass(true, std::move(burst));
}

void CableBridge::takeFromSocket() {
    std::vector<std::uint8_t> message(MAX_MESSAGE);
    const ssize_t n = ::recv(connection_.get(), message.data(), message.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means the other end closed the connection; other errors are treated alike.
    if (n <= 0) {
        drop();
        return;
    }
    message.resize(static_cast<std::size_t>(n));
    if (message[0] == DATA) {
        message.erase(message.begin());
        pass(false, std::move(message));
    } else {
        adopt(message);
    }
}

void CableBridge::adopt(const std::vector<std::uint8_t>& message) {
    if (message.size() < 2) return;
    const bool plugged = message[1] != 0;
    std::lock_guard<std::mutex> guard(lock_);
    if (message[0] == HELLO && message.size() >= 3) {
        // Example: the listening end was unplugged by hand and the connecting end has just
        // restarted. The connecting end is fresh and takes "unplugged"; the listening end, not
        // fresh, keeps its own. Two fresh ends both keep their initial "plugged".
        const bool otherFresh = message[2] != 0;
        // The end that knows wins; when both or neither know, the listening end does.
        const bool take = fresh_ != otherFresh ? fresh_ : (!fresh_ && role_ == CONNECT);
        if (take) plugged_ = plugged;
        // Once one end knows the state, both count as knowing it.
        fresh_ = fresh_ && otherFresh;
    } else if (message[0] == STATE) {
        fresh_ = false;
        plugged_ = plugged;
    }
    showPresence();
}

void CableBridge::accept() {
    platform::UniqueFd joined(
        ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!joined.valid()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        connection_ = std::move(joined);
    }
    // Sent before this thread reads from the new connection, so the other end's HELLO cannot
    // change what this one says. Presence is shown when that HELLO arrives.
    sendState(HELLO);
}

void CableBridge::tryConnect() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextTry_) return;
    // Moved on before the try, so a failed one also waits RETRY instead of being repeated in the
    // next round.
    nextTry_ = now + RETRY;
    platform::UniqueFd socket(seqpacketSocket());
    const SocketAddress address(path_);
    // A Unix-domain connect succeeds or fails at once, so there is no half-made connection to
    // keep.
    if (!socket.valid() || ::connect(socket.get(), address.get(), address.size()) != 0) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        connection_ = std::move(socket);
    }
    sendState(HELLO);
}

void CableBridge::sendState(char kind) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint8_t state[2] = {static_cast<std::uint8_t>(plugged_ ? 1 : 0),
                                   static_cast<std::uint8_t>(fresh_ ? 1 : 0)};
    sendMessage(connection_.get(), kind, state, sizeof state);
}

void CableBridge::drop() {
    std::lock_guard<std::mutex> guard(lock_);
    connection_.reset();
    // Set before showPresence(), so that even a quick rejoin leaves this end unplugged for the
    // whole of AWAY.
    awayUntil_ = std::chrono::steady_clock::now() + AWAY;
    showPresence();
    // Outgoing bursts were meant for the end that left and must not reach its successor. Incoming
    // ones had already arrived and stay queued.
    delayed_.erase(
        std::remove_if(delayed_.begin(), delayed_.end(), [](const Burst& b) { return b.out; }),
        delayed_.end());
}

void CableBridge::pass(bool out, std::vector<std::uint8_t> bytes) {
    CableFaults faults;
    std::uint64_t count = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        faults = faults_;
        // Counted before the tests, so dropEvery = 3 loses bursts 3, 6 and 9. Lost bursts count
        // too: with dropEvery = 2 and corruptEvery = 3, burst 3 is damaged and burst 6 is lost.
        count = ++counts_[out ? 1 : 0];
    }
    if (faults.dropEvery > 0 && count % static_cast<std::uint64_t>(faults.dropEvery) == 0) return;
    if (faults.corruptEvery > 0 && count % static_cast<std::uint64_t>(faults.corruptEvery) == 0 &&
        !bytes.empty()) {
        // The byte before the trailer is the checksum or the second byte of
        // its escape pair: one bit changed always breaks the sum.
        bytes[bytes.size() >= 2 ? bytes.size() - 2 : 0] ^= 0x01;
    }
    Burst burst{std::chrono::steady_clock::now() + faults.delay, out, std::move(bytes)};
    // A burst without delay still queues behind waiting ones, or it would overtake them after the
    // delay was set back to 0.
    if (faults.delay.count() > 0 || !delayed_.empty()) {
        delayed_.push_back(std::move(burst));
    } else {
        deliver(burst);
    }
}

void CableBridge::deliver(const Burst& burst) {
    if (!burst.out) {
        ::send(cable_.peerEnd(), burst.bytes.data(), burst.bytes.size(),
               MSG_NOSIGNAL | MSG_DONTWAIT);
    } else if (connection_.valid()) {
        sendMessage(connection_.get(), DATA, burst.bytes.data(), burst.bytes.size());
    }
}

}  // namespace sim::run
