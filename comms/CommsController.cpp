/*
 * Joins the link ports and the network servers to a single consumer thread. Outgoing packets enter
 * through queueBytes, which picks the transport from the port's side; incoming ones are collected
 * by servePass and handed to DezeduFactoryFilter. The sources share work_, which wakes the
 * consumer when it is idle. startupComms resets the thread records before it starts anything, so
 * it belongs at a point where no thread is running. Later starts and stops take turns on
 * threadControl_, while senders take turns on lock_.
 */
#include "comms/CommsController.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "comms/Cancellation.h"
#include "comms/DezeduFactoryFilter.h"
#include "comms/Server.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"

// The two areas are sized for the largest item their sources are expected to hand over: a queue
// slot for the links, a server record for the network.
CommsController::CommsController(const PortMap& ports)
    : ports_(ports), linkArea_(BufferQueue::DEFAULT_SLOT_SIZE), networkArea_(Server::RECORD_SIZE) {
    DebugLog(Debug::CRITICAL_ERRORS) << " CommsController::CommsController() - start ";
    udpClient_ = std::make_unique<UdpClient>();
    udpServer_ = std::make_unique<UdpServerKel>();
    outports_ = std::make_unique<ALIOutportTxRx>(*this, ports_);
    for (int i = 0; i < ports_.dovPorts(); ++i)
        inports_.push_back(std::make_unique<ALIInportTxRx>(Port::dovSide(i)));
    // The signal must be in place before the threads start. The TCP server is a shared instance
    // and gets its pointer in reset() instead.
    for (auto& inport : inports_) inport->slave().receiveQueue().setWorkSignal(&work_);
    outports_->setWorkSignal(&work_);
    udpServer_->receiveQueue().setWorkSignal(&work_);
    DebugLog(Debug::CRITICAL_ERRORS) << " CommsController::CommsController() - end ";
}

CommsController::~CommsController() {
    // The threads use this object's members, so they have to be joined before those members are
    // destroyed.
    shutdownComms();
    // The TCP server outlives this controller and its signal.
    Server::instance().setWorkSignal(nullptr);
}

void CommsController::reset() {
    for (auto& inport : inports_) inport->reset();
    outports_->reset();
    // These records are forgotten without a cancel or join, so a thread still running at this
    // point could no longer be stopped through them.
    commsThread_.forget();
    udpServer_->thread().forget();
    Server& server = Server::instance();
    server.init();
    server.thread().forget();
    // The signal is set after init(), so the server holds this controller's pointer when its
    // thread starts.
    server.setWorkSignal(&work_);
}

int CommsController::startupComms() {
    reset();
    DebugLog(Debug::CRITICAL_ERRORS)
        << "CommsController::startupComms() - totalNumDovSidePorts is " << ports_.dovPorts();
    for (size_t i = 0; i < inports_.size(); ++i) {
        inports_[i]->startSlaveDaemon();
        DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms started Slave Thread Num:" << i
                                  << " :"
                                  << "ID " << inports_[i]->threadId();
    }
    outports_->startMasterDaemon();
    DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms Started Master Thread ID: "
                              << outports_->threadId();
    pthread_t id{};
    Server::instance().startTcpDaemon();
    if (Server::instance().thread().get(id)) {
        DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms TCP Server Thread Started ID:"
                                  << id;
    }
    udpServer_->startUdpDaemon();
    if (udpServer_->thread().get(id)) {
        DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms UDP Server Thread Started ID:"
                                  << id;
    }
    startCommsDaemon();
    if (commsThread_.get(id)) {
        DebugLog(Debug::BDTP_ALL)
            << "CommsController::startCommsDaemon Started comms master Thread ID: " << id;
    }

    // Each start records its thread before returning, so this normally holds
    // at once; a thread that could not be created fails start-up in bounded time.
    platform::Clock& clock = platform::clock();
    const auto deadline = clock.now() + std::chrono::milliseconds(STARTUP_WAIT_MS);
    int done = 0;
    for (;;) {
        if (outports_->isDaemonRunning() && Server::instance().isDaemonRunning() &&
            udpServer_->isDaemonRunning() && commsThread_.isRunning()) {
            done = 1;
            break;
        }
        // The deadline is tested after the threads, so they are looked at at least once, and again
        // about every 10 ms until 2000 ms have passed.
        if (clock.now() >= deadline) break;
        clock.sleepFor(std::chrono::milliseconds(10));
    }
    if (done == 0)
        DebugLog(DebugLog::ALWAYS)
            << "CommsController::startupComms  -  not every thread could be started";
    DebugLog(Debug::CRITICAL_ERRORS) << "CommsController::init  done";
    return done;
}

