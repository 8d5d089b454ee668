#pragma once

#include "comms/CommsController.h"
#include "comms/Port.h"
#include "core/CorePortQueries.h"
#include "devicelink/DefaultUpdateModule.h"
#include "handling/ControlHandlingKel.h"
#include "handling/DatabaseHandlingKel.h"
#include "handling/PresenceHandlingKel.h"
#include "handling/RouteHandlingKel.h"
#include "upgrade/CipUpdate.h"
#include "upgrade/DovUpdate.h"
#include "upgrade/PortThreads.h"
#include "upgrade/UpgradeHandlingKel.h"

// What start-up builds of the running unit and installs into the seams of
// the layers below: the one communications controller over the unit's ports
// (the messages' outbound queue), the handling of received messages, the
// switch core's answers to the link layer; and the database's ports, the
// packet factory as the packet sink, discovery's controller.
//
// Built once and never destroyed by the unit's program: its threads are
// stopped in order (stop) before the process ends, never by the destruction
// of static objects, which would tear down the singletons it uses in no order
// of its own.
class Unit {
public:
    // The first call builds the unit over `ports` and installs it; later
    // calls return it as it is.
    static Unit& build(const PortMap& ports);
    // The unit built, or null before.
    static Unit* built();

    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // Stops the unit built, takes its parts out of the seams and destroys
    // it, so that the next build starts afresh: for a process that starts the
    // unit more than once (the tests). Nothing when none is built.
    static void discard();

    CommsController& controller() { return controller_; }
    // Stops the unit's threads in order: the hot-plug thread, then every
    // thread of communications.
    void stop();

private:
    explicit Unit(const PortMap& ports);
    ~Unit() = default;
    void install(const PortMap& ports);
    void uninstall();

    PresenceHandlingKel presence_;
    RouteHandlingKel routes_;
    DatabaseHandlingKel database_;
    ControlHandlingKel control_;
    CorePortQueries queries_;
    CommsController controller_;
    // The DOV update stops and starts its port's slave thread through the controller.
    ControllerPortThreads portThreads_{controller_};
    DefaultUpdateModule updateModule_;
    DovUpdate dovUpdate_{updateModule_, portThreads_};
    CipUpdate cipUpdate_;
    UpgradeHandlingKel upgrades_{dovUpdate_, cipUpdate_};
};
