/*
 * Sends and receives packets as UDP datagrams that carry a configuration ID in front. On the way
 * out, transmitBytes has the ID put before the packet and sends the result to the broadcast
 * address looked up at construction. On the way in, the thread begun by startUdpDaemon runs
 * serverListen, which calls receiveOne in a loop; a datagram that passes its checks loses the ID
 * and enters receiveQueue_, where retrieveUdpBytes picks it up. Socket failures show as log lines
 * and return values.
 */
#include "comms/Udp.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "comms/BoundSocket.h"
#include "comms/Cancellation.h"
#include "comms/ConfigIdFilter.h"
#include "comms/InterfaceQuery.h"
#include "dezedu/Packet.h"
#include "diag/DebugLog.h"
#include "diag/HexText.h"

UdpClient::UdpClient() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(DEZEDU_UDP_PORT);
    std::uint8_t broadcast[4] = {};
    // In both failure cases the address part of destination_ keeps its zero value, and the log
    // line is the only sign of it.
    switch (queryInterfaceAddress(socket_.get(), SIOCGIFBRDADDR, broadcast)) {
        case InterfaceAnswer::OK: {
            // The four bytes are already in network order, so they are copied as they are, without
            // htonl.
            std::memcpy(&destination_.sin_addr.s_addr, broadcast, 4);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &destination_.sin_addr, text, sizeof text);
            DebugLog(Debug::CRITICAL_ERRORS)
                << "UdpClient::UdpClient() - Broadcast Address " << text;
            break;
        }
        case InterfaceAnswer::NOT_INET:
            DebugLog(DebugLog::ALWAYS)
                << "UdpClient::UdpClient() - Family requested is not AF_INET";
            break;
        case InterfaceAnswer::FAILED:
            DebugLog(DebugLog::ALWAYS)
                << "UdpClient::UdpClient() - Failed to fill broadcast address into struct";
            break;
    }
}

namespace {

// The error comes in as an argument because logging may change errno. The result is always 0, so a
// caller can return it directly.
int reportFailedSend(int error) {
    DebugLog(DebugLog::ALWAYS) << "UdpClient::transmitBytes - Send failed";
    DebugLog(DebugLog::ALWAYS) << "ERRNO = " << error;
    return 0;
}

}  // namespace

