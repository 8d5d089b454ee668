/*
 * Polls the cable of each scanned port and turns changes into discovery calls, LED updates and log
 * lines. A pass compares each cable read with the connected list: a cable on an unlisted port is a
 * find, no cable on a listed port is a loss. CIP-side finds also start a ping record, which stays
 * due for another ping until the device names itself. Locks nest in one order: the scan lock, then
 * the core lock, then the state lock. The initial scan fills the list before the thread starts, so
 * the first pass does not report those ports again.
 */
#include "core/PortScanner.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>

#include "comms/Cancellation.h"
#include "comms/OpenSerialiser.h"
#include "core/CoreLock.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "core/SwitchHandler.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"
#include "platform/Cancellation.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* DI_NODE = "/dev/di";
constexpr const char* LED_NODE = "/dev/led";
// 10000 microseconds, so 10 ms between the cable reads and the re-ping check of a pass.
constexpr auto PASS_PAUSE = std::chrono::microseconds(10000);
// The LED stays lit this long for each silent port, one port after another: three overdue ports
// add about three seconds to a pass.
constexpr auto REPING_FLASH = std::chrono::seconds(1);

// The texts a failed cable query reports.
struct QueryTexts {
    // The first and last texts go to perror, which appends the errno text; the middle one is
    // followed by the port in hex.
    const char* openFailure;
    const char* portLead;
    const char* ioctlFailure;
};

// The cable of a port read through /dev/di under its serialiser; nothing
// when the node did not open or the request failed.
std::optional<bool> readCable(int port, const platform::DiPortState& request,
                              const QueryTexts& texts) {
    // The ioctl writes its answer into the struct it is given, so it works on a copy and the
    // caller's request stays const.
    platform::DiPortState state = request;
    DiInterface& di = DiInterface::instance();
    const int fd = di.diopen(DI_NODE, O_WRONLY);
    if (fd < 0) {
        std::perror(texts.openFailure);
        DebugLog(DebugLog::ALWAYS) << texts.portLead << Hex{port};
        return std::nullopt;
    }
    const int result = platform::ioctl(fd, platform::DI_IOCTL_GET_PORT_STATE, &state);
    // Saved before diclose, which may change errno, and put back for perror below. Closing comes
    // before the result is looked at, so the failure path gives the node back too.
    const int error = errno;
    di.diclose(fd);
    if (result == -1) {
        errno = error;
        std::perror(texts.ioctlFailure);
        return std::nullopt;
    }
    return state.result != 0;
}

// The wall-clock stamp that leads each cable event of the scan.
void logEvent(const char* event, int port) {
    // Leaves before the clock is read when discovery tracing is off.
    if (!Debug::instance().isSet(Debug::DISCOVERY)) return;
    timeval now{};
    gettimeofday(&now, nullptr);
    // The event text closes the bracket opened here: 100 seconds and 250000 microseconds with "]s
    // Lost CipSide Port 0x" print as " Time [100.250000]s Lost CipSide Port 0x" and then the port.
    DebugLog(Debug::DISCOVERY) << " Time [" << now.tv_sec << "." << now.tv_usec << event
                               << Hex{port};
}

DeviceDiscovery& discovery() {
    return DeviceDiscovery::instance();
}

// Ends the thread here when a stop was asked for; called where no lock is
// held, and harmless on a thread that nobody cancels.
void honourCancellation() {
    // The earlier state is put back afterwards, so the hot-plug thread, which runs with
    // cancellation disabled, can be stopped only inside this short window.
    int previous = PTHREAD_CANCEL_DISABLE;
    platform::enableCancellation(&previous);
    platform::cancellationPoint();
    platform::restoreCancellation(previous);
}

}  // namespace

PortScanner& PortScanner::instance() {
    static PortScanner scanner;
    return scanner;
}

