/*
 * Keeps the user table and the rights table in step and guards their flash region. Create, update,
 * remove and rights changes pass through ready(), which loads again after an incomplete load and
 * otherwise refuses them; logins and lists call it too but go on whatever it answers. init() has
 * to run first, since it deals with the wipe marker before anything is loaded. The tables depend
 * on each other: rights are found through the user table, and a new user id is checked against the
 * rights.
 */
#include "store/PersistDB.h"

#include <cstdio>
#include <cstring>

#include "diag/DebugLog.h"
#include "store/DatabaseLayout.h"

const char* const PersistDB::ADMIN_NAME = "admin";

namespace {

// Writes 0xFF over the whole region, from its top down: the first sector, with
// the users and the wipe marker, goes last, so a cut leaves the marker to ask
// for the wipe again, and a blank slot never comes before a live record. A
// failure prints the system error after "PersistDB::PersistDB() - <seekStep>"
// or "- write".
bool eraseRegion(FlashSession& session, const char* seekStep) {
    const std::vector<std::uint8_t> blank(flashdb::ERASE_BLOCK, 0xFF);
    // The index is lowered inside the test, so three blocks are visited as 2, 1, 0 and the
    // unsigned value does not wrap within the body.
    for (std::size_t i = flashdb::ERASE_BLOCKS; i-- > 0;) {
        const std::uint32_t address = flashdb::REGION_START + i * flashdb::ERASE_BLOCK;
        FlashSession::Step step = session.write(address, blank.data(), blank.size());
        if (step == FlashSession::Step::Seek) {
            std::perror((std::string("PersistDB::PersistDB() - ") + seekStep).c_str());
            return false;
        }
        if (step == FlashSession::Step::Transfer) {
            std::perror("PersistDB::PersistDB() - write");
            return false;
        }
    }
    return true;
}

}  // namespace

PersistDB& PersistDB::instance() {
    // Built on the first call. The node comes first because db keeps a reference to it; statics
    // are destroyed in reverse order, so the node also outlives db.
    static FlashNode node;
    static PersistDB db(node);
    return db;
}

PersistDB::PersistDB(FlashDatabase& flash)
    : flash_(flash), users_(flash), permissions_(flash, users_) {
    // Keeps an id out of use while rights records still carry it, or a new user would inherit a
    // removed user's rights. The lambda holds this, which stays valid because the class cannot be
    // copied.
    users_.setIdReserved([this](unsigned userId) { return permissions_.refersTo(userId); });
}

int PersistDB::init() {
    checkMagicValue();
    load();
    if (isLoaded()) {
        createAdmin();
    } else {
        // Creating the account now could take a slot whose contents were not read, so reload()
        // does it later.
        adminDeferred_ = true;
        DebugLog(DebugLog::ALWAYS)
            << "PersistDB::init  -  database not loaded in full: changes refused until it loads";
    }
    return 1;
}

void PersistDB::load() {
    users_.init();
    permissions_.init();
}

bool PersistDB::reload() {
    load();
    if (!isLoaded()) return false;
    if (adminDeferred_) {
        adminDeferred_ = false;
        DebugLog(DebugLog::ALWAYS)
            << "PersistDB::load  -  database loaded in full: changes allowed";
        createAdmin();
    }
    return true;
}

void PersistDB::createAdmin() {
    // Goes to the table directly, without the ready() check of createUser(): both callers have
    // just seen a full load. A stored admin keeps its password, since a name already present is
    // refused.
    users_.create(UnicodeString(std::string(ADMIN_NAME)), defaultAdminPassword(), ADMIN_PRIORITY);
}

int PersistDB::checkMagicValue() {
    auto session = flash_.open();
    if (!session) {
        std::perror("PersistDB::PersistDB() - open");
        return 0;
    }
    std::uint8_t marker[sizeof flashdb::WIPE_MARKER];
    FlashSession::Step step = session->read(flashdb::REGION_START, marker, sizeof marker);
    if (step != FlashSession::Step::Done) {
        std::perror(step == FlashSession::Step::Seek ? "PersistDB::PersistDB() - lseek1"
                                                     : "PersistDB::PersistDB() - read");
        return 0;
    }
    // No marker is the ordinary start and counts as success, with nothing written.
    if (std::memcmp(marker, flashdb::WIPE_MARKER, sizeof marker) != 0) return 1;
    DebugLog(DebugLog::ALWAYS)
        << "\nPersistDB::PersistDB  -  magic value spotted -- erasing database\n";
    return eraseRegion(*session, "lseek2") ? 1 : 0;
}

int PersistDB::createUser(const UnicodeString& userName, const UnicodeString& password,
                          int priority) {
    if (!ready()) return 0;
    return users_.create(userName, password, priority);
}

int PersistDB::updateUser(const UnicodeString& oldName, const UnicodeString& newName,
                          const UnicodeString& password, int priority) {
    if (!ready()) return 0;
    return users_.update(oldName, newName, password, priority);
}

int PersistDB::removeUser(const UnicodeString& userName) {
    if (!ready()) return 0;
    // The rights go first because they are looked up by user name, which must still exist. The
    // user is removed even if this fails; rights left behind then keep the id reserved.
    const int rights = permissions_.removeUserPermissions(userName);
    const int user = users_.remove(userName);
    return rights != 0 && user != 0 ? 1 : 0;
}

int PersistDB::getUserList(std::vector<UnicodeString>& names, std::vector<int>& priorities,
                           std::vector<UnicodeString>& passwords) {
    // The result is dropped on purpose: a list from a partial load is still given.
    ready();
    return users_.getUserList(names, priorities, passwords);
}

int PersistDB::createUsers(const std::vector<UnicodeString>& names,
                           const std::vector<int>& priorities,
                           const std::vector<UnicodeString>& passwords) {
    if (!ready()) return 0;
    return users_.createUsers(names, priorities, passwords);
}

int PersistDB::getUserRights(const UnicodeString& userName, std::vector<UID>& servers,
                             std::vector<int>& rights) {
    ready();
    return permissions_.getUserRights(userName, servers, rights);
}

int PersistDB::setUserRights(const UID& sender, const UnicodeString& userName,
                             const std::map<UID, int>& rights, int isLast) {
    if (!ready()) return 0;
    return permissions_.setUserRights(sender, userName, rights, isLast);
}

int PersistDB::removeUserPermissions(const UnicodeString& userName) {
    if (!ready()) return 0;
    return permissions_.removeUserPermissions(userName);
}

int PersistDB::clearUserList() {
    DebugLog(DebugLog::ALWAYS) << "\nPersistDB::clearUserList() - erase all db\n";
    // There is no ready() check here, because an erase does not need to know which slots are in
    // use.
    bool erased = false;
    if (auto session = flash_.open()) {
        erased = eraseRegion(*session, "lseek1");
    } else {
        std::perror("PersistDB::PersistDB() - open");
    }
    if (!erased) {
        // Some blocks may already be blank, so the tables in memory no longer match the flash and
        // are read again.
        reload();
        return 0;
    }
    permissions_.clear();
    users_.clear();
    // A pending admin is dropped too, so the store stays empty until a user is created or init()
    // runs again.
    adminDeferred_ = false;
    return 1;
}

int PersistDB::loginUser(const UnicodeString& userName, const UnicodeString& password) {
    ready();
    return users_.loginUser(userName, password);
}
