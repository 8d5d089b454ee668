#pragma once

#include "dezedu/MessageHandling.h"

class ConfigureDebugKel;
class ConfigureKel;
class ConfigureNameKel;
class ConfigureUidKel;
class DeviceEchoKel;
class DevicePingKel;
class EventDeviceKel;
class EventNameKel;

// What a received device presence, configure or event message does: it
// reaches device discovery, the live device database and the unit's identity
// and debug switches. The defaults judge the message and act on nothing.
class PresenceMessageHandling : public MessageHandling<PresenceMessageHandling> {
public:
    virtual ~PresenceMessageHandling() = default;
    virtual int process(const DevicePingKel& message);
    // 1 for a device of this system's family and of a type that is cabled to
    // a unit (CIP, KEL, DOV); 0, with a line under CRITICAL_ERRORS, otherwise.
    virtual int process(const DeviceEchoKel& message);
    // 1 for a GET of the name or the UID, 0 for what this unit does not answer.
    virtual int process(const ConfigureKel& message);
    // 1 for a SET, a GET, or a RESPONSE from a CIP, KEL or DOV; 0 otherwise.
    virtual int process(const ConfigureNameKel& message);
    virtual int process(const ConfigureUidKel& message);
    virtual int process(const ConfigureDebugKel& message);
    virtual int process(const EventDeviceKel& message);
    virtual int process(const EventNameKel& message);
};
