/*
 * Serves the CIP-side ports from one master thread that sweeps over them in turn. Each port has a
 * transmit queue, a receive queue and a countdown of visits, all under the same index; a port
 * whose countdown is 0 is skipped. Callers fill the transmit queue with queueBytes() and empty the
 * receive queue with getAppPacket(), while setKELDevice() sets the countdown by the kind of
 * device. The object is its own lock for the countdowns, and it is not held while a visit talks to
 * a device.
 */
#include "comms/ALIOutportTxRx.h"

#include <unistd.h>

#include <chrono>

#include "comms/Cancellation.h"
#include "dezedu/UID.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"

namespace {
// The processor time a sweep used is taken off this period, and the thread rests for what is left.
constexpr auto SWEEP_PERIOD = std::chrono::milliseconds(100);
constexpr int READ_TIMEOUT = 100;
constexpr int WRITE_TIMEOUT = 500;
}  // namespace

ALIOutportTxRx::ALIOutportTxRx(PortQueries& queries, const PortMap& ports)
    : ports_(ports),
      master_(std::make_unique<BDTPMaster>(queries)),
      activeCountdown_(static_cast<size_t>(ports_.cipPorts()), 0) {
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        transmitQueues_.push_back(std::make_unique<MonitoredQueue>());
        receiveQueues_.push_back(std::make_unique<MonitoredQueue>());
    }
    // Must come after the loop, since reset() goes through the queues of every port.
    reset();
}

ALIOutportTxRx::~ALIOutportTxRx() = default;

void ALIOutportTxRx::reset() {
    master_->reset();
    // Taken after the master's own reset. With the countdowns at 0 no port is visited until a
    // packet is queued or a device is set.
    LockHolder hold(*this);
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        transmitQueues_[static_cast<size_t>(i)]->reset();
        receiveQueues_[static_cast<size_t>(i)]->reset();
        activeCountdown_[static_cast<size_t>(i)] = 0;
    }
    thread_.forget();
}

int ALIOutportTxRx::queueBytes(int port, int length, const std::uint8_t* bytes) {
    const Port target = ports_.port(port);
    // Callers give port numbers, while the queues and countdowns go by index; a port that is not
    // on the CIP side is refused before its index is used.
    if (target.side() != Port::CIP || length <= 0 || length > BDTPTransport::FRAME_SIZE) return 0;
    const int index = target.index();
    if (!BDTPTransport::fitsFrame(bytes, length)) {
        DebugLog(DebugLog::ALWAYS) << "ALIOutportTxRx::queueBytes  -  a packet of " << length
                                   << " bytes does not fit one frame; refused on port " << port;
        return 0;
    }
    // The packet goes in before the countdown is raised, so a sweep that sees the raised countdown
    // also finds the packet. A full result of 1 means the packet was queued, even if
    // setActiveDevice() left a longer countdown in place and returned 0.
    if (transmitQueues_[static_cast<size_t>(index)]->pushBuffer(bytes, length) == 0) return 0;
    setActiveDevice(index, QUEUED_VISITS);
    return 1;
}

int ALIOutportTxRx::getAppPacket(int index, std::uint8_t* out, int capacity) {
    if (!hasIndex(index)) return 0;
    MonitoredQueue& receive = *receiveQueues_[static_cast<size_t>(index)];
    // A buffer smaller than a slot gets 0 and the packet stays in the queue, because popBuffer()
    // is not told the capacity.
    return capacity < receive.slotSize() ? 0 : receive.popBuffer(out);
}

void* ALIOutportTxRx::masterThreadEntry(void* object) {
    static_cast<ALIOutportTxRx*>(object)->masterDaemon();
    return nullptr;
}

bool ALIOutportTxRx::startMasterDaemon() {
    DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::startMasterDaemon - start";
    // The thread works on this object through a plain pointer, so the object must outlive it.
    const bool started = thread_.start(
        masterThreadEntry, this, "ALIOutportTxRx::startMasterDaemon - Thread Creation Error:");
    DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::startMasterDaemon - ok";
    return started;
}

void ALIOutportTxRx::setWorkSignal(WorkSignal* signal) {
    // The transmit queues get no signal: the master finds their packets on its next sweep.
    for (auto& queue : receiveQueues_) queue->setWorkSignal(signal);
}

pthread_t ALIOutportTxRx::threadId() {
    pthread_t id{};
    thread_.get(id);
    return id;
}

int ALIOutportTxRx::isDaemonRunning() {
    return thread_.isRunning() ? 1 : 0;
}

