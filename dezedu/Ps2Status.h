#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "dezedu/Packet.h"
#include "dezedu/UidPacket.h"

// Nine PS/2 status bytes right after the base's header: at byte 4 in the
// message without addresses, at byte 20 after the UIDs in the other.
template <class Base>
class Ps2StatusPacket : public Base {
public:
    static constexpr int STATUS_SIZE = 9;
    static constexpr int STREAM_SIZE = Base::HEADER_SIZE + STATUS_SIZE;
    using Status = std::array<std::uint8_t, STATUS_SIZE>;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const Status& getStatus() const { return status; }
    void setStatus(const Status& value) { status = value; }

protected:
    // Copies `count` bytes (at most nine) from the start of the status;
    // `address` is the destination of the addressed message.
    template <class... Address>
    Ps2StatusPacket(std::uint32_t header, std::uint32_t type, int count, const std::uint8_t* bytes,
                    const Address&... address)
        : Base(header, type, STREAM_SIZE, address...) {
        copyStatus(count, bytes);
    }
    explicit Ps2StatusPacket(const WireBytes& bytes);

    Status status{};

private:
    void copyStatus(int count, const std::uint8_t* bytes);
};

extern template class Ps2StatusPacket<Packet>;
extern template class Ps2StatusPacket<UidPacket>;

// Keyboard type, keyboard mode, LEDs on, typematic rate, country, mouse type,
// mouse status bits, resolution, sample rate.
class Ps2StatusResponse : public Ps2StatusPacket<Packet> {
public:
    static constexpr std::uint32_t TYPE = 0x11;

    Ps2StatusResponse(int count, const std::uint8_t* status)
        : Ps2StatusPacket(PLAIN_HEADER, TYPE, count, status) {}
    explicit Ps2StatusResponse(const WireBytes& bytes) : Ps2StatusPacket(bytes) {}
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
    void toStream(std::uint8_t* out) const override { writeHeader(out); }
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
class Ps2PeripheralStatus : public Ps2StatusPacket<UidPacket> {
public:
    static constexpr std::uint32_t TYPE = 0xa9;

    Ps2PeripheralStatus(const UID& destination, int count, const std::uint8_t* status)
        : Ps2StatusPacket(UID_HEADER, TYPE, count, status, destination) {}
    // The three yes/no bytes read as 1 or 0.
    explicit Ps2PeripheralStatus(const WireBytes& bytes);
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
