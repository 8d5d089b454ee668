#pragma once

#include <map>
#include <memory>
#include <vector>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"
#include "store/FlashDatabase.h"
#include "store/PermissionsTable.h"
#include "store/UserTable.h"

// The one door to the users and their rights stored in flash. Every operation
// returns when the flash is written: 1 for success, 0 for failure unless said.
//
// Only a store whose tables were loaded in full knows which slots are free: until
// a load finishes (or a clear empties the region) every change is refused with
// 0 and writes nothing, while logins and lists answer from what was loaded.
// Each change, login and list first loads again when the last load did not finish.
class PersistDB {
public:
    // The store over the board's flash node.
    static PersistDB& instance();
    explicit PersistDB(FlashDatabase& flash);
    PersistDB(const PersistDB&) = delete;
    PersistDB& operator=(const PersistDB&) = delete;

    // Opens the database at start-up: erases the region when the wipe marker
    // asks for it, loads both tables and creates "admin" when it is missing. 1.
    // When the load does not finish, "admin" waits for the first that does.
    int init();
    // Loads both tables from flash; writes nothing.
    void load();
    // Whether both tables were loaded in full (or emptied by a clear).
    bool isLoaded() const { return users_.isLoaded() && permissions_.isLoaded(); }

    int createUser(const UnicodeString& userName, const UnicodeString& password, int priority);
    int updateUser(const UnicodeString& oldName, const UnicodeString& newName,
                   const UnicodeString& password, int priority);
    // Removes the user's rights, then the user: 1 when both succeeded.
    int removeUser(const UnicodeString& userName);
    // Appends every user to the three lists; 1.
    int getUserList(std::vector<UnicodeString>& names, std::vector<int>& priorities,
                    std::vector<UnicodeString>& passwords);
    // Creates the users of the equal-length lists; 0 when one could not be
    // stored (a name already stored is skipped).
    int createUsers(const std::vector<UnicodeString>& names, const std::vector<int>& priorities,
                    const std::vector<UnicodeString>& passwords);
    int getUserRights(const UnicodeString& userName, std::vector<UID>& servers,
                      std::vector<int>& rights);
    int setUserRights(const UID& sender, const UnicodeString& userName,
                      const std::map<UID, int>& rights, int isLast);
    int removeUserPermissions(const UnicodeString& userName);
    // Erases the region and empties both tables, which then count as loaded;
    // on failure both tables are loaded again from what the flash holds, and
    // the result is 0.
    int clearUserList();
    // 0 for a user of priority USER, 1 for ADMIN and SUPERUSER, 2 for a wrong
    // password, 4 for no such user or any other stored priority.
    int loginUser(const UnicodeString& userName, const UnicodeString& password);

    const UserTable& users() const { return users_; }
    const PermissionsTable& permissions() const { return permissions_; }

    static const char* const ADMIN_NAME;
    static constexpr int ADMIN_PRIORITY = UserRecord::ADMIN;

private:
    // Erases the region when the wipe marker is there; 1, or 0 on a failure.
    int checkMagicValue();
    void createAdmin();
    // Loads both tables; true when both loaded in full. The first load to
    // finish after start-up's did not creates "admin" when it is missing.
    bool reload();
    // True when the tables are loaded, loading them again first if need be.
    bool ready() { return isLoaded() || reload(); }

    FlashDatabase& flash_;
    UserTable users_;
    PermissionsTable permissions_;
    bool adminDeferred_ = false;
};

// The built-in account's password set by the build, six characters.
UnicodeString defaultAdminPassword();
