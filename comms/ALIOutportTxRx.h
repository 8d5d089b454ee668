#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "comms/BDTPMaster.h"
#include "comms/MonitoredQueue.h"
#include "comms/MutexObject.h"
#include "comms/Port.h"
#include "comms/ThreadRecord.h"

// All CIP-side ports: a transmit and a receive queue per port, and the master
// thread that visits every port worth visiting once per sweep of 100 ms. Its
// lock (the port lock) guards the sweep countdowns; the thread record has its own.
class ALIOutportTxRx : public MutexObject {
public:
    // Countdown values: a CIP answered, a packet was queued, a KEL answered.
    static constexpr unsigned CIP_VISITS = 80;
    static constexpr unsigned QUEUED_VISITS = 90;
    static constexpr unsigned ALWAYS_VISIT = 999;

    // One queue pair and countdown for each CIP-side port of the map.
    ALIOutportTxRx(PortQueries& queries, const PortMap& ports);
    ALIOutportTxRx(const ALIOutportTxRx&) = delete;
    ALIOutportTxRx& operator=(const ALIOutportTxRx&) = delete;
    ~ALIOutportTxRx();

    void reset();
    // Queues a packet for a CIP-side port; 1, or 0 when refused.
    int queueBytes(int port, int length, const std::uint8_t* bytes);
    // The oldest packet received on CIP-side index taken into out (capacity
    // bytes, at least a queue slot); its length, or 0.
    int getAppPacket(int index, std::uint8_t* out, int capacity);
    bool startMasterDaemon();
    int isDaemonRunning();
    int isActiveDevice(int index);
    int setActiveDevice(int index, unsigned value);
    void decrementActiveDevice(int index);
    int setKELDevice(int port, int deviceType);
    unsigned countdown(int index);

    // One pass over the ports: each port worth visiting gets one exchange.
    void sweep();
    // The master thread's body: sweeps, resting after each for 100 ms less
    // the processor time the sweep used; ends only when cancelled.
    void masterDaemon();

    MonitoredQueue& receiveQueue(int index) { return *receiveQueues_[static_cast<size_t>(index)]; }
    ThreadRecord& thread() { return thread_; }
    // The recorded master thread.
    pthread_t threadId();
    // Raised by every packet received on any port; set before threads run.
    void setWorkSignal(WorkSignal* signal);

private:
    static void* masterThreadEntry(void* object);
    void visit(int index);
    // Stops the visits of a port whose device went and drops its transmit queue.
    int deviceGone(int index);
    // A packet kept for a later sweep is visited for as long as a queued one
    // would be, unless the port was reported empty meanwhile.
    void keepVisiting(int index);
    bool hasIndex(int index) const { return index >= 0 && index < ports_.cipPorts(); }

    PortMap ports_;
    std::vector<std::unique_ptr<MonitoredQueue>> transmitQueues_;
    std::vector<std::unique_ptr<MonitoredQueue>> receiveQueues_;
    std::unique_ptr<BDTPMaster> master_;
    std::vector<unsigned> activeCountdown_;
    ThreadRecord thread_;
};
