/*
 * Builds, reads and prints the ping and its echo, and hands received ones to
 * PresenceMessageHandling. The ping is a bare 4-byte header, while the echo adds the sender's UID
 * and port through fields().
 */
#include "dezedu/DevicePing.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"
#include "diag/StreamState.h"

DevicePing::DevicePing(int port) : Packet(PLAIN_HEADER, TYPE, STREAM_SIZE) {
    setPort(static_cast<std::uint32_t>(port));
}

DevicePing::DevicePing(const WireBytes& bytes) : Packet(bytes, STREAM_SIZE) {}

int DevicePingKel::process() {
    return PresenceMessageHandling::current().process(*this);
}

DeviceEcho::DeviceEcho(int port, const UID& uid)
    : Packet(PLAIN_HEADER, TYPE, STREAM_SIZE), remotePort(port), remoteUid(uid) {
    // The port is kept twice: in the payload for the other end, and in the packet base.
    setPort(static_cast<std::uint32_t>(port));
}

template <class Self, class Wire>
void DeviceEcho::fields(Self& self, Wire&& wire) {
    // 8 bytes of UID, then one of port; with the header that makes 13.
    wire.uid(self.remoteUid).byte(self.remotePort);
}

DeviceEcho::DeviceEcho(const WireBytes& bytes) : Packet(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void DeviceEcho::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int DeviceEchoKel::process() {
    return PresenceMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const DevicePing& message) {
    MessagePrint print(os, " DevicePing : ", message);
    if (print.info()) os << " Info: None";
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const DeviceEcho& message) {
    MessagePrint print(os, " DeviceEcho : ", message);
    if (print.info()) {
        // hex and uppercase stay set on a stream, so they are undone at the end of this block.
        StreamState restore(os);
        os << " Info: From RemotePort[0x" << std::uppercase << std::hex << message.getRemotePort()
           << "] RemoteUid" << message.getRemoteUid();
    }
    print.endLine();
    return os;
}
