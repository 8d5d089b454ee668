#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "comms/BDTPSlave.h"

// One DOV-side port: its slave on the port's node and the slave thread.
class ALIInportTxRx {
public:
    static constexpr int MAX_PORTS = 16;

    // port: 1 to 16; port 1 uses /dev/dlout0.
    explicit ALIInportTxRx(int port);
    ALIInportTxRx(const ALIInportTxRx&) = delete;
    ALIInportTxRx& operator=(const ALIInportTxRx&) = delete;

    void reset();
    // Queues one outgoing packet until the station's next poll; 1/0. A packet
    // that cannot travel in one frame is refused here with a line.
    int queueBytes(int length, const std::uint8_t* bytes);
    int getAppPacket(MonitoredQueue* out, int maxLength);
    // The new thread's id recorded; false when it could not be created.
    bool startSlaveDaemon();

    BDTPSlave& slave() { return *slave_; }
    bool hasThread() const { return hasThread_; }
    pthread_t threadId() const { return thread_; }
    void forgetThread() { hasThread_ = false; }

private:
    static void* slaveThreadEntry(void* object);

    int port_;
    std::string path_;
    std::unique_ptr<BDTPSlave> slave_;
    pthread_t thread_{};
    bool hasThread_ = false;
};

// The line of a failed thread creation, by its error number.
void logThreadCreationError(const char* lead, int error);