// The port map is declared first in the class and so is built first; the vectors take their sizes
// from it. The parentheses matter: they give one enable per port, each set to 1, where braces
// would make a two-element list.
PortScanner::PortScanner()
    : ports_(DynamicDB::instance().getPortMap()),
      dovScanEnabled_(static_cast<size_t>(ports_.dovPorts()), 1),
      cipScanEnabled_(static_cast<size_t>(ports_.cipPorts()), 1),
      cipPortStates_(static_cast<size_t>(ports_.cipPorts())) {
    // What the hot-plug thread uses is built first, so it outlives the
    // scanner, whose destructor stops the thread.
    DiInterface::instance();
    CoreLock::instance();
    DeviceDiscovery::instance();
    SwitchHandler::instance();
    Debug::instance();
}

// Joins the thread before the members it uses are destroyed; does nothing when no thread is
// recorded.
PortScanner::~PortScanner() {
    stopHotPlugHandler();
}

void PortScanner::ledTest(std::uint8_t seconds) {
    // Walks both sides by index and turns each index into a unit port number, which is what setLed
    // expects.
    auto setAll = [this](int status) {
        for (int i = 0; i < ports_.dovPorts(); ++i) setLed(Port::dovSide(i).number(), status);
        for (int i = 0; i < ports_.cipPorts(); ++i) setLed(Port::cipSide(i).number(), status);
    };
    setAll(1);
    // A caller that keeps cancellation off (start-up) may be stopped during
    // the pause, where nothing is held.
    cancellableWait([seconds] {
        platform::clock().sleepFor(std::chrono::seconds(seconds));
        return 0;
    });
    setAll(0);
}

// Holds the scan lock throughout, so a hot-plug pass cannot overlap, but takes the core lock only
// in short stretches, leaving it free while the cables are read. Discovery's initial-scan flag is
// raised before the first ping and lowered after the last.
std::uint8_t PortScanner::doInitialCipSideScan() {
    const LockHolder scan(allowScan_);
    {
        const CoreLockHolder core;
        discovery().setInitialScan(1);
    }
    int count = 0;
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        const int port = Port::cipSide(i).number();
        const auto [ok, connected] = isPortConnected(port, true);
        // An unreadable port is skipped like an empty one. It stays unlisted, so a later pass can
        // still find it.
        if (ok == 0 || connected == 0) continue;
        ++count;
        // Listing the port here is what keeps the first hot-plug pass from seeing it as new and
        // pinging it a second time.
        addConnected(port);
        const CoreLockHolder core;
        discovery().deviceConnected(port);
        // Taken only after addConnected has returned: that call locks the same non-recursive mutex
        // and would deadlock if this were already held.
        std::lock_guard<std::mutex> hold(stateLock_);
        cipPortStates_[static_cast<size_t>(i)].setPingSent();
    }
    DebugLog(Debug::DISCOVERY) << "\nPortScanner::doInitialCipSideScan() - Number of Devices is "
                               << count << "\n";
    const CoreLockHolder core;
    discovery().setInitialScan(0);
    return static_cast<std::uint8_t>(count);
}

// The lock is held across the creation, so a concurrent stop sees the thread id and its recorded
// flag change together.
pthread_t PortScanner::startHotPlugHandler() {
    const LockHolder hold(threadLock_);
    const int error =
        pthread_create(&hotPlugThread_, nullptr, &PortScanner::hotPlugThreadEntry, this);
    if (error != 0) {
        DebugLog(DebugLog::ALWAYS) << "PortScanner::startHotPlugHandler  -  Thread Creation Error:";
        // pthread_create returns its error code instead of setting errno, so the returned value is
        // the one compared.
        if (error == EAGAIN) {
            DebugLog(DebugLog::ALWAYS) << "Not enough system resources to create a"
                                       << "process for the new thread. ";
            DebugLog(DebugLog::ALWAYS) << "More than PTHREAD_THREADS_MAX threads"
                                       << "are already active.";
        } else {
            DebugLog(DebugLog::ALWAYS) << "Unknown Error.";
        }
        threadRecorded_ = false;
        return pthread_t{};
    }
    threadRecorded_ = true;
    return hotPlugThread_;
}

