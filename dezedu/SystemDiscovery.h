#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "dezedu/UidPacket.h"

// The management software looks for units; a unit answers with the address
// and TCP port it serves on.
class SystemDiscovery : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x8b;
    static constexpr int STREAM_SIZE = 27;
    using Address = std::array<std::uint8_t, 4>;

    enum Purpose : std::uint32_t { MSA_QUERY = 1, KEL_RESPONSE = 2 };

    // `address` points at four bytes in network order, or is null for 0.0.0.0.
    SystemDiscovery(const UID& destination, std::uint32_t purpose, const std::uint8_t* address,
                    std::uint32_t tcpPort);
    explicit SystemDiscovery(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getPurpose() const { return purpose; }
    const Address& getAddress() const { return address; }
    std::uint32_t getTcpPort() const { return tcpPort; }
    void setPurpose(std::uint32_t value) { purpose = value; }
    void setAddress(const Address& value) { address = value; }
    void setTcpPort(std::uint32_t value) { tcpPort = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t purpose;
    Address address{};
    std::uint32_t tcpPort;
};

class SystemDiscoveryKel : public SystemDiscovery {
public:
    using SystemDiscovery::SystemDiscovery;
    int process() override;
};

// Ends the line only after an information part.
std::ostream& operator<<(std::ostream& os, const SystemDiscovery& message);
