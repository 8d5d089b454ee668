#pragma once

#include <cstdint>

#include "dezedu/InterfaceAddress.h"
#include "platform/UniqueFd.h"

// Address, netmask and hardware address of the unit's interface "eth0".
// Every value is asked of the interface anew on each call. Start-up installs
// it, once initialised, as the messages' source of the unit's address.
class IpAddr : public InterfaceAddress {
public:
    static IpAddr& instance();

    IpAddr(const IpAddr&) = delete;
    IpAddr& operator=(const IpAddr&) = delete;

    // Opens a new socket for the interface requests (in the network of the
    // caller), in place of the one before; 1, or 0 when it cannot.
    int init();
    // The interface's IPv4 address, 4 bytes in network order, valid until the
    // next call; 0.0.0.0 when unavailable.
    const std::uint8_t* getIpAddress();
    void getIpAddress(std::uint8_t* out) override;
    // 1 with the 6 bytes copied; 0, nothing copied, when unavailable.
    int getMacAddress(std::uint8_t* out);
    // 1 with the 4 bytes copied; 0, nothing copied, when unavailable.
    int retrieveNetmask(std::uint8_t* out);

private:
    IpAddr() = default;

    platform::UniqueFd socket_;
    std::uint8_t last_[4] = {};
};
