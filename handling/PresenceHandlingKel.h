#pragma once

#include "dezedu/PresenceMessageHandling.h"

// The unit's handling of received device presence, configure and event
// messages: pings are answered, echoes, name reports and the reports of
// cascaded units go to device discovery, and the unit's own name, UID and
// debug switches are set and stored. Runs on the communications thread,
// under the core lock that the packet factory holds around each message.
class PresenceHandlingKel : public PresenceMessageHandling {
public:
    // Answered with an echo; on a DOV-side port also pinged back.
    int process(const DevicePingKel& message) override;
    // Reported to discovery only where the device can be cabled: a CIP on a
    // CIP-side port, a DOV on a DOV-side port, a unit on either.
    int process(const DeviceEchoKel& message) override;
    int process(const ConfigureKel& message) override;
    int process(const ConfigureNameKel& message) override;
    // A SET stores only a unit's UID; any other is refused, answered with
    // the UID unchanged.
    int process(const ConfigureUidKel& message) override;
    // Only the switches that the stored record holds (0 for all) are taken.
    int process(const ConfigureDebugKel& message) override;
    // Over a data link only from a unit cabled there; never over UDP.
    int process(const EventDeviceKel& message) override;
    int process(const EventNameKel& message) override;
};
