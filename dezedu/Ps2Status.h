#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "dezedu/Packet.h"
#include "dezedu/UidPacket.h"

// Nine PS/2 status bytes: keyboard type, keyboard mode, LEDs on, typematic
// rate, country, mouse type, mouse status bits, resolution, sample rate.
class Ps2StatusResponse : public Packet {
public:
    static constexpr std::uint32_t TYPE = 0x11;
    static constexpr int STREAM_SIZE = 13;
    static constexpr int STATUS_SIZE = 9;
    using Status = std::array<std::uint8_t, STATUS_SIZE>;

    // Copies `count` bytes (at most nine) from the start of the status.
    Ps2StatusResponse(int count, const std::uint8_t* status);
    explicit Ps2StatusResponse(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const Status& getStatus() const { return status; }
    void setStatus(const Status& value) { status = value; }

private:
    Status status{};
};

// Asks a CIP for the state of its keyboard and mouse.
class PeripheralStatusRequest : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0xa8;
    static constexpr int STREAM_SIZE = 20;

    explicit PeripheralStatusRequest(const UID& destination)
        : UidPacket(PLAIN_HEADER, TYPE, STREAM_SIZE, destination) {}
    explicit PeripheralStatusRequest(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {}

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override { UidPacket::toStream(out); }
};

class PeripheralStatusRequestKel : public PeripheralStatusRequest {
public:
    using PeripheralStatusRequest::PeripheralStatusRequest;
    // Only a CIP answers it: the unit writes a line, whatever the switches.
    int process() override;
};

// A device's keyboard and mouse state: keyboard mode, LEDs on, typematic rate,
// mouse status, mouse prompt, mouse scale normal (each yes/no), scroll driver
// type, resolution, sample rate.
class Ps2PeripheralStatus : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0xa9;
    static constexpr int STREAM_SIZE = 29;
    static constexpr int STATUS_SIZE = 9;
    using Status = std::array<std::uint8_t, STATUS_SIZE>;

    // Copies `count` bytes (at most nine) from the start of the status.
    Ps2PeripheralStatus(const UID& destination, int count, const std::uint8_t* status);
    // The three yes/no bytes read as 1 or 0.
    explicit Ps2PeripheralStatus(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const Status& getStatus() const { return status; }
    void setStatus(const Status& value) { status = value; }

private:
    Status status{};
};

class Ps2PeripheralStatusKel : public Ps2PeripheralStatus {
public:
    using Ps2PeripheralStatus::Ps2PeripheralStatus;
    // Only a DOV acts on it: the unit writes a line, whatever the switches.
    int process() override;
};

// These leave the line open.
std::ostream& operator<<(std::ostream& os, const Ps2StatusResponse& message);
std::ostream& operator<<(std::ostream& os, const PeripheralStatusRequest& message);
std::ostream& operator<<(std::ostream& os, const Ps2PeripheralStatus& message);
