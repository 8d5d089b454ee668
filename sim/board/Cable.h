#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/UniqueFd.h"

namespace sim {

// One request made of a port's data-link node, with the value passed.
struct LinkRequest {
    unsigned long request;
    long value;
};

// The cable of one data-link port: a packet socket pair whose firmware end the
// port's node hands out (a duplicate per open) and whose far end a scripted
// peer speaks through. Each peer send arrives as one burst; a read takes at
// most what is left of the burst in hand, as the driver hands over what came.
class Cable {
public:
    Cable();
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    int firmwareEnd() const { return firmware_.get(); }
    int peerEnd() const { return peer_.get(); }

    // Plugged in, as the device-information node reports it; may change at
    // any time. An unplugged cable carries nothing either way.
    void setPresent(bool present);
    bool present() const;

    // Faults for the firmware side: the next `count` writes carry only
    // `bytes` bytes (0: the write timed out); the next `count` writes fail
    // with EIO; the next `bytes` received bytes are lost; the
    // next request of a kind fails with EIO.
    void injectShortWrites(int count, int bytes);
    void injectWriteErrors(int count);
    void injectLostBytes(int bytes);
    void failNextRequest(unsigned long request);

    // Every request made of the port's nodes, oldest first. admitRequest
    // records one and tells whether it may go ahead (false: failed, errno set).
    bool admitRequest(unsigned long request, long value);
    std::vector<LinkRequest> requests() const;

    // Open instances of the port's node.
    void nodeOpened();
    void nodeClosed();
    int openNodes() const;

    // Receive-queue overflows seen by the driver; raised by the tests.
    void raiseOverflowCount();
    int overflowCount() const;

    // True once the firmware side waits in a read with nothing pending: all
    // that the peer sent before has been taken and dealt with. False when
    // that does not happen within the time.
    bool waitUntilReaderIdle(std::chrono::milliseconds timeout) const;
    // True once the firmware side has taken all that the peer sent (it may
    // still be dealing with it). False when that does not happen within the
    // time.
    bool waitUntilTaken(std::chrono::milliseconds timeout) const;

    // Firmware side. read: a burst already in hand or a new one (time-out in
    // milliseconds, -1 without limit; 0 on time-out). write: one burst.
    __attribute__((no_sanitize("address"))) ssize_t read(void* buf, size_t count, int timeoutMs,
                                                         bool carrying);
    ssize_t write(const void* buf, size_t count, bool carrying);

private:
    // True once nothing the peer sent is pending or in hand and `reader`,
    // asked under the lock, holds.
    bool waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& reader) const;
    bool takeFromHand(std::uint8_t* out, size_t count, ssize_t& taken);
    // True when a burst is waiting; false on time-out (-1: none). Where a
    // waiting reader is cancelled; like read, which calls it, not
    // instrumented by the address sanitizer, which cannot follow a
    // cancelled thread's unwind through its own frames.
    __attribute__((no_sanitize("address"))) bool waitForBurst(int timeoutMs);

    platform::UniqueFd firmware_;
    platform::UniqueFd peer_;
    mutable std::mutex lock_;
    std::vector<std::uint8_t> inHand_;
    bool present_ = true;
    int shortWrites_ = 0;
    int shortWriteBytes_ = 0;
    int writeErrors_ = 0;
    int lostBytes_ = 0;
    std::multiset<unsigned long> failingRequests_;
    std::vector<LinkRequest> requests_;
    int overflowCount_ = 0;
    int openNodes_ = 0;
    int waitingReaders_ = 0;
};

}  // namespace sim
