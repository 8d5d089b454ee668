/*
 * Supplies the default verdicts for received user-database messages. Only DatabaseKel is judged by
 * its content; each other type gets a fixed 0 or 1.
 */
#include "dezedu/DatabaseMessageHandling.h"

#include "dezedu/Database.h"

// CLEAR_SERVERS and GET_USER_LIST give 1, but their counterparts CLEAR_USERS and GET_SERVER_LIST
// give 0.
int DatabaseMessageHandling::process(const DatabaseKel& message) {
    switch (message.getPurpose()) {
        case Database::CLEAR_SERVERS:
        case Database::GET_USER_LIST:
            return 1;
        default:
            return 0;
    }
}

int DatabaseMessageHandling::process(const DatabaseNewUserKel&) {
    return 0;
}
int DatabaseMessageHandling::process(const DatabaseUpdateUserKel&) {
    return 0;
}
int DatabaseMessageHandling::process(const DatabaseDeleteUserKel&) {
    return 0;
}
// Gives 1, as the two net list messages below do, unlike the messages that create, update or
// delete a user.
int DatabaseMessageHandling::process(const DatabaseUpdateNameKel&) {
    return 1;
}
int DatabaseMessageHandling::process(const DatabaseRightsKel&) {
    return 0;
}
int DatabaseMessageHandling::process(const DatabaseRightsNetKel&) {
    return 0;
}
int DatabaseMessageHandling::process(const DatabaseUserListNetKel&) {
    return 1;
}
int DatabaseMessageHandling::process(const DatabaseServerListNetKel&) {
    return 1;
}
int DatabaseMessageHandling::process(const DatabaseUserDataKel&) {
    return 0;
}
