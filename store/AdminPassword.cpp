/*
 * Builds the default admin password from KEL_ADMIN_PASSWORD, anew on each call.
 */
#include "store/PersistDB.h"

UnicodeString defaultAdminPassword() {
    return UnicodeString(std::string(KEL_ADMIN_PASSWORD));
}