int UdpClient::transmitBytes(int length, const std::uint8_t* bytes) {
    // No message builds more than a Net list.
    if (length < 0 || length > Packet::MAX_NET_SIZE) return reportFailedSend(EMSGSIZE);
    // Without this option the system refuses a send to a broadcast address with EACCES.
    const int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    std::vector<std::uint8_t> datagram(static_cast<size_t>(length) + ConfigurationId::SIZE);
    std::uint32_t size = static_cast<std::uint32_t>(length);
    // size goes in as the packet length and comes back as the length to send, ID included.
    ConfigIdFilter::instance().prependConfigId(&size, bytes, datagram.data());
    const ssize_t sent =
        ::sendto(socket_.get(), datagram.data(), size, MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
    if (sent < 1) return reportFailedSend(errno);
    DebugLog(Debug::ETHERNET) << "  UdpClient::transmitBytes - Sent " << sent << " bytes";
    DebugLog(Debug::ETHERNET) << "Sent: " << hexText(datagram.data(), static_cast<size_t>(sent));
    return 1;
}

UdpServerKel::UdpServerKel()
    : receiveQueue_(std::make_unique<MonitoredQueue>(QUEUE_SLOTS, NETWORK_BUFFER_SIZE)) {
    // A bind error is only logged; the descriptor is handed to socket_ either way.
    BoundSocket bound = bindToEveryAddress(SOCK_DGRAM, DEZEDU_UDP_PORT);
    if (!bound.reuseSet) DebugLog(DebugLog::ALWAYS) << " Couldnt set REUSEADDR socket Option";
    if (bound.bindError != 0) {
        DebugLog(DebugLog::ALWAYS) << "Couldnt bind-port already in use";
        DebugLog(DebugLog::ALWAYS) << "ERRNO = " << bound.bindError;
    }
    socket_ = std::move(bound.fd);
}

// Also fills localAddress_, which serverListen logs. On failure that text stays as it was.
std::uint32_t UdpServerKel::getLocalIp() {
    std::uint8_t address[4];
    if (queryInterfaceAddress(socket_.get(), SIOCGIFADDR, address) != InterfaceAnswer::OK) return 0;
    inet_ntop(AF_INET, address, localAddress_, sizeof localAddress_);
    std::uint32_t own;
    std::memcpy(&own, address, 4);
    return own;
}

void* UdpServerKel::threadEntry(void* object) {
    static_cast<UdpServerKel*>(object)->serverListen();
    return nullptr;
}

bool UdpServerKel::startUdpDaemon() {
    if (!thread_.start(threadEntry, this,
                       "UdpServerKel::startUdpDaemon  -  Thread Creation Error:"))
        return false;
    DebugLog(Debug::ETHERNET) << "UdpServerKel::startUdpDaemon UDP Daemon started ";
    return true;
}

int UdpServerKel::retrieveUdpBytes(std::uint8_t* out, int capacity) {
    // popBuffer is not told the capacity, so out must hold a whole slot. With too small a buffer
    // the packet stays queued.
    if (capacity < receiveQueue_->slotSize() || receiveQueue_->hasData() == 0) return 0;
    const int length = receiveQueue_->popBuffer(out);
    if (length <= 0) {
        DebugLog(DebugLog::ALWAYS) << "UdpServerKel::retrieveUdpBytes() failed!";
        return 0;
    }
    return length;
}

// Takes in at most one datagram. The length check must come before the ID is looked at and
// removed, since both need those bytes to have arrived.
void UdpServerKel::receiveOne(std::uint32_t own, std::uint32_t loopback) {
    std::uint8_t buffer[NETWORK_BUFFER_SIZE];
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    const ssize_t n = cancellableWait([&] {
        return ::recvfrom(socket_.get(), buffer, sizeof buffer, 0,
                          reinterpret_cast<sockaddr*>(&sender), &senderSize);
    });
    // Covers a failed receive as well as an empty datagram; the loop in serverListen just calls
    // again.
    if (n < 1) return;
    // Both addresses are in network order, like s_addr, so they compare directly.
    if (sender.sin_addr.s_addr == own || sender.sin_addr.s_addr == loopback) {
        DebugLog(Debug::ETHERNET)
            << "UdpServerKel::serverListen() -  Received bytes sent from my IP."
            << "Ignoring them";
        return;
    }
    DebugLog(Debug::ETHERNET) << hexText(buffer, static_cast<size_t>(n));
    std::uint32_t length = static_cast<std::uint32_t>(n);
    // Nothing shorter than an ID and a DEZEDU header is a packet.
    if (length < ConfigurationId::SIZE + Packet::HEADER_SIZE) {
        DebugLog(Debug::ETHERNET) << "UdpServerKel::serverListen() - datagram of " << length
                                  << " bytes too short; ignoring it";
        return;
    }
    if (ConfigIdFilter::instance().isLocalConfigId(buffer) == 0) {
        DebugLog(Debug::ETHERNET) << "Packet destined for another Configuration. Ignoring it";
        return;
    }
    ConfigIdFilter::instance().removeConfigId(&length, buffer);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
    DebugLog(Debug::ETHERNET) << "UdpServerKel::serverListen() - Read " << length
                              << " bytes from KEL " << text;
    // A packet the queue refuses is dropped; nothing tries it again.
    if (receiveQueue_->pushBuffer(buffer, static_cast<int>(length)) == 0) {
        DebugLog(DebugLog::ALWAYS) << "UdpServerKel::serverListen() -  Failed To Queue UDP Bytes";
    }
}

void UdpServerKel::serverListen() {
    cancelOnlyWhileWaiting();
    // Read once per thread, so a later address change is not noticed until the daemon is started
    // again. If it is 0, only the loopback comparison still filters the unit's own traffic.
    const std::uint32_t own = getLocalIp();
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    DebugLog(Debug::ETHERNET) << "";
    DebugLog(Debug::ETHERNET) << "UdpServerKel::serverListen Listening on KEL" << localAddress_;
    DebugLog(Debug::CRITICAL_ERRORS) << "UdpServerKel::serverListen() : pid = " << getpid();
    // The loop has no exit of its own; cancellation ends it. The check comes round even when
    // receives fail at once.
    for (;;) {
        cancellationCheck();
        receiveOne(own, loopback);
    }
}
