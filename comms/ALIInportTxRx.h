#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "comms/BDTPSlave.h"
#include "comms/Port.h"
#include "comms/ThreadRecord.h"

// One DOV-side port: its slave on the port's node and the slave thread.
class ALIInportTxRx {
public:
    // A DOV-side port, served on its node.
    explicit ALIInportTxRx(Port port);
    ALIInportTxRx(const ALIInportTxRx&) = delete;
    ALIInportTxRx& operator=(const ALIInportTxRx&) = delete;

    void reset();
    // Queues one outgoing packet until the station's next poll; 1/0. A packet
    // that cannot travel in one frame is refused here with a line.
    int queueBytes(int length, const std::uint8_t* bytes);
    // The oldest received packet taken into out (capacity bytes, at least a
    // queue slot); its length, or 0.
    int getAppPacket(std::uint8_t* out, int capacity);
    // The new thread's id recorded; false when it could not be created.
    bool startSlaveDaemon();

    BDTPSlave& slave() { return *slave_; }
    ThreadRecord& thread() { return thread_; }
    // The recorded slave thread.
    pthread_t threadId();

private:
    static void* slaveThreadEntry(void* object);

    Port port_;
    std::unique_ptr<BDTPSlave> slave_;
    ThreadRecord thread_;
};
