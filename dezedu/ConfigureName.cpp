/*
 * Builds, reads, writes and prints the message that carries an action and a name. Reading and
 * writing both go through fields(), and a received message is handed on by
 * ConfigureNameKel::process().
 */
#include "dezedu/ConfigureName.h"

#include "dezedu/Configure.h"
#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"
#include "dezedu/RouteNames.h"

ConfigureName::ConfigureName(const UID& destination, std::uint32_t action,
                             const UnicodeString& name)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), action(action), name(name) {}

// The one place that fixes the field order. Self is const when writing and mutable when reading,
// so a field added here is added to both directions; STREAM_SIZE must grow with it.
template <class Self, class Wire>
void ConfigureName::fields(Self& self, Wire&& wire) {
    wire.byte(self.action).name(self.name);
}

// The action has no value until fields() fills it from the payload.
ConfigureName::ConfigureName(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void ConfigureName::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int ConfigureNameKel::process() {
    return PresenceMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const ConfigureName& message) {
    MessagePrint print(os, " ConfigureName: ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "] Name[" << message.getName()
           << "]";
    }
    print.endLine();
    return os;
}
