/*
 * Builds the one unit and connects its parts to the static seams through which the layers below
 * reach them. The constructor fills the seams, so a built unit is an installed one. Taking it down
 * runs the other way: the threads stop, the seams are emptied and then the object is deleted, so
 * that no seam is left pointing into freed memory. The unit is held in a plain pointer, so calls
 * that build or discard it must not overlap.
 */
#include "startup/Unit.h"

#include "comms/DezeduFactoryFilter.h"
#include "core/CoreLock.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/OutboundQueue.h"
#include "handling/PFKel.h"
#include "store/PersistDB.h"

namespace {

Unit* theUnit = nullptr;

}  // namespace

Unit& Unit::build(const PortMap& ports) {
    if (theUnit == nullptr) theUnit = new Unit(ports);
    return *theUnit;
}

Unit* Unit::built() {
    return theUnit;
}

Unit::Unit(const PortMap& ports)
    : database_(PersistDB::instance()), control_(PersistDB::instance()), controller_(ports) {
    install(ports);
}

void Unit::install(const PortMap& ports) {
    {
        // The core lock covers the port map alone and is released before the parts are installed.
        const CoreLockHolder core;
        DynamicDB::instance().setPortMap(ports);
    }
    PresenceMessageHandling::install(&presence_);
    RouteMessageHandling::install(&routes_);
    DatabaseMessageHandling::install(&database_);
    ControlMessageHandling::install(&control_);
    UpgradeMessageHandling::install(&upgrades_);
    CipUpdateQueue::install(&cipUpdate_);
    PortQueries::install(&queries_);
    OutboundQueue::install(&controller_);
    DeviceDiscovery::instance().setCommsController(&controller_);
    DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
}

void Unit::discard() {
    if (theUnit == nullptr) return;
    theUnit->stop();
    theUnit->uninstall();
    delete theUnit;
    theUnit = nullptr;
}

void Unit::uninstall() {
    // Takes the parts out in the reverse order of install. The port map given to DynamicDB stays
    // there.
    DezeduFactoryFilter::instance().setFactory(nullptr);
    DeviceDiscovery::instance().setCommsController(nullptr);
    OutboundQueue::install(nullptr);
    PortQueries::install(nullptr);
    CipUpdateQueue::install(nullptr);
    UpgradeMessageHandling::install(nullptr);
    ControlMessageHandling::install(nullptr);
    DatabaseMessageHandling::install(nullptr);
    RouteMessageHandling::install(nullptr);
    PresenceMessageHandling::install(nullptr);
}

void Unit::stop() {
    PortScanner::instance().stopHotPlugHandler();
    controller_.shutdownComms();
}
