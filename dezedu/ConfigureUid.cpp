/*
 * Builds, reads, writes and prints the message that carries an action and a UID;
 * ConfigureUidKel::process() passes a received one to the presence handler.
 */
#include "dezedu/ConfigureUid.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"
#include "dezedu/RouteNames.h"

ConfigureUid::ConfigureUid(const UID& destination, std::uint32_t action, const UID& uid)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), action(action), uid(uid) {}

// Serves the reader and the writer alike, which keeps the two orders the same: action first, then
// UID.
template <class Self, class Wire>
void ConfigureUid::fields(Self& self, Wire&& wire) {
    wire.byte(self.action).uid(self.uid);
}

ConfigureUid::ConfigureUid(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

// The header goes out first, and the writer it returns continues with the payload. The buffer
// needs room for STREAM_SIZE bytes.
void ConfigureUid::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const ConfigureUid& message) {
    MessagePrint print(os, " ConfigureUid       : ", message);
    if (print.info())
        os << " Info: Action[" << actionName(message.getAction()) << "] Uid" << message.getUid();
    return os;
}

int ConfigureUidKel::process() {
    return PresenceMessageHandling::current().process(*this);
}
