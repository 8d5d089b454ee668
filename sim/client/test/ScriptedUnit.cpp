/*
 * Plays the unit's side on a thread of its own: each request taken is recorded, its index in the
 * record picks the scripted answer, and the parts of that answer are sent. The record is shared
 * with the thread that calls awaitRequests(), so it is touched under lock_, and taken_ announces
 * each addition. Each wait for input goes through readable(), which also watches a pipe; the
 * destructor writes to that pipe to end the serving before it joins the thread.
 */
#include "ScriptedUnit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "comms/Server.h"
#include "comms/Udp.h"
#include "sim/board/NetworkSandbox.h"

namespace sim::client {

namespace {

// Whether the bytes hold a whole ordinary message.
bool whole(const Bytes& bytes) {
    // The third byte counts what follows the first three, so a value of 5 asks for 8 bytes; a
    // value of 0 still needs 4. The size test comes first, so bytes[2] is not read from a shorter
    // buffer.
    return bytes.size() >= 4 && bytes.size() >= static_cast<std::size_t>(bytes[2]) + 3;
}

}  // namespace

ScriptedUnit::ScriptedUnit(Transport transport, std::vector<Answer> script)
    : transport_(transport), script_(std::move(script)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        stopRead_.reset(ends[0]);
        stopWrite_.reset(ends[1]);
    }
    const int on = 1;
    if (transport_ == TCP) {
        socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in local = socketAddress(NetworkSandbox::UNIT_ADDRESS, DEZEDU_TCP_PORT);
        ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ::listen(socket_.get(), 4);
    } else {
        socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // Bound to every address, since a socket bound to the unit's own address would not be
        // given broadcasts.
        const sockaddr_in local = socketAddress("0.0.0.0", DEZEDU_UDP_PORT);
        ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    // Started last, so that serve() finds the socket and the pipe already set up.
    thread_ = std::thread([this] { serve(); });
}

ScriptedUnit::~ScriptedUnit() {
    const char stop = 1;
    // The byte is never read back, so the pipe stays readable and every later readable() is false
    // too: that ends a connection's loop and then the loop in serve().
    while (::write(stopWrite_.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

std::vector<Bytes> ScriptedUnit::awaitRequests(std::size_t count,
                                               std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(lock_);
    taken_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
    return requests_;
}

bool ScriptedUnit::readable(int fd) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
    int n;
    do {
        n = ::poll(p, 2, -1);
    } while (n < 0 && errno == EINTR);
    // A stop wins over waiting data. A hang-up or an error on fd counts as readable, and the call
    // that follows meets it.
    return n > 0 && p[1].revents == 0;
}

const ScriptedUnit::Answer* ScriptedUnit::answerFor(std::size_t index) const {
    return index < script_.size() ? &script_[index] : nullptr;
}

void ScriptedUnit::serve() {
    while (readable(socket_.get())) {
        if (transport_ == UDP) {
            serveDatagram();
            continue;
        }
        // One connection is served at a time and others wait in the backlog. The descriptor closes
        // at the end of each turn, which marks the end of the answer for the client.
        platform::UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.valid()) serveConnection(connection.get());
    }
}

std::size_t ScriptedUnit::record(const Bytes& request) {
    std::size_t index;
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        index = requests_.size() - 1;
    }
    taken_.notify_all();
    return index;
}

void ScriptedUnit::serveConnection(int connection) {
    Bytes request;
    std::uint8_t chunk[512];
    while (!whole(request) && readable(connection)) {
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.insert(request.end(), chunk, chunk + n);
    }
    // Whatever has come is recorded, even nothing at all when the client closes at once, and it
    // uses up one place in the script.
    const Answer* answer = answerFor(record(request));
    if (answer == nullptr || answer->empty()) {
        // Silent: the connection stays open until the client gives up.
        while (readable(connection) && ::recv(connection, chunk, sizeof chunk, 0) > 0) {
        }
        return;
    }
    for (const Bytes& part : *answer) ::send(connection, part.data(), part.size(), MSG_NOSIGNAL);
}

void ScriptedUnit::serveDatagram() {
    Bytes datagram(NETWORK_BUFFER_SIZE);
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t n = ::recvfrom(socket_.get(), datagram.data(), datagram.size(), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &size);
    const sockaddr_in own = socketAddress(NetworkSandbox::UNIT_ADDRESS, 0);
    // Broadcasts sent below can come back to this socket; counted as requests, they would use up
    // the answers meant for the client.
    if (n < 0 || sender.sin_addr.s_addr == own.sin_addr.s_addr) return;
    datagram.resize(static_cast<std::size_t>(n));
    const Answer* answer = answerFor(record(datagram));
    if (answer == nullptr) return;
    const sockaddr_in broadcast = socketAddress(NetworkSandbox::BROADCAST, DEZEDU_UDP_PORT);
    for (const Bytes& part : *answer) {
        ::sendto(socket_.get(), part.data(), part.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast);
    }
}

}  // namespace sim::client