void PortScanner::stopHotPlugHandler() {
    pthread_t id{};
    {
        const LockHolder hold(threadLock_);
        if (!threadRecorded_) return;
        id = hotPlugThread_;
        // Cleared in the same hold that copies the id, so a second stop returns early. Joining one
        // thread twice is undefined.
        threadRecorded_ = false;
    }
    // The request stays pending until the thread reaches honourCancellation, so the join may wait
    // for the pass in progress or for a one-second re-ping flash. It is made without the thread
    // lock, which would otherwise be held for that long.
    pthread_cancel(id);
    pthread_join(id, nullptr);
}

// pthread_create needs a plain function, so the scanner travels as the argument. The handler loops
// until it is cancelled, and the return only satisfies the signature.
void* PortScanner::hotPlugThreadEntry(void* scanner) {
    static_cast<PortScanner*>(scanner)->hotPlugHandler();
    return nullptr;
}

void PortScanner::hotPlugHandler() {
    // Cancelled only at the top of a pass and between re-pings, where it
    // holds no lock.
    platform::disableCancellation();
    DebugLog(Debug::CRITICAL_ERRORS) << "PortScanner::hotPlugHandler : pid = " << getpid();
    for (;;) {
        honourCancellation();
        hotPlugPass();
    }
}

void PortScanner::hotPlugPass() {
    {
        const LockHolder scan(allowScan_);
        if (!scan.held()) {
            DebugLog(DebugLog::ALWAYS)
                << "PortScanner::hotPlugHandler  -  could not acquire 'allowScan' lock";
            return;
        }
        dovSidePass();
        cipSidePass();
    }
    // Slept after the scan lock is released, so another holder can get in between passes. The
    // re-pings run outside it too, as they can take seconds.
    platform::clock().sleepFor(PASS_PAUSE);
    checkCipPortStates();
}

void PortScanner::dovSidePass() {
    for (int i = 0; i < ports_.dovPorts(); ++i) {
        // A port left out keeps its listed state. If its cable is pulled meanwhile, the first pass
        // after it is enabled again reports the loss.
        if (scanAllowedOnPort(i, true) == 0) continue;
        const int port = Port::dovSide(i).number();
        const bool wasListed = listed(port);
        const auto [ok, connected] = isPortConnected(port, false);
        // A failed read says nothing about the cable, so it must not count as a loss.
        if (ok == 0) continue;
        if (connected != 0 && !wasListed) {
            logEvent("]s Found DovSide Port 0x", port);
            setLed(port, 1);
            addConnected(port);
            // Held only to the end of this branch, so other threads can take the core lock between
            // ports.
            const CoreLockHolder core;
            discovery().deviceConnected(port);
        } else if (connected == 0 && wasListed) {
            logEvent("]s Lost DovSide Port 0x", port);
            // The rest of the side waits for the next pass.
            if (keepForPodRemoval(port)) return;
            setLed(port, 0);
            removeConnected(port);
            const CoreLockHolder core;
            discovery().deviceDisconnected(port);
        }
    }
}

