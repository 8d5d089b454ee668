/*
 * Carries a route and two access modes for RouteInfo and RouteAdd, which share one byte layout and
 * differ in type and printed label. A single field list both reads and writes the payload. Once
 * received, the Kel classes pass themselves to the current RouteMessageHandling, which decides the
 * result.
 */
#include "dezedu/RoutePath.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteNames.h"

RoutePath::RoutePath(std::uint32_t type, const UID& destination, const UID& source,
                     const Route& route, std::uint32_t keymse, std::uint32_t video)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination, source),
      route(route),
      keymse(keymse),
      video(video) {}

RoutePath::RoutePath(std::uint32_t type, const UID& destination, const Route& route,
                     std::uint32_t keymse, std::uint32_t video)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination),
      route(route),
      keymse(keymse),
      video(video) {}

template <class Self, class Wire>
void RoutePath::fields(Self& self, Wire&& wire) {
    // Eight route bytes and one for each mode follow the 20-byte header, which gives the
    // STREAM_SIZE of 30. Changing the order here changes the format for reading and writing alike.
    wire.route(self.route).byte(self.keymse).byte(self.video);
}

RoutePath::RoutePath(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void RoutePath::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

void RoutePath::printInfo(std::ostream& os) const {
    os << " Info: " << route << " Keymse[" << accessModeName(keymse) << "] Video["
       << accessModeName(video) << "]";
}

int RouteInfoKel::process() {
    // The type of *this selects the overload at compile time, so this line cannot move up into
    // RoutePath, for which the handler has no overload.
    return RouteMessageHandling::current().process(*this);
}

int RouteAddKel::process() {
    return RouteMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const RouteInfo& message) {
    MessagePrint print(os, " RouteInfo    : ", message);
    if (print.info()) message.printInfo(os);
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const RouteAdd& message) {
    MessagePrint print(os, " RouteAdd         : ", message);
    if (print.info()) message.printInfo(os);
    print.endLine();
    return os;
}
