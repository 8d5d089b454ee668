#pragma once

#include <ostream>

#include "dezedu/Packet.h"
#include "dezedu/UID.h"

// Asks the device at the other end of a link who it is.
class DevicePing : public Packet {
public:
    static constexpr std::uint32_t TYPE = 0x70;
    static constexpr int STREAM_SIZE = 4;

    // `port` is the port it will be sent on.
    explicit DevicePing(int port);
    explicit DevicePing(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override { writeHeader(out); }
};

class DevicePingKel : public DevicePing {
public:
    using DevicePing::DevicePing;
    int process() override;
};

// The answer to a ping: the sender's UID and its own port the echo leaves on.
class DeviceEcho : public Packet {
public:
    static constexpr std::uint32_t TYPE = 0x71;
    static constexpr int STREAM_SIZE = 13;

    DeviceEcho(int port, const UID& uid);
    explicit DeviceEcho(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    int getRemotePort() const { return remotePort; }
    const UID& getRemoteUid() const { return remoteUid; }
    void setRemotePort(int value) { remotePort = value; }
    void setRemoteUid(const UID& value) { remoteUid = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    int remotePort;
    UID remoteUid;
};

class DeviceEchoKel : public DeviceEcho {
public:
    using DeviceEcho::DeviceEcho;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DevicePing& message);
std::ostream& operator<<(std::ostream& os, const DeviceEcho& message);
