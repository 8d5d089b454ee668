#include "startup/StartUp.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/KelApp.h"
#include "app/SystemInfoBlock.h"
#include "app/SystemInfoData.h"
#include "comms/Cancellation.h"
#include "comms/ConfigIdFilter.h"
#include "comms/IpAddr.h"
#include "core/DeviceDiscovery.h"
#include "core/PortScanner.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "startup/OrderlyStop.h"
#include "startup/StartupTrace.h"
#include "startup/Unit.h"
#include "store/PersistDB.h"

namespace {

// The unit's own LED and what it shows once communications run.
constexpr int UNIT_LED = 40;
constexpr int UNIT_LED_STATUS = 2;
constexpr std::uint8_t LED_TEST_SECONDS = 2;
// The initial scan's devices get this long to name themselves.
constexpr std::chrono::seconds NAME_WAIT{12};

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

}  // namespace

StartUp::Outcome StartUp::run() {
    platform::disableCancellation();
    app_.setALIComms(0, 0);
    KelApp::installSignalHandler();

    std::uint8_t storedUid[UID::WIRE_SIZE];
    if (app_.readIdentity(storedUid) == 0) return Outcome::FAILED;
    UnitIdentity::install(&app_);
    printIdentityBanner(app_.getSystemName(), app_.getSystemUid());
    if (stopAsked()) return Outcome::STOPPED;

    platform::DiInfo deviceInfo{};
    if (app_.readDeviceInfo(deviceInfo) == 0) return Outcome::FAILED;

    std::uint8_t values[SystemInfoData::VALUES_SIZE];
    if (SystemInfoData::instance().readSystemInformation(values) == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "KelApp::init() - Unable to Read Sys Info from file ";
        std::memset(values, 0, sizeof values);
    }
    IpAddr& interface = IpAddr::instance();
    const NetworkIdentity network = readNetworkIdentity(interface);
    if (interface.init() == 1) InterfaceAddress::install(&interface);
    std::uint8_t block[UnitIdentity::SYSTEM_INFO_SIZE];
    buildSystemInfoBlock(values, deviceInfo, storedUid, network, block);
    app_.setSystemInfo(block);
    printSystemInfoSummary(block);
    if (stopAsked()) return Outcome::STOPPED;

    // A stop asked during the database's flash writes waits for them.
    PersistDB::instance().init();
    DebugLog(Debug::STATIC_DATABASE) << "PersistDB::init() - Done: ";
    if (stopAsked()) return Outcome::STOPPED;

    // Every thread of the unit starts from here on, so none takes a stop
    // signal: they are left to the thread that waits for them.
    OrderlyStop::blockSignals();
    Unit& unit = Unit::build(PortMap(app_.getNumDovSidePorts(), app_.getNumCipSidePorts()));
    // The network threads read the configuration ID from their first
    // datagram on: it is complete before they start.
    std::uint8_t configId[KelApp::CONFIG_ID_SIZE];
    app_.getConfigId(configId);
    ConfigIdFilter::instance().init(configId);
    unit.controller().startupComms();
    if (stopAsked()) return Outcome::STOPPED;

    if (lightUnitLed() == 0) {
        unit.stop();
        return Outcome::FAILED;
    }
    PortScanner& scanner = PortScanner::instance();
    scanner.ledTest(LED_TEST_SECONDS);
    if (stopAsked()) return Outcome::STOPPED;

    if (app_.setALIComms(1, 0) == 1)
        DebugLog(Debug::DISCOVERY) << "KelApp::init() - CipSide comms is On";
    awaitNameReports(scanner.doInitialCipSideScan());
    if (stopAsked()) return Outcome::STOPPED;
    if (Debug::instance().isSet(Debug::DISCOVERY)) scanner.CipPortStates();
    if (app_.setALIComms(1, 1) == 1)
        DebugLog(Debug::DISCOVERY) << "KelApp::init() - DovSide comms is On";
    if (stopAsked()) return Outcome::STOPPED;

    scanner.startHotPlugHandler();
    return Outcome::RUNNING;
}

// The count is looked at after each NAME_POLL, for NAME_WAIT at most; the
// seconds reported are those begun while waiting.
void StartUp::awaitNameReports(std::uint8_t devices) {
    if (devices == 0) return;
    const DeviceDiscovery& discovery = DeviceDiscovery::instance();
    constexpr int POLLS = static_cast<int>(std::chrono::milliseconds(NAME_WAIT) / NAME_POLL);
    int reports = 0;
    for (int poll = 1; poll <= POLLS; ++poll) {
        cancellableWait([] {
            platform::clock().sleepFor(NAME_POLL);
            return 0;
        });
        if (stopAsked()) return;
        reports = discovery.getNameReportCount();
        if (reports >= devices) {
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(poll * NAME_POLL);
            DebugLog(Debug::DISCOVERY) << "\nPortScanner::init() - got all CipSideDevices after "
                                       << seconds.count() << " secs ";
            return;
        }
    }
    DebugLog(Debug::DISCOVERY) << "\nPortScanner::init() - failed to get " << devices - reports
                               << " CipSideDevices after " << NAME_WAIT.count() << " seconds ";
}