int ALIOutportTxRx::isActiveDevice(int index) {
    LockHolder hold(*this);
    // Without the lock the answer is 0, the same as for an idle port, so sweep() passes the port
    // over this time.
    if (!hold.held()) {
        DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::isActiveDevice  -  "
                                         << "could not acquire lock. ";
        return 0;
    }
    return hasIndex(index) && activeCountdown_[static_cast<size_t>(index)] != 0 ? 1 : 0;
}

int ALIOutportTxRx::setActiveDevice(int index, unsigned value) {
    LockHolder hold(*this);
    if (!hold.held()) {
        DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::setActiveDevice  -  "
                                         << "could not acquire lock. ";
        return 0;
    }
    if (!hasIndex(index)) return 0;
    unsigned& countdown = activeCountdown_[static_cast<size_t>(index)];
    // A queued packet must not shorten the visits a connected device already has: a countdown at
    // CIP_VISITS or ALWAYS_VISIT stays as it is. Other values passed in, such as 0 for a device
    // that went, replace whatever is there.
    if (value == QUEUED_VISITS && (countdown == CIP_VISITS || countdown == ALWAYS_VISIT)) return 0;
    countdown = value;
    return 1;
}

void ALIOutportTxRx::decrementActiveDevice(int index) {
    LockHolder hold(*this);
    if (!hold.held()) {
        DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::decrementActiveDevice  -  could not"
                                         << " acquire lock. ";
        return;
    }
    if (!hasIndex(index)) return;
    unsigned& countdown = activeCountdown_[static_cast<size_t>(index)];
    // The countdown is unsigned, so taking 1 from 0 would wrap to a huge number and keep an idle
    // port visited. ALWAYS_VISIT is a marker, not a count, and must keep its value.
    if (countdown == 0 || countdown == ALWAYS_VISIT) return;
    --countdown;
    DebugLog(Debug::TIMING) << "\n index=0x" << std::hex << std::uppercase << index
                            << " currentDeviceValue=0x" << countdown << " ";
}

unsigned ALIOutportTxRx::countdown(int index) {
    LockHolder hold(*this);
    return hasIndex(index) ? activeCountdown_[static_cast<size_t>(index)] : 0;
}

int ALIOutportTxRx::setKELDevice(int port, int deviceType) {
    const Port target = ports_.port(port);
    if (target.side() == Port::CIP) {
        // The device type decides how long the port is visited without new packets: for a limited
        // number of sweeps, on every sweep, or not at all.
        switch (deviceType) {
            case UID::CIP:
                return setActiveDevice(target.index(), CIP_VISITS);
            case UID::KEL:
                return setActiveDevice(target.index(), ALWAYS_VISIT);
            case UID::NONE:
                return deviceGone(target.index());
            default:
                DebugLog(Debug::CRITICAL_ERRORS)
                    << "CommsController::setOutportDeviceConnectedType - "
                    << "unknown DeviceType.";
                return 0;
        }
    }
    // Numbers 1 to M + 1 are let through without a line (every DOV-side port
    // of a unit with at least as many CIP-side ports).
    if (port >= 1 && port <= ports_.cipPorts() + 1) return 0;
    // With 4 CIP-side ports, number 5 has already returned silently, while 6 ends up here and is
    // logged as 0x6.
    DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::setKELDevice  -  incorrect port number"
                                     << ": 0x" << std::hex << std::uppercase << port;
    return 0;
}

int ALIOutportTxRx::deviceGone(int index) {
    // The countdown is cleared before the queue. The other way round, a packet queued between the
    // two steps would survive with a countdown of 0 and wait there for the next device.
    const int stopped = setActiveDevice(index, 0);
    // Whatever is still queued was meant for the device that went; the next
    // one on the cable must not receive it. A packet queued in between is
    // dropped with them and leaves only a visit that polls.
    transmitQueues_[static_cast<size_t>(index)]->reset();
    return stopped;
}

void ALIOutportTxRx::keepVisiting(int index) {
    LockHolder hold(*this);
    if (!hold.held() || !hasIndex(index)) return;
    unsigned& countdown = activeCountdown_[static_cast<size_t>(index)];
    // Called during a visit, before sweep() takes its 1 off, so a kept packet does not run out of
    // visits. A countdown of 0 means the device was reported gone meanwhile and must not be
    // revived; the two device values are left alone so that they are not shortened.
    if (countdown != 0 && countdown != CIP_VISITS && countdown != ALWAYS_VISIT)
        countdown = QUEUED_VISITS;
}