void CommsController::queueBytes(int port, int length, const std::uint8_t* bytes) {
    LockHolder hold(lock_);
    // Without the lock the packet is dropped rather than sent alongside another sender's.
    if (!hold.held()) return;
    const Port target = ports_.port(port);
    switch (target.side()) {
        case Port::UDP:
            udpClient_->transmitBytes(length, bytes);
            break;
        case Port::TCP:
            Server::instance().transmitBytes(length, bytes);
            break;
        case Port::DOV:
            // A DOV port is found by its index within its side, while the CIP side is given the
            // full port number, since one object serves all of those ports.
            inports_[static_cast<size_t>(target.index())]->queueBytes(length, bytes);
            break;
        case Port::CIP:
            outports_->queueBytes(port, length, bytes);
            break;
        case Port::NONE:
            DebugLog(DebugLog::ALWAYS) << "CommsController::queueBytes Incorrect Port number";
            break;
    }
}

int CommsController::isConnected(int port) {
    PortQueries* queries = PortQueries::installed();
    return queries != nullptr ? queries->isConnected(port) : 1;
}

int CommsController::getPodPort(int port) {
    PortQueries* queries = PortQueries::installed();
    return queries != nullptr ? queries->getPodPort(port) : 0;
}

int CommsController::setOutportDeviceConnectedType(int port, int deviceType) {
    return outports_->setKELDevice(port, deviceType);
}

void* CommsController::commsThreadEntry(void* object) {
    // The pointer is the controller that startCommsDaemon passed as this, so it has to outlive the
    // thread.
    static_cast<CommsController*>(object)->communicationsDaemon();
    return nullptr;
}

bool CommsController::startCommsDaemon() {
    return commsThread_.start(commsThreadEntry, this,
                              "CommsController::startCommsDaemon  -  Thread Creation Error:");
}

bool CommsController::deliver(const std::uint8_t* bytes, int length, int port) {
    // Sources report an empty queue as a length of 0, which makes this return false and lets
    // servePass know there was no work.
    if (length <= 0) return false;
    DezeduFactoryFilter::instance().createPacket(length, port, bytes);
    return true;
}

bool CommsController::servePass() {
    // Each packet is taken from its source's queue straight into the
    // thread's own area, where the filter reads it: no queue lock is held
    // meanwhile.
    bool found = false;
    // The same area is refilled for each link port, so a packet's bytes last only until the next
    // source is asked.
    std::uint8_t* link = linkArea_.data();
    const int linkRoom = static_cast<int>(linkArea_.size());
    for (int i = 0; i < ports_.dovPorts(); ++i) {
        // The packet is fetched while the arguments are evaluated, before deliver reads the area.
        // Using |= means a find does not skip the remaining sources, so a busy port cannot starve
        // the later ones.
        found |= deliver(link, inports_[static_cast<size_t>(i)]->getAppPacket(link, linkRoom),
                         Port::dovSide(i).number());
    }
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        // The outports are asked by CIP index, but the filter is given the port number that
        // belongs to it.
        found |=
            deliver(link, outports_->getAppPacket(i, link, linkRoom), Port::cipSide(i).number());
    }
    std::uint8_t* network = networkArea_.data();
    const int networkRoom = static_cast<int>(networkArea_.size());
    found |= deliver(network, Server::instance().retrieveTcpBytes(network, networkRoom),
                     Port::TCP_NUMBER);
    found |= deliver(network, udpServer_->retrieveUdpBytes(network, networkRoom), Port::UDP_NUMBER);
    return found;
}

void CommsController::communicationsDaemon() {
    cancelOnlyWhileWaiting();
    DebugLog(Debug::CRITICAL_ERRORS)
        << "CommsController::communicationsDaemon() : pid = " << getpid();
    for (;;) {
        // Under steady traffic the wait below is not reached, so this check is what lets a cancel
        // request through.
        cancellationCheck();
        // A pass that found something is followed at once by another, so a backlog is drained
        // before the thread sleeps.
        if (!servePass()) {
            cancellableWait([this] {
                work_.wait(IDLE_WAIT_MS);
                return 0;
            });
        }
    }
}

namespace {

void stopQuietly(ThreadRecord& record) {
    pthread_t id{};
    if (!record.get(id)) return;
    pthread_cancel(id);
    pthread_join(id, nullptr);
    // Forgetting the record after the join keeps a later stop from joining the same thread again.
    record.forget();
}

}  // namespace