bool PortScanner::keepForPodRemoval(int port) {
    // Held for the whole check, so the route looked up here is still the one whose pod is taken
    // away below.
    const CoreLockHolder core;
    DynamicDB& db = DynamicDB::instance();
    if (db.inPortSwitched(port) == 0) return false;
    const int out = db.getSwitchedOutPort(port);
    DebugLog(Debug::DISCOVERY) << " PortScanner::hotPlugHandler In  0x" << Hex{port} << "<-> Out 0x"
                               << Hex{out} << " checking if Kel device is really gone ";
    const auto [found, remote] = db.getRemoteUidFromLink(port);
    // Only a lost Kel device gets the second look; with no remote known, or another kind, the loss
    // is reported at once.
    if (found == 0 || !remote.isKel()) return false;
    // Reads the cable at the other end of the route. If that is gone as well, or cannot be read,
    // the port is treated as lost.
    const auto [ok, below] = isPortConnected(out, true);
    if (ok == 0 || below == 0) return false;
    DebugLog(Debug::DISCOVERY) << " Kel above gone but cip below is still there ";
    SwitchHandler& matrix = SwitchHandler::instance();
    if (matrix.getSwitchStatus(port).second == 0) {
        DebugLog(Debug::DISCOVERY) << " No Pod so kel is really gone";
        return false;
    }
    if (matrix.changePodStatus(port, false) == 0) {
        DebugLog(Debug::DISCOVERY) << " Failed to Removed pod where above kel has gone";
        return false;
    }
    DebugLog(Debug::DISCOVERY) << " Removed pod device not really disconnected ";
    // The port stays listed, so if its cable still reads as absent the next pass comes here again.
    // Once the switch shows no pod, the answer is false and the loss goes through.
    return true;
}

void PortScanner::cipSidePass() {
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        if (scanAllowedOnPort(i, false) == 0) continue;
        const int port = Port::cipSide(i).number();
        const bool wasListed = listed(port);
        const auto [ok, connected] = isPortConnected(port, true);
        if (ok == 0) continue;
        if (connected != 0 && !wasListed) {
            logEvent("]s Found CipSide Port 0x", port);
            // No LED is lit here, unlike on the DOV side: a CIP-side port gets its steady light
            // from setNameReceived, once the device has named itself.
            addConnected(port);
            // The record changes in the same hold as the ping, so a name
            // reported at once is never overwritten.
            const CoreLockHolder core;
            discovery().deviceConnected(port);
            std::lock_guard<std::mutex> hold(stateLock_);
            cipPortStates_[static_cast<size_t>(i)].setPingSent();
        } else if (connected == 0 && wasListed) {
            logEvent("]s Lost CipSide Port 0x", port);
            setLed(port, 0);
            removeConnected(port);
            const CoreLockHolder core;
            discovery().deviceDisconnected(port);
        }
    }
}

void PortScanner::checkCipPortStates() {
    for (int i = 0; i < ports_.cipPorts(); ++i) {
        // Each re-ping holds the thread for a second: with many silent pods a
        // stop would otherwise wait for all of them.
        honourCancellation();
        {
            // Released before the flash and the core lock. The state lock is always the innermost
            // one, and discovery's reports need it to update these records.
            std::lock_guard<std::mutex> hold(stateLock_);
            CipPortState& record = cipPortStates_[static_cast<size_t>(i)];
            if (record.state() != CipPortState::PING_TX || !record.isPingOverdue()) continue;
        }
        const int port = Port::cipSide(i).number();
        DebugLog(Debug::DISCOVERY)
            << " PortScanner::checkCipPortStates() - trying again on Port 0x" << Hex{port};
        setLed(port, 1);
        platform::clock().sleepFor(REPING_FLASH);
        setLed(port, 0);
        // Taken after the sleep, so nobody waits for the core lock while the LED is lit.
        const CoreLockHolder core;
        discovery().deviceConnected(port);
    }
}

int PortScanner::disableScanOnPort(int port) {
    return setScanOnPort(port, 0);
}

int PortScanner::enableScanOnPort(int port) {
    return setScanOnPort(port, 1);
}

