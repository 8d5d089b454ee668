#include "comms/CommsController.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/KelApp.h"
#include "comms/Cancellation.h"
#include "comms/DezeduFactoryFilter.h"
#include "comms/Server.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"

CommsController& CommsController::instance() {
    static CommsController controller;
    return controller;
}

CommsController::CommsController()
    : numCip_(std::min<std::uint8_t>(KelApp::instance().getNumCipSidePorts(), ALIOutportTxRx::MAX_PORTS)),
      numDov_(std::min<std::uint8_t>(KelApp::instance().getNumDovSidePorts(), ALIInportTxRx::MAX_PORTS)),
      linkArea_(BufferQueue::DEFAULT_SLOT_SIZE),
      networkArea_(NETWORK_BUFFER_SIZE) {
    DebugLog(Debug::CRITICAL_ERRORS) << " CommsController::CommsController() - start ";
    udpClient_ = std::make_unique<UdpClient>();
    udpServer_ = std::make_unique<UdpServerKel>();
    outports_ = std::make_unique<ALIOutportTxRx>(*this);
    for (int port = 1; port <= numDov_; ++port) inports_.push_back(std::make_unique<ALIInportTxRx>(port));
    linkQueue_ = std::make_unique<MonitoredQueue>(LINK_QUEUE_SLOTS, BDTPTransport::FRAME_SIZE);
    networkQueue_ = std::make_unique<MonitoredQueue>(NETWORK_QUEUE_SLOTS, NETWORK_BUFFER_SIZE);
    for (auto& inport : inports_) inport->slave().receiveQueue().setWorkSignal(&work_);
    outports_->setWorkSignal(&work_);
    udpServer_->receiveQueue().setWorkSignal(&work_);
    OutboundQueue::install(this);
    DebugLog(Debug::CRITICAL_ERRORS) << " CommsController::CommsController() - end ";
}

CommsController::~CommsController() {
    if (OutboundQueue::installed() == this) OutboundQueue::install(nullptr);
}

void CommsController::reset() {
    for (auto& inport : inports_) inport->reset();
    outports_->reset();
    linkQueue_->reset();
    networkQueue_->reset();
    commsThread_.forget();
    udpServer_->thread().forget();
    Server& server = Server::instance();
    server.init();
    server.thread().forget();
    server.receiveQueue().setWorkSignal(&work_);
}

int CommsController::startupComms() {
    reset();
    DebugLog(Debug::CRITICAL_ERRORS) << "CommsController::startupComms() - totalNumDovSidePorts is "
                                     << static_cast<int>(numDov_);
    for (size_t i = 0; i < inports_.size(); ++i) {
        inports_[i]->startSlaveDaemon();
        DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms started Slave Thread Num:" << i << " :"
                                  << "ID " << inports_[i]->threadId();
    }
    outports_->startMasterDaemon();
    DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms Started Master Thread ID: " << outports_->threadId();
    pthread_t id{};
    Server::instance().startTcpDaemon();
    if (Server::instance().thread().get(id)) {
        DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms TCP Server Thread Started ID:" << id;
    }
    udpServer_->startUdpDaemon();
    if (udpServer_->thread().get(id)) {
        DebugLog(Debug::BDTP_ALL) << "CommsController::startupComms UDP Server Thread Started ID:" << id;
    }
    startCommsDaemon();
    if (commsThread_.get(id)) {
        DebugLog(Debug::BDTP_ALL) << "CommsController::startCommsDaemon Started comms master Thread ID: " << id;
    }

    // Each start records its thread before returning, so this normally holds
    // at once; a thread that could not be created fails start-up in bounded time.
    platform::Clock& clock = platform::clock();
    const auto deadline = clock.now() + std::chrono::milliseconds(STARTUP_WAIT_MS);
    int done = 0;
    for (;;) {
        if (outports_->isDaemonRunning() && Server::instance().isDaemonRunning() && udpServer_->isDaemonRunning() &&
            commsThread_.isRunning()) {
            done = 1;
            break;
        }
        if (clock.now() >= deadline) break;
        clock.sleepFor(std::chrono::milliseconds(10));
    }
    if (done == 0) DebugLog(DebugLog::ALWAYS) << "CommsController::startupComms  -  not every thread could be started";
    DebugLog(Debug::CRITICAL_ERRORS) << "CommsController::init  done";
    return done;
}

