/*
 * Converts a discovery query or answer to and from its 27 bytes, prints it and hands a
 * SystemDiscoveryKel to the current ControlMessageHandling. Both kinds have the same layout, so a
 * query carries an address and a port too.
 */
#include "dezedu/SystemDiscovery.h"

#include <algorithm>

#include "dezedu/ControlMessageHandling.h"
#include "dezedu/MessagePrint.h"

SystemDiscovery::SystemDiscovery(const UID& destination, std::uint32_t purpose,
                                 const std::uint8_t* addressBytes, std::uint32_t tcpPort)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), purpose(purpose), tcpPort(tcpPort) {
    if (addressBytes != nullptr)
        std::copy(addressBytes, addressBytes + address.size(), address.begin());
}

template <class Self, class Wire>
void SystemDiscovery::fields(Self& self, Wire&& wire) {
    // 20 header bytes, 1 for the purpose, 4 of address and 2 for the port make the 27 of
    // STREAM_SIZE. A port above 65535 does not fit its field.
    wire.byte(self.purpose).raw(self.address).word16(self.tcpPort);
}

SystemDiscovery::SystemDiscovery(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SystemDiscovery::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const SystemDiscovery& message) {
    static const ValueName names[] = {{1, "MSA QUERY"}, {2, "KEL RESPONSE"}};
    MessagePrint print(os, " SystemDiscovery        : ", message);
    if (!print.info()) return os;
    const SystemDiscovery::Address& ip = message.getAddress();
    // The casts make the stream print numbers; a std::uint8_t would come out as a character.
    os << " Info: Purpose[" << nameOf(names, message.getPurpose()) << "] Ip["
       << static_cast<unsigned>(ip[0]) << "." << static_cast<unsigned>(ip[1]) << "."
       << static_cast<unsigned>(ip[2]) << "." << static_cast<unsigned>(ip[3]) << "] Port["
       << message.getTcpPort() << "]";
    print.endLine();
    return os;
}

int SystemDiscoveryKel::process() {
    return ControlMessageHandling::current().process(*this);
}
