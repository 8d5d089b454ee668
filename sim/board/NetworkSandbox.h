#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

// The socket address of a dotted IPv4 address and a port.
sockaddr_in socketAddress(const char* dotted, std::uint16_t port);

// A private network for one test process: the calling thread (and every
// thread it starts afterwards) moves into a new network namespace whose
// interface "eth0" (10.77.0.1/24) is one end of a veth pair; the other end
// (10.77.0.2/24) lives in a second namespace held by the peer thread, where
// run() executes code, so that sockets made there belong to the peer. Nothing
// reaches the machine's own network. Needs the right to create namespaces.
class NetworkSandbox {
public:
    static constexpr const char* UNIT_ADDRESS = "10.77.0.1";
    static constexpr const char* PEER_ADDRESS = "10.77.0.2";
    static constexpr const char* BROADCAST = "10.77.0.255";

    NetworkSandbox();
    NetworkSandbox(const NetworkSandbox&) = delete;
    NetworkSandbox& operator=(const NetworkSandbox&) = delete;
    ~NetworkSandbox();

    // False, with the reason, when the namespaces could not be made.
    bool ready() const { return ready_; }
    const std::string& reason() const { return reason_; }

    // Runs work on the peer thread and waits for it.
    void run(const std::function<void()>& work);

private:
    void peerLoop();
    bool fail(const std::string& why);

    bool ready_ = false;
    std::string reason_;
    std::mutex lock_;
    std::condition_variable changed_;
    pid_t peerTid_ = 0;
    bool peerFailed_ = false;
    bool stopping_ = false;
    std::function<void()> work_;
    bool workDone_ = true;
    std::thread peer_;
};

// The private network of a whole test program. The unit's TCP server makes
// its listening socket once per process, in the network of its first start,
// so the tests of a program that start the communications share one network;
// the first call moves the calling thread (and every thread it starts
// afterwards) into it. A sandbox of its own made later in the same program
// would move the thread out again: such a program takes this one wherever it
// needs a network, and a test that needs another network makes it on a
// thread of its own.
NetworkSandbox& programNetwork();

}  // namespace sim
