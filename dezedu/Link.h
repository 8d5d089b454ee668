#pragma once

#include <cstdint>
#include <ostream>

#include "dezedu/UID.h"

class Device;

// One port of the unit and the cable on it. A Link holds one counted
// reference on the Device at the far end, if it has one.
class Link {
public:
    static constexpr int WIRE_SIZE = 12;

    enum State {
        UNUSED = 0,
        USED = 1,
        PRIV = 3,
        ERROR = 4,
        BIOS = 5,
    };

    Link() = default;
    Link(int port, int remotePort, Device* device);
    // Reads port, state, remote port and count; the wire carries no Device.
    explicit Link(const std::uint8_t* bytes);
    Link(const Link& other);
    Link& operator=(const Link& other);
    ~Link();

    int getPort() const { return port; }
    int getState() const { return state; }
    int getRemotePort() const { return remotePort; }
    std::uint8_t getCount() const { return count; }
    Device* getDevice() const { return device; }
    UID getCipUid() const { return cipUid; }
    // The empty UID when the link has no Device.
    UID getDeviceUid() const;

    void setCipUid(const UID& uid) { cipUid = uid; }
    void addUser();
    void setPrivate();
    void setBios();
    void setUsed() { state = USED; }
    bool isUnused() const { return state == UNUSED; }
    void decrementCount();

    void getBytes(std::uint8_t* bytes) const;

private:
    int port = 0;
    int state = UNUSED;
    UID cipUid;
    int remotePort = 0;
    std::uint8_t count = 0;
    Device* device = nullptr;
};

// 0xPP<->0xRR STATE C<count> followed by the Device, if any.
std::ostream& operator<<(std::ostream& os, const Link& link);
