/*
 * Builds test records by filling the remaining constructor arguments with fixed values; the flash
 * address is 0, so callers place the bytes themselves using the slot functions.
 */
#include "store/test/RecordBuilders.h"

#include <string>

#include "store/DatabaseLayout.h"

namespace storetest {

UnicodeString text(const char* s) {
    return UnicodeString(std::string(s));
}

UserRecord user(unsigned id, const char* name, unsigned priority, const char* password) {
    return UserRecord(id, text(name), text(password), priority, 0);
}

PermissionsRecord right(unsigned id, unsigned userId, unsigned serverNumber, unsigned rights) {
    return PermissionsRecord(id, userId, server(serverNumber), rights, 0, 0);
}

// The number is split over two UID bytes, high byte first: 900 gives 3 and 132.
UID server(unsigned n) {
    return UID(0, 0, n >> 8, static_cast<std::uint8_t>(n), 0, 0, UID::CIP, 1);
}

std::uint32_t userSlot(unsigned k) {
    return flashdb::USER_AREA.start + k * flashdb::USER_AREA.slotSize;
}

std::uint32_t permissionsSlot(unsigned k) {
    return flashdb::PERMISSIONS_AREA.start + k * flashdb::PERMISSIONS_AREA.slotSize;
}

}  // namespace storetest
