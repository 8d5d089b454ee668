#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "comms/ALIInportTxRx.h"
#include "comms/ALIOutportTxRx.h"
#include "comms/LinkServices.h"
#include "comms/MutexObject.h"
#include "comms/Port.h"
#include "comms/ThreadRecord.h"
#include "comms/Udp.h"
#include "comms/WorkSignal.h"
#include "dezedu/OutboundQueue.h"

// The hub of communications: owns every link port and the UDP transport,
// starts the link and network threads, routes each outgoing packet by port
// number, and runs the communications thread, the one consumer of every
// received packet.
//
// Its ports are those of the map it is given (see Port). Start-up builds the
// one controller, keeps it for the program's life and installs it as the
// messages' outbound queue.
class CommsController : public PortQueries, public OutboundQueue {
public:
    // How long start-up waits for the threads it started to be recorded.
    static constexpr int STARTUP_WAIT_MS = 2000;
    // The communications thread looks at its sources at least this often.
    static constexpr int IDLE_WAIT_MS = 1000;

    explicit CommsController(const PortMap& ports);
    CommsController(const CommsController&) = delete;
    CommsController& operator=(const CommsController&) = delete;
    // Stops whatever threads still run, as shutdownComms does.
    ~CommsController() override;

    // 1 when every thread was started and recorded in time, else 0.
    int startupComms();
    // Sends or queues one outgoing packet; the bytes are copied.
    void queueBytes(int port, int length, const std::uint8_t* bytes) override;
    // Start and stop the thread that serves a port. Safe from any thread:
    // they and shutdownComms take turns, so a thread is joined once.
    int startThread(int port);
    int cancelThread(int port);
    int setOutportDeviceConnectedType(int port, int deviceType);
    // Cancels and joins every thread started here: the link threads, the
    // network threads, then the communications thread, so that the unit can
    // be taken down in order.
    void shutdownComms();

    // The installed PortQueries answer, each read once per question; with
    // none installed every port counts as connected and no pod as held.
    int isConnected(int port) override;
    int getPodPort(int port) override;

    // One pass of the communications thread: at most one packet from each
    // source, in port order; false when nothing was found.
    bool servePass();
    void communicationsDaemon();

    // A DOV-side port's link.
    ALIInportTxRx& inport(int port) {
        return *inports_[static_cast<size_t>(ports_.port(port).index())];
    }
    ALIOutportTxRx& outports() { return *outports_; }
    UdpServerKel& udpServer() { return *udpServer_; }

private:
    void reset();
    bool startCommsDaemon();
    static void* commsThreadEntry(void* object);
    // Hands a received packet to the commissioning filter, when there is one.
    static bool deliver(const std::uint8_t* bytes, int length, int port);
    // The record of the thread serving a port, or null for an invalid port.
    ThreadRecord* recordOf(const Port& port);
    // cancelThread with threadControl_ held.
    int cancelHeld(int port);

    // Held while a thread is started, or cancelled and joined; outermost of
    // the controller's locks, since the thread being joined may take any.
    MutexObject threadControl_;
    MutexObject lock_;
    PortMap ports_;
    WorkSignal work_;
    std::unique_ptr<UdpClient> udpClient_;
    std::unique_ptr<UdpServerKel> udpServer_;
    std::vector<std::unique_ptr<ALIInportTxRx>> inports_;
    std::unique_ptr<ALIOutportTxRx> outports_;
    ThreadRecord commsThread_;
    std::vector<std::uint8_t> linkArea_;
    std::vector<std::uint8_t> networkArea_;
};