void CommsController::queueBytes(int port, int length, const std::uint8_t* bytes) {
    LockHolder hold(lock_);
    if (!hold.held()) return;
    if (port == UDP_PORT) {
        udpClient_->transmitBytes(length, bytes);
    } else if (port == TCP_PORT) {
        Server::instance().transmitBytes(length, bytes);
    } else if (port >= 1 && port <= numDov_) {
        inports_[static_cast<size_t>(port - 1)]->queueBytes(length, bytes);
    } else if (port >= ALIOutportTxRx::FIRST_PORT && port < ALIOutportTxRx::FIRST_PORT + numCip_) {
        outports_->queueBytes(port, length, bytes);
    } else {
        DebugLog(DebugLog::ALWAYS) << "CommsController::queueBytes Incorrect Port number";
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
    static_cast<CommsController*>(object)->communicationsDaemon();
    return nullptr;
}

bool CommsController::startCommsDaemon() {
    return commsThread_.start(commsThreadEntry, this, "CommsController::startCommsDaemon  -  Thread Creation Error:");
}

void CommsController::deliver(MonitoredQueue& queue, std::uint8_t* area, int port) {
    const int length = queue.popBuffer(area);
    if (length > 0) DezeduFactoryFilter::instance().createPacket(length, port, area);
}

bool CommsController::servePass() {
    bool found = false;
    for (int port = 1; port <= numDov_; ++port) {
        if (inports_[static_cast<size_t>(port - 1)]->getAppPacket(linkQueue_.get(), BDTPTransport::FRAME_SIZE) > 0) {
            deliver(*linkQueue_, linkArea_.data(), port);
            found = true;
        }
    }
    for (int i = 0; i < numCip_; ++i) {
        if (outports_->getAppPacket(i, linkQueue_.get(), BDTPTransport::FRAME_SIZE) > 0) {
            deliver(*linkQueue_, linkArea_.data(), ALIOutportTxRx::FIRST_PORT + i);
            found = true;
        }
    }
    if (Server::instance().retrieveTcpBytes(networkQueue_.get(), NETWORK_BUFFER_SIZE) > 0) {
        deliver(*networkQueue_, networkArea_.data(), TCP_PORT);
        found = true;
    }
    if (udpServer_->retrieveUdpBytes(networkQueue_.get(), NETWORK_BUFFER_SIZE) > 0) {
        deliver(*networkQueue_, networkArea_.data(), UDP_PORT);
        found = true;
    }
    return found;
}

void CommsController::communicationsDaemon() {
    cancelOnlyWhileWaiting();
    DebugLog(Debug::CRITICAL_ERRORS) << "CommsController::communicationsDaemon() : pid = " << getpid();
    for (;;) {
        cancellationCheck();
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
    record.forget();
}

}  // namespace

void CommsController::shutdownComms() {
    for (int port = 1; port <= numDov_; ++port) cancelThread(port);
    // The master thread runs even on a unit without CIP-side ports.
    stopQuietly(outports_->thread());
    cancelThread(UDP_PORT);
    cancelThread(TCP_PORT);
    stopQuietly(commsThread_);
}

ThreadRecord* CommsController::recordOf(int port) {
    if (port >= 1 && port <= numDov_) return &inports_[static_cast<size_t>(port - 1)]->thread();
    if (port >= ALIOutportTxRx::FIRST_PORT && port < ALIOutportTxRx::FIRST_PORT + numCip_) return &outports_->thread();
    if (port == UDP_PORT) return &udpServer_->thread();
    if (port == TCP_PORT) return &Server::instance().thread();
    return nullptr;
}

namespace {

bool validPort(int port, int dov, int cip) {
    return (port >= 1 && port <= dov) || port == CommsController::UDP_PORT || port == CommsController::TCP_PORT ||
           (port >= ALIOutportTxRx::FIRST_PORT && port < ALIOutportTxRx::FIRST_PORT + cip);
}

}  // namespace

int CommsController::startThread(int port) {
    bool started = false;
    if (!validPort(port, numDov_, numCip_)) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::startThread  -  Invalid Port Number. Abort.";
    } else if (port <= numDov_) {
        started = inports_[static_cast<size_t>(port - 1)]->startSlaveDaemon();
    } else if (port == UDP_PORT) {
        started = udpServer_->startUdpDaemon();
    } else if (port == TCP_PORT) {
        started = Server::instance().startTcpDaemon();
    } else {
        started = outports_->startMasterDaemon();
    }
    pthread_t id{};
    if (!started || !recordOf(port)->get(id)) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::startThread  -  Thread Creation Error.";
        return 0;
    }
    DebugLog(DebugLog::ALWAYS) << "CommsController::startThread  -  Thread Started (" << id << ").";
    return 1;
}

int CommsController::cancelThread(int port) {
    DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  request to cancel thread on 'port' " << "0x"
                               << std::hex << std::uppercase << port;
    if (!validPort(port, numDov_, numCip_)) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  Invalid Port Number. Abort.";
    }
    ThreadRecord* record = recordOf(port);
    pthread_t id{};
    if (record == nullptr || !record->get(id)) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  (targetThreadId == 0)";
        return 0;
    }
    int error = pthread_cancel(id);
    if (error != 0) {
        DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  FAILED to cancel thread. ";
        if (error == ESRCH) {
            DebugLog(DebugLog::ALWAYS) << "[No Such ThreadID (" << std::hex << id << ") ]";
        } else {
            DebugLog(DebugLog::ALWAYS) << "[Unknown ERROR]";
        }
        return error;
    }
    DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  thread (" << id
                               << ") cancelled... attempting to join...";
    error = pthread_join(id, nullptr);
    if (error != 0) {
        const char* reason = error == ESRCH ? "ESRCH:No thread could be found corresponding to that specified by threadID."
                             : error == EINVAL ? "EINVAL: Another thread is already waiting on termination of threadID. "
                                                 "OR The threadID has been detached."
                             : error == EDEADLK ? "EDEADLK: The threadID argument refers to the calling thread."
                                                : " Unknown Error.";
        DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  failed to join cancelled thread  -  " << reason;
        return error;
    }
    record->forget();
    DebugLog(DebugLog::ALWAYS) << "CommsController::cancelThread  -  Thread successfully " << "cancelled and joined.";
    return 0;
}
