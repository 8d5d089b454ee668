#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "comms/MonitoredQueue.h"
#include "comms/ThreadRecord.h"
#include "platform/UniqueFd.h"

// The DEZEDU broadcast port of an installation.
constexpr std::uint16_t DEZEDU_UDP_PORT = 9737;
// The largest network packet the unit takes in (one it sends may be longer).
constexpr int NETWORK_BUFFER_SIZE = 10290;

// Broadcasts packets on "eth0" with the configuration ID in front.
class UdpClient {
public:
    UdpClient();
    // 1 when the datagram was sent, 0 when sending failed (with its lines),
    // a packet longer than a Net list included.
    int transmitBytes(int length, const std::uint8_t* bytes);

private:
    platform::UniqueFd socket_;
    sockaddr_in destination_{};
};

// The UDP receiver: its thread takes every datagram on the DEZEDU port,
// drops the unit's own and loopback traffic, short datagrams and other
// configurations, and queues the packet without its configuration ID.
class UdpServerKel {
public:
    static constexpr int QUEUE_SLOTS = 15;

    UdpServerKel();

    bool startUdpDaemon();
    int isDaemonRunning() { return thread_.isRunning() ? 1 : 0; }
    // The oldest datagram's packet taken into out (capacity bytes, at least
    // a network buffer); its length, or 0.
    int retrieveUdpBytes(std::uint8_t* out, int capacity);
    // The interface's address in network order, 0 when unavailable.
    std::uint32_t getLocalIp();
    void serverListen();

    ThreadRecord& thread() { return thread_; }
    MonitoredQueue& receiveQueue() { return *receiveQueue_; }

private:
    static void* threadEntry(void* object);
    void receiveOne(std::uint32_t own, std::uint32_t loopback);

    platform::UniqueFd socket_;
    char localAddress_[16] = {};
    ThreadRecord thread_;
    std::unique_ptr<MonitoredQueue> receiveQueue_;
};
