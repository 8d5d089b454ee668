#include "dezedu/DevicePing.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"
#include "diag/StreamState.h"

DevicePing::DevicePing(int port) : Packet(PLAIN_HEADER, TYPE, STREAM_SIZE) {
    setPort(static_cast<std::uint32_t>(port));
}

DevicePing::DevicePing(const WireBytes& bytes) : Packet(bytes, STREAM_SIZE) {}

int DevicePingKel::process() { return PresenceMessageHandling::current().process(*this); }

DeviceEcho::DeviceEcho(int port, const UID& uid)
    : Packet(PLAIN_HEADER, TYPE, STREAM_SIZE), remotePort(port), remoteUid(uid) {
    setPort(static_cast<std::uint32_t>(port));
}

DeviceEcho::DeviceEcho(const WireBytes& bytes)
    : Packet(bytes, STREAM_SIZE), remotePort(bytes.at(12)), remoteUid(bytes.uid(4)) {}

void DeviceEcho::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    remoteUid.getBytes(out + 4);
    out[12] = static_cast<std::uint8_t>(remotePort);
}

int DeviceEchoKel::process() { return PresenceMessageHandling::current().process(*this); }

std::ostream& operator<<(std::ostream& os, const DevicePing& message) {
    MessagePrint print(os, " DevicePing : ", message);
    if (print.info()) os << " Info: None";
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const DeviceEcho& message) {
    MessagePrint print(os, " DeviceEcho : ", message);
    if (print.info()) {
        StreamState restore(os);
        os << " Info: From RemotePort[0x" << std::uppercase << std::hex << message.getRemotePort()
           << "] RemoteUid" << message.getRemoteUid();
    }
    print.endLine();
    return os;
}
