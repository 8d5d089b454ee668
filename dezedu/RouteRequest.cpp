#include "dezedu/RouteRequest.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteNames.h"

RouteRequest::RouteRequest(const UID& destination, const UID& source, std::uint32_t keymse,
                           std::uint32_t video)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination, source),
      keymse(keymse),
      video(video) {}

RouteRequest::RouteRequest(const UID& destination, std::uint32_t keymse, std::uint32_t video)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), keymse(keymse), video(video) {}

RouteRequest::RouteRequest(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), keymse(bytes.at(20)), video(bytes.at(21)) {}

void RouteRequest::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(keymse);
    out[21] = static_cast<std::uint8_t>(video);
}

int RouteRequestKel::process() { return 1; }

std::ostream& operator<<(std::ostream& os, const RouteRequest& message) {
    MessagePrint print(os, " RouteRequest ", message);
    if (print.info()) {
        os << " Info: Keymse[" << accessModeName(message.getKeymse()) << "] Video["
           << accessModeName(message.getVideo()) << "]";
    }
    print.endLine();
    return os;
}
