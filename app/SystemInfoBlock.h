#pragma once

#include <cstdint>

#include "platform/DriverRecords.h"

class IpAddr;

// The network interface's identity as it goes into the system information
// block; a part the interface could not give stays zero.
struct NetworkIdentity {
    std::uint8_t mac[6] = {};
    std::uint8_t ip[4] = {};
    std::uint8_t netmask[4] = {};
};

// Asks the interface for its hardware address, IPv4 address and netmask.
NetworkIdentity readNetworkIdentity(IpAddr& interface);

// Builds the 80-byte system information block at `block` from the file's 18
// value bytes, the device-information record, the 8 UID bytes as stored in
// the EEPROM and the interface's identity.
void buildSystemInfoBlock(const std::uint8_t* values, const platform::DiInfo& di,
                          const std::uint8_t* uidBytes, const NetworkIdentity& network,
                          std::uint8_t* block);