// Does the work of both public calls. It takes the unit's port number, while scanAllowedOnPort
// takes the index within a side.
int PortScanner::setScanOnPort(int port, int enabled) {
    const LockHolder hold(specificPort_);
    if (!hold.held()) {
        if (enabled != 0) {
            DebugLog(DebugLog::ALWAYS)
                << "PortScanner::enableScanOnPort  -  could not acquire specificPort lock";
        } else {
            DebugLog(DebugLog::ALWAYS) << "PortScanner::disableScanOnPort  -  could not acquire"
                                       << " specificPort lock";
        }
        return 0;
    }
    const char* lead =
        enabled != 0 ? "PortScanner::enableScanOnPort  -  " : "PortScanner::DisableScanOnPort  -  ";
    const char* done =
        enabled != 0 ? " has been enabled for Scanning." : " has been dis-abled for Scanning.";
    // The port map resolves the number to a side and an index. A number on neither side falls to
    // the default case, changes nothing and returns 0.
    const Port target = ports_.port(port);
    switch (target.side()) {
        case Port::DOV:
            dovScanEnabled_[static_cast<size_t>(target.index())] = enabled;
            DebugLog(DebugLog::ALWAYS) << lead << "InPort# " << port << done;
            return 1;
        case Port::CIP:
            cipScanEnabled_[static_cast<size_t>(target.index())] = enabled;
            DebugLog(DebugLog::ALWAYS) << lead << "OutPort# " << port << done;
            return 1;
        default:
            DebugLog(DebugLog::ALWAYS) << (enabled != 0 ? "PortScanner::enableScanOnPort"
                                                        : "PortScanner::disableScanOnPort")
                                       << "  -  invalid port number: " << port;
            return 0;
    }
}

// A refused lock or an index out of range also gives 0: the passes then skip the port, and
// isConnected counts it as connected.
int PortScanner::scanAllowedOnPort(int index, bool dovSide) {
    const LockHolder hold(specificPort_);
    if (!hold.held()) {
        DebugLog(DebugLog::ALWAYS) << "PortScanner::scanAllowedOnPort  -  could not acquire"
                                   << " specificPort lock";
        return 0;
    }
    const std::vector<int>& enabled = dovSide ? dovScanEnabled_ : cipScanEnabled_;
    if (index < 0 || static_cast<size_t>(index) >= enabled.size()) {
        DebugLog(DebugLog::ALWAYS) << "PortScanner::scanAllowedOnPort  -  Invalid Port Number: "
                                   << (dovSide ? "Inport" : "Outport") << "# " << index;
        return 0;
    }
    return enabled[static_cast<size_t>(index)];
}

int PortScanner::isConnected(int port) {
    const Port target = ports_.port(port);
    if (target.side() != Port::CIP) {
        DebugLog(DebugLog::ALWAYS) << " PortScanner::isConnected  -  ** Incorrect PortNumber! **";
        return 0;
    }
    // Asked first, so a port left out of scanning is answered without opening the device node.
    if (scanAllowedOnPort(target.index(), false) == 0) return 1;
    static const QueryTexts texts{" PortScanner::isConnected  -  di_open failed",
                                  " PortScanner::isConnected  -  error port = 0x",
                                  " PortScanner::isConnected  -  ioctl error "};
    const std::optional<bool> cable = readCable(port, {target.index(), 1, 0}, texts);
    // A cable that cannot be read counts as not connected here; isPortConnected keeps the two
    // cases apart.
    return cable.value_or(false) ? 1 : 0;
}

// Returns (0, 0) when the read failed, (1, 0) for no cable and (1, 1) for a cable. Callers must
// check the first value before acting on the second.
std::pair<int, int> PortScanner::isPortConnected(int port, bool cipSide) {
    static const QueryTexts texts{" PortScanner::isPortConnected - di_open failed", " Error 0x",
                                  " PortScanner::isPortConnected  -  ioctl error "};
    const platform::DiPortState request{ports_.port(port).index(), cipSide ? 1 : 0, 0};
    const std::optional<bool> cable = readCable(port, request, texts);
    if (!cable) return {0, 0};
    return {1, *cable ? 1 : 0};
}