void CommsController::shutdownComms() {
    // The lock is taken once for the whole shutdown, which is why cancelHeld is called here and
    // not cancelThread. The threads that fill the queues go first and their consumer last. Threads
    // already joined have no record and are passed over, so the destructor can run this again
    // after an explicit shutdown.
    LockHolder hold(threadControl_);
    for (int i = 0; i < ports_.dovPorts(); ++i) cancelHeld(Port::dovSide(i).number());
    // The master thread runs even on a unit without CIP-side ports.
    stopQuietly(outports_->thread());
    cancelHeld(Port::UDP_NUMBER);
    cancelHeld(Port::TCP_NUMBER);
    stopQuietly(commsThread_);
}

ThreadRecord* CommsController::recordOf(const Port& port) {
    switch (port.side()) {
        case Port::DOV:
            return &inports_[static_cast<size_t>(port.index())]->thread();
        case Port::CIP:
            // All CIP ports share the one master thread, so cancelling any of them stops the
            // service of all.
            return &outports_->thread();
        case Port::UDP:
            return &udpServer_->thread();
        case Port::TCP:
            return &Server::instance().thread();
        case Port::NONE:
            break;
    }
    return nullptr;
}

int CommsController::startThread(int port) {
    LockHolder hold(threadControl_);
    const Port target = ports_.port(port);
    bool started = false;
    switch (target.side()) {
        case Port::DOV:
            started = inports_[static_cast<size_t>(target.index())]->startSlaveDaemon();
            break;
        case Port::CIP:
            started = outports_->startMasterDaemon();
            break;
        case Port::UDP:
            started = udpServer_->startUdpDaemon();
            break;
        case Port::TCP:
            started = Server::instance().startTcpDaemon();
            break;
        case Port::NONE:
            DebugLog(DebugLog::ALWAYS)
                << "CommsController::startThread  -  Invalid Port Number. Abort.";
            break;
    }
    pthread_t id{};
    // The order of the tests matters: an invalid port leaves started false, so the null that
    // recordOf returns for it is not dereferenced.
    if (!started || !recordOf(target)->get(id)) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::startThread  -  Thread Creation Error.";
        return 0;
    }
    DebugLog(DebugLog::ALWAYS) << "CommsController::startThread  -  Thread Started (" << id << ").";
    return 1;
}

int CommsController::cancelThread(int port) {
    LockHolder hold(threadControl_);
    return cancelHeld(port);
}

// Returns 0 both when the thread was joined and when there was none to cancel, otherwise the
// pthread error number. The caller must hold threadControl_.
int CommsController::cancelHeld(int port) {
    DebugLog(DebugLog::ALWAYS)
        << "CommsController::cancelThread  -  request to cancel thread on 'port' "
        << "0x" << std::hex << std::uppercase << port;
    const Port target = ports_.port(port);
    if (!target.valid()) {
        DebugLog(DebugLog::ALWAYS)
            << "CommsController::cancelThread  -  Invalid Port Number. Abort.";
    }
    // An invalid port is only logged above; it leaves through the null record tested here.
    ThreadRecord* record = recordOf(target);
    pthread_t id{};
    if (record == nullptr || !record->get(id)) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  (targetThreadId == 0)";
        return 0;
    }
    // pthread calls return their error number instead of setting errno. Success means the request
    // was made, not that the thread has ended.
    int error = pthread_cancel(id);
    if (error != 0) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  FAILED to cancel thread. ";
        if (error == ESRCH) {
            DebugLog(DebugLog::ALWAYS) << "[No Such ThreadID (" << std::hex << id << ") ]";
        } else {
            DebugLog(DebugLog::ALWAYS) << "[Unknown ERROR]";
        }
        // The record is kept on this path and on a failed join, so the port still counts as having
        // a thread.
        return error;
    }
    DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  thread (" << id
                               << ") cancelled... attempting to join...";
    // This blocks until the thread reaches one of its waits or checks. It may need other locks to
    // get there, so the caller must not hold any that it takes.
    error = pthread_join(id, nullptr);
    if (error != 0) {
        const char* reason =
            error == ESRCH
                ? "ESRCH:No thread could be found corresponding to that specified by threadID."
            : error == EINVAL
                ? "EINVAL: Another thread is already waiting on termination of threadID. "
                  "OR The threadID has been detached."
            : error == EDEADLK ? "EDEADLK: The threadID argument refers to the calling thread."
                               : " Unknown Error.";
        DebugLog(DebugLog::ALWAYS)
            << "CommsController::cancelThread  -  failed to join cancelled thread  -  " << reason;
        return error;
    }
    // After the join the system may give the same id to a new thread, so it must not be used
    // again.
    record->forget();
    DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  Thread successfully "
                               << "cancelled and joined.";
    return 0;
}
