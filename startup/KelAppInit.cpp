#include <fcntl.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/KelApp.h"
#include "app/SystemInfoBlock.h"
#include "app/SystemInfoData.h"
#include "startup/OrderlyStop.h"
#include "startup/StartupTrace.h"
#include "startup/Unit.h"
#include "store/PersistDB.h"
#include "comms/ConfigIdFilter.h"
#include "comms/IpAddr.h"
#include "core/DeviceDiscovery.h"
#include "core/PortScanner.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"

namespace {

// The unit's own LED and what it shows once communications run.
constexpr int UNIT_LED = 40;
constexpr int UNIT_LED_STATUS = 2;
constexpr std::uint8_t LED_TEST_SECONDS = 2;
// The initial scan's devices get this many one-second rounds to name themselves.
constexpr int NAME_WAIT_ROUNDS = 12;

int lightUnitLed() {
    platform::UniqueFd fd(platform::open("/dev/led", O_WRONLY));
    if (!fd.valid()) {
        std::perror("KelApp::init  -  open");
        return 0;
    }
    platform::LedStatus status{UNIT_LED, UNIT_LED_STATUS};
    if (platform::ioctl(fd.get(), platform::LED_IOCTL_SET, &status) < 0) {
        std::perror("KelApp::init  -  led ioctl");
        return 0;
    }
    return 1;
}

// Waits, a second at a time, until the devices of the initial scan have
// named themselves; no longer than NAME_WAIT_ROUNDS seconds.
void awaitNameReports(std::uint8_t devices) {
    if (devices == 0) return;
    const DeviceDiscovery& discovery = DeviceDiscovery::instance();
    int reports = 0;
    for (int second = 1; second <= NAME_WAIT_ROUNDS; ++second) {
        platform::clock().sleepFor(std::chrono::seconds(1));
        reports = discovery.getNameReportCount();
        if (reports >= devices) {
            DebugLog(Debug::DISCOVERY) << "\nPortScanner::init() - got all CipSideDevices after " << second
                                       << " secs ";
            return;
        }
    }
    DebugLog(Debug::DISCOVERY) << "\nPortScanner::init() - failed to get " << devices - reports
                               << " CipSideDevices after 12 seconds ";
}

}  // namespace

int KelApp::init() {
    setALIComms(0, 0);
    installSignalHandler();

    std::uint8_t storedUid[UID::WIRE_SIZE];
    if (readIdentity(storedUid) == 0) return 0;
    UnitIdentity::install(this);
    printIdentityBanner(systemName_, systemUid_);

    platform::DiInfo deviceInfo{};
    if (readDeviceInfo(deviceInfo) == 0) return 0;

    std::uint8_t values[SystemInfoData::VALUES_SIZE];
    if (SystemInfoData::instance().readSystemInformation(values) == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "KelApp::init() - Unable to Read Sys Info from file ";
        std::memset(values, 0, sizeof values);
    }
    IpAddr& interface = IpAddr::instance();
    const NetworkIdentity network = readNetworkIdentity(interface);
    if (interface.init() == 1) InterfaceAddress::install(&interface);
    buildSystemInfoBlock(values, deviceInfo, storedUid, network, systemInfo_);
    printSystemInfoSummary(systemInfo_);

    PersistDB::instance().init();
    DebugLog(Debug::STATIC_DATABASE) << "PersistDB::init() - Done: ";

    // Every thread of the unit starts from here on, so none takes a stop
    // signal: they wait for the stop thread.
    OrderlyStop::blockSignals();
    Unit& unit = Unit::build(PortMap(numDovSidePorts_, numCipSidePorts_));
    // The network threads read the configuration ID from their first
    // datagram on: it is complete before they start.
    ConfigIdFilter::instance().init(configId_);
    unit.controller().startupComms();

    if (lightUnitLed() == 0) {
        unit.stop();
        return 0;
    }
    PortScanner& scanner = PortScanner::instance();
    scanner.ledTest(LED_TEST_SECONDS);

    if (setALIComms(1, 0) == 1) DebugLog(Debug::DISCOVERY) << "KelApp::init() - CipSide comms is On";
    awaitNameReports(scanner.doInitialCipSideScan());
    if (Debug::instance().isSet(Debug::DISCOVERY)) scanner.CipPortStates();
    if (setALIComms(1, 1) == 1) DebugLog(Debug::DISCOVERY) << "KelApp::init() - DovSide comms is On";

    scanner.startHotPlugHandler();
    if (!OrderlyStop::start(unit)) {
        unit.stop();
        return 0;
    }
    pthread_exit(nullptr);
}
