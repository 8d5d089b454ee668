/*
 * Asks the interface for its addresses through one socket that init opens and the other methods
 * share, so init has to succeed first. The socket is not connected; it just carries the requests.
 * getIpAddress returns a pointer into last_, and a successful retrieveNetmask writes there too, so
 * the bytes must be used or copied before either runs again.
 */
#include "comms/IpAddr.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "comms/InterfaceQuery.h"
#include "diag/DebugLog.h"

IpAddr& IpAddr::instance() {
    static IpAddr addresses;
    return addresses;
}

int IpAddr::init() {
    socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_.valid()) {
        DebugLog(DebugLog::ALWAYS) << "IpAddr::init - Unable to create socket";
        return 0;
    }
    return 1;
}

void IpAddr::getIpAddress(std::uint8_t* out) {
    std::memcpy(out, getIpAddress(), 4);
}

const std::uint8_t* IpAddr::getIpAddress() {
    switch (queryInterfaceAddress(socket_.get(), SIOCGIFADDR, last_)) {
        case InterfaceAnswer::OK:
            return last_;
        case InterfaceAnswer::NOT_INET:
            DebugLog(DebugLog::ALWAYS) << "IpAddr::Not AF_INET family";
            break;
        case InterfaceAnswer::FAILED:
            DebugLog(DebugLog::ALWAYS) << "IpAddr::Local IP Address Unavailable";
            break;
    }
    // The query writes nothing when it fails, so without this the address of an earlier call would
    // be returned.
    std::memset(last_, 0, sizeof last_);
    return last_;
}

int IpAddr::retrieveNetmask(std::uint8_t* out) {
    // Taken into a local first, so that out and last_ change only on success.
    std::uint8_t mask[4];
    switch (queryInterfaceAddress(socket_.get(), SIOCGIFNETMASK, mask)) {
        case InterfaceAnswer::OK:
            std::memcpy(last_, mask, 4);
            std::memcpy(out, mask, 4);
            return 1;
        case InterfaceAnswer::NOT_INET:
            DebugLog(DebugLog::ALWAYS) << "IpAddr::retrieveNetmask - Not AF_INET family";
            return 0;
        case InterfaceAnswer::FAILED:
            break;
    }
    DebugLog(DebugLog::ALWAYS) << "IpAddr::retrieveNetmask - Netmask Address Unavailable";
    return 0;
}

int IpAddr::getMacAddress(std::uint8_t* out) {
    if (queryHardwareAddress(socket_.get(), out)) return 1;
    DebugLog(DebugLog::ALWAYS) << "IpAddr::getMacAddress - Hardware Address Unavailable";
    return 0;
}
