/*
 * Runs the TCP side on two threads. The daemon thread accepts a client, waits for its request and
 * queues the bytes with the connection's number behind them; the processing thread takes a request
 * with retrieveTcpBytes and answers it with transmitBytes, which compares that number with the
 * client now connected. The client and both numbers are shared under the lock, which is not held
 * during the waits for a client or its data. init has to come before the daemon is started, as it
 * makes the listening socket and the queue.
 */
#include "comms/Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "comms/BoundSocket.h"
#include "comms/Cancellation.h"
#include "comms/Udp.h"
#include "diag/DebugLog.h"
#include "diag/HexText.h"

namespace {

// Most significant byte first, the order getNumber reads back: 258 is stored as 0, 0, 1, 2.
void putNumber(std::uint8_t* out, std::uint32_t n) {
    out[0] = static_cast<std::uint8_t>(n >> 24);
    out[1] = static_cast<std::uint8_t>(n >> 16);
    out[2] = static_cast<std::uint8_t>(n >> 8);
    out[3] = static_cast<std::uint8_t>(n);
}

std::uint32_t getNumber(const std::uint8_t* in) {
    // Each byte is widened to 32 bits unsigned before its shift, as a byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
           static_cast<std::uint32_t>(in[2]) << 8 | in[3];
}

}  // namespace

Server& Server::instance() {
    static Server server;
    return server;
}

void Server::init() {
    // The queue doubles as the mark that init has run; it is made last, and a second call leaves
    // the socket alone.
    if (receiveQueue_) return;
    BoundSocket bound = bindToEveryAddress(SOCK_STREAM, DEZEDU_TCP_PORT);
    if (!bound.reuseSet)
        DebugLog(DebugLog::ALWAYS) << "Server::nameSocket - Unable to set  REUSEADDR socket option";
    if (bound.bindError != 0) {
        DebugLog(DebugLog::ALWAYS)
            << "Server::nameSocket - Unable to bind the TCP port, ERRNO = " << bound.bindError;
    }
    listening_ = std::move(bound.fd);
    // Listening from here, so that a client that comes before the thread
    // runs waits in the backlog instead of being refused.
    if (::listen(listening_.get(), 1) != 0)
        DebugLog(DebugLog::ALWAYS) << "Server::Could not Set Listen Backlog";
    receiveQueue_ = std::make_unique<MonitoredQueue>(QUEUE_SLOTS, RECORD_SIZE);
}

void Server::setWorkSignal(WorkSignal* signal) {
    if (receiveQueue_) receiveQueue_->setWorkSignal(signal);
}

void* Server::threadEntry(void* object) {
    static_cast<Server*>(object)->waitClient();
    return nullptr;
}

bool Server::startTcpDaemon() {
    if (!thread_.start(threadEntry, this, "Server::startTcpDaemon  -  Thread Creation Error:"))
        return false;
    DebugLog(Debug::ETHERNET) << "Server::startTcpDaemon TCP Daemon started ";
    return true;
}

void Server::waitClient() {
    cancelOnlyWhileWaiting();
    DebugLog(Debug::ETHERNET) << "Server::TCP Server Listening";
    DebugLog(Debug::CRITICAL_ERRORS) << "(TCP)Server::waitClient() : pid = " << getpid();
    // The result of receiveBytes is not needed: after a request, a time-out or an empty read, the
    // next step is to accept again. A client whose request is queued stays connected meanwhile,
    // waiting for its reply.
    for (;;) {
        cancellationCheck();
        connectClient();
        receiveBytes();
    }
}

void Server::closeClient() {
    client_.reset();
}

