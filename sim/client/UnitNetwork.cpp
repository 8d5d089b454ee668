/*
 * Carries the client's traffic with the units: one request and its answer over TCP, and broadcast
 * datagrams over UDP. The waits go through waitFor, which polls for what is left of a Deadline, so
 * connecting, sending and reading in askOverTcp share one time limit instead of each getting its
 * own. Failures are returned as text, in TcpAnswer::problem or BroadcastSocket::problem(), and not
 * thrown. A BroadcastSocket is fit for send and receive only when its problem() is empty after
 * construction.
 */
#include "sim/client/UnitNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "comms/ConfigIdFilter.h"
#include "comms/Server.h"
#include "comms/Udp.h"

namespace sim::client {

namespace {

std::string failed(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

sockaddr_in socketAddress(const in_addr& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr = address;
    return a;
}

// Waits for the events on the descriptor until the deadline: the events
// that came, or 0 when none came in time.
short waitFor(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is taken anew in each round, so a signal that interrupts the poll does not
        // lengthen the wait.
        const int n = ::poll(&p, 1, deadline.left());
        // revents can also hold POLLERR or POLLHUP, which were not asked for; the caller's next
        // socket call then tells what happened.
        if (n > 0) return p.revents;
        if (n == 0 || errno != EINTR) return 0;
    }
}

TcpAnswer unreachable(std::string problem) {
    // The outcome stays at its default, UNREACHABLE.
    TcpAnswer answer;
    answer.problem = std::move(problem);
    return answer;
}

// Connects without blocking past the deadline; the error, or 0.
int connectBefore(int fd, const in_addr& unit, const Deadline& deadline) {
    const sockaddr_in to = socketAddress(unit, DEZEDU_TCP_PORT);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    // A non-blocking connect makes the socket writable when it has finished, whether it succeeded
    // or not; SO_ERROR below tells which, with 0 for connected.
    if (waitFor(fd, POLLOUT, deadline) == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    return error;
}

bool sendAll(int fd, const Bytes& bytes, const Deadline& deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the unit into an error instead of a SIGPIPE that would end the program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            if (waitFor(fd, POLLOUT, deadline) != 0) continue;
            // askOverTcp builds its message from errno, and the failed wait leaves no fitting
            // value there.
            errno = ETIMEDOUT;
            return false;
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

void readUntilClosed(int fd, const Deadline& deadline, TcpAnswer& answer) {
    std::uint8_t chunk[4096];
    // Holds unless the loop sets another outcome: when the wait runs out, the bytes read so far
    // are kept with it.
    answer.outcome = TcpAnswer::TIMED_OUT;
    while (waitFor(fd, POLLIN, deadline) != 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            answer.outcome = TcpAnswer::ANSWERED;
            return;
        }
        answer.bytes.insert(answer.bytes.end(), chunk, chunk + n);
        // Checked after each chunk, so a unit that never stops sending cannot fill the memory;
        // `bytes` can exceed the limit by at most one chunk.
        if (answer.bytes.size() > static_cast<std::size_t>(Packet::MAX_NET_SIZE)) {
            answer.outcome = TcpAnswer::TOO_LONG;
            return;
        }
    }
}

}  // namespace

Deadline::Deadline(int milliseconds)
    : end_(platform::clock().now() + std::chrono::milliseconds(milliseconds)) {}

int Deadline::left() const {
    // Rounds up: with 0.4 ms left, poll gets 1 and not 0, so a wait does not end before the
    // deadline.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(end_ - platform::clock().now());
    return rest.count() > 0 ? static_cast<int>(rest.count()) : 0;
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

TcpAnswer askOverTcp(const in_addr& unit, const Bytes& request, const Deadline& deadline,
                     bool awaitAnswer) {
    const platform::UniqueFd socket(
        ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) return unreachable(failed("no TCP socket", errno));
    const int error = connectBefore(socket.get(), unit, deadline);
    if (error != 0) return unreachable(failed("cannot connect", error));
    if (!sendAll(socket.get(), request, deadline))
        return unreachable(failed("cannot send the request", errno));
    TcpAnswer answer;
    answer.outcome = TcpAnswer::SENT;
    if (awaitAnswer) readUntilClosed(socket.get(), deadline, answer);
    return answer;
}

BroadcastSocket::BroadcastSocket() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (!socket_.valid()) {
        problem_ = failed("no UDP socket", errno);
        return;
    }
    const int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        problem_ = failed("cannot broadcast", errno);
        return;
    }
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    // Binding to the port the units answer to also brings in the client's own broadcasts, which
    // the caller has to tell from answers.
    const sockaddr_in local = socketAddress(any, DEZEDU_UDP_PORT);
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        problem_ =
            failed(("cannot listen on UDP port " + std::to_string(DEZEDU_UDP_PORT)).c_str(), errno);
    }
}

bool BroadcastSocket::send(const in_addr& to, const Bytes& datagram) {
    const sockaddr_in destination = socketAddress(to, DEZEDU_UDP_PORT);
    return ::sendto(socket_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&destination),
                    sizeof destination) == static_cast<ssize_t>(datagram.size());
}

std::optional<Datagram> BroadcastSocket::receive(const Deadline& deadline) {
    while (waitFor(socket_.get(), POLLIN, deadline) != 0) {
        // A Net list behind its configuration ID, and a byte more to tell a longer datagram.
        Bytes buffer(static_cast<std::size_t>(Packet::MAX_NET_SIZE + ConfigurationId::SIZE + 1));
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        // The socket itself is blocking, and poll can report a datagram that the kernel then
        // discards; without MSG_DONTWAIT the call could hang past the deadline.
        const ssize_t n = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &size);
        if (n < 0) continue;
        buffer.resize(static_cast<std::size_t>(n));
        return Datagram{dotted(sender.sin_addr), std::move(buffer)};
    }
    return std::nullopt;
}

}  // namespace sim::client