void PortScanner::setLed(int port, int status) {
    // LEDs are numbered by their own index, not by the port number. The node is opened for each
    // call and closed by the holder on return.
    platform::LedStatus led{ports_.port(port).ledIndex(), status};
    const platform::UniqueFd fd(platform::open(LED_NODE, O_WRONLY));
    if (!fd.valid()) {
        std::perror("PortScanner::setLed  -  open");
        return;
    }
    if (platform::ioctl(fd.get(), platform::LED_IOCTL_SET, &led) == -1) {
        // Logging may change errno, so it is kept for the perror below.
        const int error = errno;
        DebugLog(DebugLog::ALWAYS) << "PortScanner::setLed -  error with port 0x" << Hex{port}
                                   << "  ledStatus.index: " << led.index;
        errno = error;
        std::perror("PortScanner::setLed  -  ioctl");
    }
}

void PortScanner::setNameReceived(int port) {
    const Port target = ports_.port(port);
    // Only CIP-side ports have a record; a DOV-side port just gets its LED lit. The lock ends with
    // this block because CipPortStates takes it again.
    if (target.side() == Port::CIP) {
        std::lock_guard<std::mutex> hold(stateLock_);
        cipPortStates_[static_cast<size_t>(target.index())].setNameRx();
    }
    setLed(port, 1);
    if (Debug::instance().isSet(Debug::DISCOVERY)) CipPortStates();
}

void PortScanner::clearPortState(int port) {
    const Port target = ports_.port(port);
    // A port of another side has no record, so the call is ignored.
    if (target.side() != Port::CIP) return;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        cipPortStates_[static_cast<size_t>(target.index())].reset();
    }
    if (!Debug::instance().isSet(Debug::DISCOVERY)) return;
    DebugLog(Debug::DISCOVERY) << " PortScanner::clearPortState() - clear Port 0x"
                               << Hex{target.index()};
    CipPortStates();
}

void PortScanner::CipPortStates() {
    std::ostringstream text;
    text << "PortScanner::CipPortStates\n";
    {
        // The text is built under the lock and printed after it, so slow output does not hold up
        // the threads that change the records.
        std::lock_guard<std::mutex> hold(stateLock_);
        for (size_t i = 0; i < cipPortStates_.size(); ++i) {
            const CipPortState& record = cipPortStates_[i];
            if (record.state() == CipPortState::NONE) continue;
            text << "CipPort[" << i << "] Scan[ON ] Led["
                 << (record.led() != 0 ? "ON ] PortState[" : "OFF] PortState[")
                 << CipPortState::stateName(record.state()) << "] Time [0] Ping Sent["
                 << record.elapsedMs() << "]ms\n";
        }
    }
    std::string lines = text.str();
    // Drops the final newline. The heading ends in one, so the text is not empty even when no port
    // is past NONE.
    lines.pop_back();
    DebugLog(DebugLog::ALWAYS) << lines;
}

std::vector<int> PortScanner::connectedPorts() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Returns a copy made under the lock, so the caller can walk it while the scanner goes on
    // changing the list.
    return connectedPorts_;
}

CipPortState PortScanner::cipPortState(int port) const {
    const Port target = ports_.port(port);
    std::lock_guard<std::mutex> hold(stateLock_);
    // The index is used only for a CIP-side port, since the vector is sized for that side; other
    // ports give a default record.
    return target.side() == Port::CIP ? cipPortStates_[static_cast<size_t>(target.index())]
                                      : CipPortState();
}

bool PortScanner::listed(int port) const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return std::find(connectedPorts_.begin(), connectedPorts_.end(), port) != connectedPorts_.end();
}

void PortScanner::addConnected(int port) {
    std::lock_guard<std::mutex> hold(stateLock_);
    connectedPorts_.push_back(port);
}

void PortScanner::removeConnected(int port) {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Removes each copy of the port, and leaves the list as it is when the port is not in it.
    connectedPorts_.erase(std::remove(connectedPorts_.begin(), connectedPorts_.end(), port),
                          connectedPorts_.end());
}
