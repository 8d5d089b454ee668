#pragma once

#include <cstdint>

// Names of the values that the user-database messages carry; "" for a value
// without a name.
const char* priorityName(std::uint32_t priority);
const char* accessRightName(std::uint32_t right);