void Server::connectClient() {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    int fd = -1;
    while (fd < 0) {
        fd = cancellableWait(
            [&] { return ::accept(listening_.get(), reinterpret_cast<sockaddr*>(&peer), &size); });
        // A listening socket that cannot accept (no listen) must not spin.
        if (fd < 0 && errno != EINTR && errno != ECONNABORTED) ::poll(nullptr, 0, 100);
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Split into seconds and microseconds: 1000 ms gives 1 and 0. The limit matters because
    // transmitBytes sends with the lock held, and a client that stops reading would otherwise
    // block the daemon thread too.
    const timeval sendLimit{WRITE_TIMEOUT_MS / 1000, (WRITE_TIMEOUT_MS % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // Client and number change under one lock, so transmitBytes cannot see the new client with the
    // old number. A client still waiting for its reply is replaced here.
    LockHolder hold(lock_);
    client_.reset(fd);
    ++clientNumber_;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    DebugLog(Debug::ETHERNET) << "Server::connectClient() - Accepting connection from :" << text;
    DebugLog(Debug::ETHERNET) << "Server::connetClient() - Adding client on fd = " << fd;
}

int Server::receiveBytes() {
    int fd;
    std::uint32_t number;
    {
        // Copied so that the lock is free during the wait of up to 2 seconds, in which a reply may
        // have to be sent.
        LockHolder hold(lock_);
        fd = client_.get();
        number = clientNumber_;
    }
    pollfd p{fd, POLLIN, 0};
    if (cancellableWait([&p] { return ::poll(&p, 1, READ_TIMEOUT_MS); }) <= 0) {
        DebugLog(Debug::ETHERNET)
            << "Server::receiveBytes() - nothing received in time; closing the client";
        LockHolder hold(lock_);
        if (clientNumber_ == number) closeClient();
        return 0;
    }
    int pending = 0;
    ::ioctl(fd, FIONREAD, &pending);
    DebugLog(Debug::ETHERNET) << "Server::receiveBytes() - TCP buffer check - "
                              << " bytes to read  = " << pending;
    // Also the case when the poll was woken by the client hanging up, which leaves nothing to
    // read; pending starts at 0, so a failed query ends here too.
    if (pending <= 0) {
        DebugLog(Debug::ETHERNET) << "Server::No bytes to receive";
        return 0;
    }
    std::vector<std::uint8_t> buffer(RECORD_SIZE);
    int total = 0;
    // Reads until the socket holds no more or the network buffer is full. The limit leaves the
    // last TAG_SIZE bytes of the record free for the number.
    while (pending > 0 && total < NETWORK_BUFFER_SIZE) {
        const int want = std::min(pending, NETWORK_BUFFER_SIZE - total);
        const ssize_t got = ::read(fd, buffer.data() + total, static_cast<size_t>(want));
        if (got < 1) break;
        total += static_cast<int>(got);
        ::ioctl(fd, FIONREAD, &pending);
        DebugLog(Debug::ETHERNET) << "Server::receiveBytes() - TCP buffer check - "
                                  << " bytes to read = " << pending;
    }
    DebugLog(Debug::ETHERNET) << "Server::receiveBytes() - Read " << total << " Bytes "
                              << hexText(buffer.data(), static_cast<size_t>(total));
    if (total == 0) return 0;
    // The number follows the request directly, not at a fixed offset: 20 bytes of request make a
    // record of 24.
    putNumber(buffer.data() + total, number);
    if (receiveQueue_->pushBuffer(buffer.data(), total + TAG_SIZE) == 0) {
        DebugLog(DebugLog::ALWAYS) << "Server::receiveBytes() - Failed to Queue TCP Bytes";
    }
    return total;
}

int Server::retrieveTcpBytes(std::uint8_t* out, int capacity) {
    // popBuffer is not told the capacity, so an out smaller than a slot is refused before anything
    // is taken.
    if (!receiveQueue_ || capacity < receiveQueue_->slotSize() || receiveQueue_->hasData() == 0)
        return 0;
    const int tagged = receiveQueue_->popBuffer(out);
    // Covers both a pop that gave nothing and a record without request bytes; the reply number
    // then stays as it was.
    if (tagged <= TAG_SIZE) return 0;
    const int length = tagged - TAG_SIZE;
    LockHolder hold(lock_);
    replyNumber_ = getNumber(out + length);
    return length;
}

int Server::transmitBytes(int length, const std::uint8_t* bytes) {
    LockHolder hold(lock_);
    // If the request came on connection 7 and connection 8 has replaced it, the reply is dropped
    // and client 8 stays connected.
    if (!client_.valid() || clientNumber_ != replyNumber_ || length <= 0) {
        DebugLog(Debug::ETHERNET)
            << " Server::transmitBytes() - the requesting client has gone - Dumping packet";
        return 0;
    }
    const int fd = client_.get();
    int written = 0;
    while (written < length) {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t n =
            ::send(fd, bytes + written, static_cast<size_t>(length - written), MSG_NOSIGNAL);
        if (n < 1) break;
        written += static_cast<int>(n);
    }
    if (written < length) {
        DebugLog(DebugLog::ALWAYS) << " Server::transmitBytes() - Unable to send bytes on fd " << fd
                                   << ". Connection has been closed - "
                                   << "Dumping packet";
        closeClient();
        return 0;
    }
    DebugLog(Debug::ETHERNET) << "Server::transmitBytes() - wrote " << written << " bytes on fd "
                              << fd;
    DebugLog(Debug::ETHERNET) << "Bytes  :" << hexText(bytes, static_cast<size_t>(written));
    DebugLog(Debug::ETHERNET) << "Server::transmitBytes() - Close the connected client on fd "
                              << fd;
    // With the client gone, a second reply to the same request fails the validity check above and
    // is dropped.
    closeClient();
    return 1;
}
