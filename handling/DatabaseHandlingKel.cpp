/*
 * Carries out user-database requests and reports the outcome to the requester. User and rights
 * changes go to the store held by reference, mode changes to the commissioning filter, and the
 * list of servers is read from DynamicDB. Where the store did the work, its result is used twice:
 * it goes into the reply, if one is sent, and back to the caller. The helpers at the top adapt
 * element types between the messages, the store and the sender.
 */
#include "handling/DatabaseHandlingKel.h"

#include <map>
#include <vector>

#include "comms/DezeduFactoryFilter.h"
#include "core/DynamicDB.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "dezedu/DezeduHandlerKel.h"
#include "store/PersistDB.h"

namespace {

int arrival(const Packet& message) {
    return static_cast<int>(message.getPort());
}

DezeduHandlerKel& sender() {
    return DezeduHandlerKel::instance();
}

// Builds the map that setUserRights takes, with each right cast to int. As emplace does not
// overwrite, the first right would win if a server came up twice.
std::map<UID, int> storeRights(const RightsPacket::Rights& rights) {
    std::map<UID, int> out;
    for (const auto& [server, right] : rights) out.emplace(server, static_cast<int>(right));
    return out;
}

// Copies element by element with the implicit conversion, keeping length and order, so that lists
// matched by index stay matched. Between int and std::uint32_t the bits survive: an int of -1
// becomes 4294967295 and is not rejected.
template <class To, class From>
std::vector<To> converted(const std::vector<From>& values) {
    return std::vector<To>(values.begin(), values.end());
}

// True when the commissioning filter took the mode.
bool commissioning(DezeduFactoryFilter::Mode mode) {
    return DezeduFactoryFilter::instance().setOperatingMode(mode) != 0;
}

}  // namespace

// The return value does not tell whether a reply was sent: the commissioning and sync requests
// return 0 even after answering, while clearing users and fetching the user list return the
// store's result.
int DatabaseHandlingKel::process(const DatabaseKel& m) {
    const int port = arrival(m);
    const UID& source = m.getSource();
    switch (m.getPurpose()) {
        case Database::START_COMMISION:
            // The reply is sent only once the filter has taken the mode; if it refuses, the
            // requester hears nothing.
            if (commissioning(DezeduFactoryFilter::COMMISSIONING)) {
                sender().replyStartedCommission(port, source, 1);
            }
            return 0;
        case Database::EXIT_COMMISION:
            if (commissioning(DezeduFactoryFilter::NORMAL)) {
                sender().replyExitedCommission(port, source, 1);
            }
            return 0;
        case Database::CLEAR_USERS: {
            const int result = store_.clearUserList();
            sender().replyUsersCleared(port, source, result);
            return result;
        }
        case Database::CLEAR_SERVERS:
            sender().replyServersCleared(port, source, 1);
            return 1;
        case Database::GET_USER_LIST: {
            std::vector<UnicodeString> names;
            std::vector<int> priorities;
            std::vector<UnicodeString> passwords;
            const int result = store_.getUserList(names, priorities, passwords);
            // A result of 0 from the store sends no list at all, not an empty one.
            if (result != 0) {
                sender().sendUsers(port, source, names, converted<std::uint32_t>(priorities),
                                   passwords);
            }
            return result;
        }
        case Database::GET_SERVER_LIST: {
            std::vector<UnicodeString> names;
            std::vector<UID> uids;
            // One call fills both lists, and they are passed on together unchanged, so a name and
            // its UID share an index.
            DynamicDB::instance().getAllCips(names, uids);
            sender().sendServerList(port, source, names, uids);
            return 0;
        }
        case Database::START_DB_SYNC:
            sender().replyStartedDbSync(port, source, 1);
            return 0;
        case Database::EXIT_DB_SYNC:
            sender().replyExitedDbSync(port, source, 1);
            return 0;
        default:
            return 0;
    }
}

int DatabaseHandlingKel::process(const DatabaseNewUserKel& m) {
    const int result =
        store_.createUser(m.getUserName(), m.getPassword(), static_cast<int>(m.getPriority()));
    sender().replyUserCreated(arrival(m), m.getSource(), result);
    return result;
}

int DatabaseHandlingKel::process(const DatabaseUpdateUserKel& m) {
    const int result = store_.updateUser(m.getOldName(), m.getNewName(), m.getPassword(),
                                         static_cast<int>(m.getPriority()));
    sender().replyUserUpdated(arrival(m), m.getSource(), result);
    return result;
}

int DatabaseHandlingKel::process(const DatabaseDeleteUserKel& m) {
    const int result = store_.removeUser(m.getUserName());
    sender().replyUserDeleted(arrival(m), m.getSource(), result);
    return result;
}

int DatabaseHandlingKel::process(const DatabaseUpdateNameKel& m) {
    sender().replyChangedName(arrival(m), m.getSource(), 1);
    return 1;
}

int DatabaseHandlingKel::process(const DatabaseRightsKel& m) {
    // Reduces the flag to exactly 1 or 0, so a wire value of 5, say, reaches the store as 1.
    const int last = m.isLastPacket() != 0 ? 1 : 0;
    // The store is called for every chunk, with the source telling it whose chunk this is. For
    // rights sent in three chunks, last is 0, 0 and 1: three store calls but one reply, which
    // carries the result of the third. The results of the first two go only to the caller.
    const int result =
        store_.setUserRights(m.getSource(), m.getUserName(), storeRights(m.getRights()), last);
    if (last != 0) sender().replyGotRights(arrival(m), m.getSource(), m.getUserName(), result);
    return result;
}

int DatabaseHandlingKel::process(const DatabaseRightsNetKel& m) {
    // An empty list is sent down a separate path, so setUserRights is never called from here with
    // an empty map. The final 1 marks the message as complete in itself, with no further chunks to
    // wait for.
    const int result = m.getRights().empty() ? store_.removeUserPermissions(m.getUserName())
                                             : store_.setUserRights(m.getSource(), m.getUserName(),
                                                                    storeRights(m.getRights()), 1);
    sender().replyGotRights(arrival(m), m.getSource(), m.getUserName(), result);
    return result;
}

int DatabaseHandlingKel::process(const DatabaseUserListNetKel& m) {
    // Names, priorities and passwords are parallel lists, and converting the priorities does not
    // change their order. One result covers the whole list, so the reply cannot say which user
    // failed.
    const int result =
        store_.createUsers(m.getUserNames(), converted<int>(m.getPriorities()), m.getPasswords());
    sender().replyGotUserList(arrival(m), m.getSource(), result);
    return result;
}

int DatabaseHandlingKel::process(const DatabaseServerListNetKel& m) {
    sender().replyGotServerList(arrival(m), m.getSource(), 1);
    return 1;
}

int DatabaseHandlingKel::process(const DatabaseUserDataKel& m) {
    const int port = arrival(m);
    switch (m.getPurpose()) {
        case DatabaseUserData::CLEAR_RIGHTS: {
            const int result = store_.removeUserPermissions(m.getUserName());
            sender().replyGotRights(port, m.getSource(), m.getUserName(), result);
            return result;
        }
        case DatabaseUserData::GET_RIGHTS: {
            std::vector<UID> servers;
            std::vector<int> rights;
            const int result = store_.getUserRights(m.getUserName(), servers, rights);
            // Sent whatever the store returned, unlike the user list above: the lists start empty,
            // so if the store adds nothing the requester gets an empty answer, not silence.
            sender().sendUserRights(port, m.getSource(), m.getUserName(), servers,
                                    converted<std::uint32_t>(rights));
            return result;
        }
        default:
            return 0;
    }
}
