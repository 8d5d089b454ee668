/*
 * Gives the default verdicts on received presence, configure and event messages, as 1 or 0 and
 * without changing any state. Echo, configure and name messages are judged by their content, while
 * the ping, UID, debug and event overloads answer a constant. Echoes that are turned down, and
 * name responses from other device types, also write a line under CRITICAL_ERRORS.
 */
#include "dezedu/PresenceMessageHandling.h"

#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/DevicePing.h"
#include "diag/DebugLog.h"

int PresenceMessageHandling::process(const DevicePingKel&) {
    return 1;
}

int PresenceMessageHandling::process(const DeviceEchoKel& message) {
    const UID& uid = message.getRemoteUid();
    // The first UID byte is tested before the type, so a foreign device is reported as Non Tamber
    // whatever isSwitchDevice() would say of it.
    if (uid.getByte0() != 1) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << "DeviceEchoKel::process() Non Tamber Device with UID " << uid
            << " Connected on port 0x" << std::uppercase << std::hex << message.getPort();
        return 0;
    }
    if (uid.isSwitchDevice()) return 1;
    DebugLog(Debug::CRITICAL_ERRORS)
        << "DeviceEchoKel::process() Unknown Tamber Device with UID " << uid
        << " Connected on port 0x" << std::uppercase << std::hex << message.getPort();
    return 0;
}

int PresenceMessageHandling::process(const ConfigureKel& message) {
    // The action decides first: a SET of the name gives 0 although a GET of it gives 1.
    if (message.getAction() != Configure::GET) return 0;
    return message.getPurpose() == Configure::NAME || message.getPurpose() == Configure::UID_PURPOSE
               ? 1
               : 0;
}

int PresenceMessageHandling::process(const ConfigureNameKel& message) {
    switch (message.getAction()) {
        case ConfigureSetting::SET:
        case ConfigureSetting::GET:
            return 1;
        case ConfigureSetting::RESPONSE:
            // The sender matters for a RESPONSE alone; SET and GET are accepted from any source.
            if (message.getSource().isSwitchDevice()) return 1;
            DebugLog(Debug::CRITICAL_ERRORS) << " ConfigureNameKel.process() :Unknown Device type ";
            return 0;
        default:
            return 0;
    }
}

int PresenceMessageHandling::process(const ConfigureUidKel&) {
    return 1;
}
int PresenceMessageHandling::process(const ConfigureDebugKel&) {
    return 0;
}
int PresenceMessageHandling::process(const EventDeviceKel&) {
    return 1;
}
int PresenceMessageHandling::process(const EventNameKel&) {
    return 1;
}
