#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "comms/MonitoredQueue.h"
#include "comms/MutexObject.h"
#include "comms/ThreadRecord.h"
#include "comms/Udp.h"
#include "platform/UniqueFd.h"

constexpr std::uint16_t DEZEDU_TCP_PORT = 9734;

// The TCP server of the management software: one connection at a time, one
// request read from it, at most one reply written back, then closed. Each
// request is queued with the number of its connection, and a reply goes only
// to the connection whose request is being processed.
class Server {
public:
    static constexpr int QUEUE_SLOTS = 15;
    // The number of a request's connection, queued behind the request.
    static constexpr int TAG_SIZE = 4;
    // A queued request: at most a network buffer, and its tag.
    static constexpr int RECORD_SIZE = NETWORK_BUFFER_SIZE + TAG_SIZE;
    // A client that sends nothing for this long is closed.
    static constexpr int READ_TIMEOUT_MS = 2000;
    // A reply not taken by the client within this time is given up.
    static constexpr int WRITE_TIMEOUT_MS = 1000;

    static Server& instance();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listening socket and receive queue, once.
    void init();
    bool startTcpDaemon();
    int isDaemonRunning() { return thread_.isRunning() ? 1 : 0; }
    // 1 when the whole reply was written to the requesting client.
    int transmitBytes(int length, const std::uint8_t* bytes);
    // The oldest request taken into out (capacity bytes, at least a record),
    // which becomes the one a reply goes to; its length, or 0.
    int retrieveTcpBytes(std::uint8_t* out, int capacity);
    void waitClient();

    ThreadRecord& thread() { return thread_; }
    // Raised by every queued request once init has made the queue; null
    // stops it. Set while the server's thread is stopped.
    void setWorkSignal(WorkSignal* signal);

private:
    Server() = default;
    static void* threadEntry(void* object);
    void connectClient();
    int receiveBytes();
    void closeClient();

    MutexObject lock_;  // guards the client and the connection numbers
    ThreadRecord thread_;
    platform::UniqueFd listening_;
    platform::UniqueFd client_;
    std::uint32_t clientNumber_ = 0;
    std::uint32_t replyNumber_ = 0;
    std::unique_ptr<MonitoredQueue> receiveQueue_;
};
