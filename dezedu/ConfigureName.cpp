#include "dezedu/ConfigureName.h"

#include "dezedu/Configure.h"
#include "diag/DebugLog.h"
#include "dezedu/MessagePrint.h"
#include "dezedu/RouteNames.h"

ConfigureName::ConfigureName(const UID& destination, std::uint32_t action,
                             const UnicodeString& name)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), action(action), name(name) {}

ConfigureName::ConfigureName(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), action(bytes.at(20)), name(bytes.name(21)) {}

void ConfigureName::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(action);
    name.getBytes(out + 21);
}

int ConfigureNameKel::process() {
    switch (getAction()) {
        case ConfigureSetting::SET:
        case ConfigureSetting::GET:
            return 1;
        case ConfigureSetting::RESPONSE:
            switch (getSource().getType()) {
                case UID::CIP:
                case UID::KEL:
                case UID::DOV:
                    return 1;
                default:
                    DebugLog(Debug::CRITICAL_ERRORS)
                        << " ConfigureNameKel.process() :Unknown Device type ";
                    return 0;
            }
        default:
            return 0;
    }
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