void ALIOutportTxRx::visit(int index) {
    const Port port = Port::cipSide(index);
    MonitoredQueue& transmit = *transmitQueues_[static_cast<size_t>(index)];
    MonitoredQueue& receive = *receiveQueues_[static_cast<size_t>(index)];
    // A port that cannot be opened returns before closeDevice(), and its packet stays queued. The
    // visit still counts, as sweep() decrements afterwards.
    if (master_->openDevice(port, READ_TIMEOUT, WRITE_TIMEOUT) == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::masterDaemon - "
                                         << "Could not open PortNum_Out" << index + 1;
        return;
    }
    // The packet leaves the queue only once it went, or never will: one that
    // waits for a later sweep keeps its place ahead of those queued after it,
    // and one whose device was reported gone meanwhile went with the queue.
    std::uint8_t packet[BufferQueue::DEFAULT_SLOT_SIZE];
    // peekBuffer() fills this in and dropOldest() gets it back, which ties the drop to the queue
    // as it was when the packet was copied.
    std::uint32_t resets = 0;
    const int length = transmit.peekBuffer(packet, resets);
    if (length > 0) {
        // One visit either sends or polls. Both are given the receive queue, so received packets
        // have a place to go in either case.
        const int sent = master_->sendAppPacket(packet, length, port.number(), receive);
        if (master_->isPacketKept()) {
            keepVisiting(index);
        } else {
            transmit.dropOldest(resets);
        }
        // Logged whether the packet was kept for a later sweep or dropped.
        if (sent == 0)
            DebugLog(Debug::CRITICAL_ERRORS)
                << "ALIOutportTxRx::masterDaemon Could not send App Pkt!";
    } else {
        master_->getAppPacket(receive, port.number());
        if (master_->isResponding() == 0) {
            DebugLog(Debug::BDTP_ERRORS) << "ALIOutportTxRx::masterDaemon Output Port " << index + 1
                                         << " No response from Slave.";
        }
    }
    master_->closeDevice();
}

void ALIOutportTxRx::sweep() {
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        DebugLog(Debug::BDTP_ALL) << "ALIOutportTxRx::Daemon - Polling PortNum_Out" << i + 1
                                  << " for Tx/Rx Data";
        DebugLog(Debug::BDTP_ALL) << "ALIOutportTxRx::Daemon: " << Port::cipSide(i).nodePath();
        // The lock is taken for this check and again for the decrement, but not across the visit,
        // so callers can queue packets or change the device while a visit waits on its link.
        if (isActiveDevice(i) == 0) continue;
        visit(i);
        // Counting down after the visit gives a countdown of 1 its last visit: it then drops to 0
        // and the next sweep skips the port.
        decrementActiveDevice(i);
    }
}

void ALIOutportTxRx::masterDaemon() {
    cancelOnlyWhileWaiting();
    DebugLog(Debug::CRITICAL_ERRORS) << "ALIOutportTxRx::masterDaemon() : pid = " << getpid();
    platform::Clock& clock = platform::clock();
    for (;;) {
        // A sweep that uses up the whole period skips the rest below, so this check gives each
        // round a point where the thread can be cancelled.
        cancellationCheck();
        // Processor time, not elapsed time: a sweep that waits on its links
        // measures almost nothing, so the master rests close to a whole
        // period after every sweep however many ports it visited.
        const auto start = clock.threadCpuTime();
        sweep();
        const auto used =
            std::chrono::duration_cast<std::chrono::microseconds>(clock.threadCpuTime() - start);
        // A sweep that used 5 ms of processor time rests for 95 ms; one that used 100 ms or more
        // goes straight into the next.
        if (used < SWEEP_PERIOD) {
            const auto rest = SWEEP_PERIOD - used;
            DebugLog(Debug::TIMING)
                << "ALIOutportTxRx::masterDaemon :: about to sleep for "
                << std::chrono::duration_cast<std::chrono::milliseconds>(rest).count()
                << " milliseconds.";
            // The sleep goes through cancellableWait() so that a cancellation need not wait for
            // the rest to end.
            cancellableWait([&clock, rest] {
                clock.sleepFor(rest);
                return 0;
            });
        } else {
            DebugLog(Debug::TIMING)
                << "ALIOutportTxRx:: masterDaemon :: __no sleep required__ "
                << " elapsedLoopTime was : "
                << std::chrono::duration_cast<std::chrono::milliseconds>(used).count()
                << " milliseconds.";
        }
    }
}
