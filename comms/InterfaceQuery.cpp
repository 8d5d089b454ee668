/*
 * Fills a request with the interface name, sends it over the caller's socket and copies the
 * address bytes out of the reply. out is written only on success, and a negative socket fails
 * without a system call.
 */
#include "comms/InterfaceQuery.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

namespace {

ifreq request() {
    ifreq r{};
    // r starts zeroed and its last name byte is not written, so the name stays terminated.
    std::strncpy(r.ifr_name, UNIT_INTERFACE, IFNAMSIZ - 1);
    return r;
}

}  // namespace

InterfaceAnswer queryInterfaceAddress(int socket, unsigned long requestCode, std::uint8_t* out) {
    ifreq r = request();
    if (socket < 0 || ::ioctl(socket, requestCode, &r) < 0) return InterfaceAnswer::FAILED;
    // Each request answers in the member of the union it names; all share one place.
    const sockaddr& address = r.ifr_addr;
    if (address.sa_family != AF_INET) return InterfaceAnswer::NOT_INET;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    // s_addr is in network order already, so the bytes are copied unswapped.
    std::memcpy(out, &in->sin_addr.s_addr, 4);
    return InterfaceAnswer::OK;
}

bool queryHardwareAddress(int socket, std::uint8_t* out) {
    ifreq r = request();
    if (socket < 0 || ::ioctl(socket, SIOCGIFHWADDR, &r) < 0) return false;
    std::memcpy(out, r.ifr_hwaddr.sa_data, 6);
    return true;
}
