/*
 * Keeps the state and user count of one port, and takes or drops a counted reference on the far
 * end's Device as links are built, copied and destroyed. The byte constructor and getBytes share
 * one field order, so they must change together. addUser and decrementCount move the count, and
 * the last drop returns the link to UNUSED.
 */
#include "dezedu/Link.h"

#include <iomanip>
#include <limits>

#include "dezedu/Device.h"
#include "dezedu/WireBytes.h"
#include "diag/StreamState.h"

namespace {

const char* stateText(int state) {
    // Each known state is padded to eight characters to keep columns aligned; another value, such
    // as 2 read from the wire, gives an empty text.
    switch (state) {
        case Link::UNUSED:
            return " UNUSED ";
        case Link::USED:
            return " USED   ";
        case Link::PRIV:
            return " PRIV   ";
        case Link::ERROR:
            return " ERROR  ";
        case Link::BIOS:
            return " BIOS   ";
        default:
            return "";
    }
}

}  // namespace

Link::Link(int port, int remotePort, Device* device)
    : port(port), remotePort(remotePort), device(device) {
    if (device != nullptr) device->addRef();
}

// The UID of the far end's device is not kept.
Link::Link(const std::uint8_t* bytes) {
    WireReader wire(WireBytes(bytes, WIRE_SIZE));
    wire.byte(port).byte(state).reserved(UID::WIRE_SIZE).byte(remotePort).byte(count);
}

Link::Link(const Link& other)
    : port(other.port),
      state(other.state),
      cipUid(other.cipUid),
      remotePort(other.remotePort),
      count(other.count),
      device(other.device) {
    if (device != nullptr) device->addRef();
}

Link& Link::operator=(const Link& other) {
    // The new reference is taken before the old one is dropped, because on self-assignment
    // releasing first could give up the last reference to the Device.
    if (other.device != nullptr) other.device->addRef();
    if (device != nullptr) device->release();
    port = other.port;
    state = other.state;
    cipUid = other.cipUid;
    remotePort = other.remotePort;
    count = other.count;
    device = other.device;
    return *this;
}

Link::~Link() {
    if (device != nullptr) device->release();
}

UID Link::getDeviceUid() const {
    return device != nullptr ? device->getUid() : UID();
}

// The count stops at its largest value rather than wrap to 0, which would
// free a link that its users still hold.
void Link::addUser() {
    if (count < std::numeric_limits<std::uint8_t>::max()) ++count;
    state = USED;
}

void Link::setPrivate() {
    // The count is set to 1 whatever it was, so a single decrementCount frees the link.
    state = PRIV;
    count = 1;
}

void Link::setBios() {
    state = BIOS;
    count = 1;
}

void Link::decrementCount() {
    // A count of 0 stays 0 rather than wrap to 255, and the link is still reset. Port, remote port
    // and Device survive the reset.
    if (count > 0) --count;
    if (count == 0) {
        cipUid.clear();
        state = UNUSED;
    }
}

void Link::getBytes(std::uint8_t* bytes) const {
    const UID uid = device != nullptr ? device->getUid() : UID();
    WireWriter wire(bytes, WIRE_SIZE);
    wire.byte(port).byte(state).uid(uid).byte(remotePort).byte(count);
}

std::ostream& operator<<(std::ostream& os, const Link& link) {
    {
        StreamState restore(os);
        // The width applies to one value only and is therefore set twice. Port 10, remote port 3,
        // USED with count 2 gives "0x0A<->0x03 USED   C<2>".
        os << std::uppercase << std::hex << std::setfill('0') << "0x" << std::setw(2)
           << link.getPort() << "<->0x" << std::setw(2) << link.getRemotePort()
           << stateText(link.getState()) << "C<" << std::dec
           << static_cast<unsigned>(link.getCount()) << ">";
    }
    if (link.getDevice() != nullptr) os << *link.getDevice();
    return os;
}
