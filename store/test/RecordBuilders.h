/*
 * Declares shorthand builders and slot address functions; slots count from 0, and the `server`
 * argument of right() is a number that server() turns into a UID, not a UID itself.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "store/PermissionsRecord.h"
#include "store/UserRecord.h"

// Records and addresses for the store's tests and benchmark.
namespace storetest {

using Bytes = std::vector<std::uint8_t>;

UnicodeString text(const char* s);
UserRecord user(unsigned id, const char* name, unsigned priority = UserRecord::USER,
                const char* password = "pw");
PermissionsRecord right(unsigned id, unsigned userId, unsigned server, unsigned rights);
UID server(unsigned n);
std::uint32_t userSlot(unsigned k);
std::uint32_t permissionsSlot(unsigned k);

}  // namespace storetest
