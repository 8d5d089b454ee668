#pragma once

#include <cstdint>

// Names of the values that the route, pod and CIP messages carry; "" for a
// value without a name.
const char* accessModeName(std::uint32_t mode);
const char* refuseReasonName(std::uint32_t reason);
const char* podPurposeName(std::uint32_t purpose);
const char* cipPortName(std::uint32_t port);
const char* actionName(std::uint32_t action);
