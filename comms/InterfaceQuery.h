#pragma once

#include <cstdint>

// One IPv4 address of the unit's interface "eth0" (its address, netmask or
// broadcast address, by request), asked on a socket of the caller's.
enum class InterfaceAnswer { OK, FAILED, NOT_INET };

// out gets the 4 address bytes in network order when the answer is OK.
InterfaceAnswer queryInterfaceAddress(int socket, unsigned long request, std::uint8_t* out);
// out gets the 6 hardware address bytes in wire order.
bool queryHardwareAddress(int socket, std::uint8_t* out);

constexpr const char* UNIT_INTERFACE = "eth0";
