/*
 * Keeps the accounts in a list that mirrors the live user slots in flash. init() fills it from a
 * scan; after that a change is written to flash first and reaches the list only once the write has
 * succeeded. An update normally saves a new copy before marking the old one deleted, so a power
 * cut can leave two live slots with one name; the surplus ones are remembered in staleSlots_ and
 * marked deleted before the account itself goes. Slots come from takeSlot() and return through
 * freeSlot(), giveBack() or withdraw().
 */
#include "store/UserTable.h"

#include <ios>
#include <string>

#include "diag/DebugLog.h"

namespace {

const char* priorityName(unsigned priority) {
    switch (priority) {
        case UserRecord::USER:
            return "USER";
        case UserRecord::ADMIN:
            return "ADMIN";
        case UserRecord::SUPERUSER:
            return "SUPERUSER";
        default:
            return "";
    }
}

}  // namespace

UserTable::UserTable(FlashDatabase& flash) : AbstractTable(flash, flashdb::USER_AREA) {}

void UserTable::init() {
    const std::string stars(43, '*');
    DebugLog(Debug::STATIC_DATABASE)
        << "\n"
        << stars << "\nStart of Persistent Database initialisation\n"
        << stars << "\n\nUserTable::init  -  start of user table is at 0x" << std::hex
        << getStartAddress() << "\n";
    users_.clear();
    staleSlots_.clear();
    unsigned highest = 0;
    scan("UserTable::fetchUserRecord", [&](SlotState state, const std::uint8_t* bytes,
                                           std::uint32_t a) {
        DebugLog(Debug::STATIC_DATABASE) << "UserTable::fetchUserRecord - read " << area_.slotSize
                                         << " bytes at address 0x" << std::hex << a;
        if (state == SlotState::Blank) {
            DebugLog(Debug::STATIC_DATABASE) << "UserTable::fetchUserRecord  -  not a valid record";
        } else if (state == SlotState::Deleted) {
            DebugLog(Debug::STATIC_DATABASE)
                << "UserTable::fetchUserRecord  -  deleted record slot at: 0x" << std::hex << a
                << "  -  deleted = " << static_cast<char>(bytes[area_.deletedOffset]);
        } else {
            UserRecord::Bytes slot;
            std::copy(bytes, bytes + slot.size(), slot.begin());
            auto record = std::make_unique<UserRecord>(slot, a);
            DebugLog(Debug::STATIC_DATABASE)
                << "User ID : " << record->getUserId() << "\tUsername : " << record->getUserName()
                << "\tPriority : " << priorityName(record->getPriority());
            // Counted before the duplicate test, so the id of a surplus copy raises the maximum
            // too.
            if (record->getUserId() > highest) highest = record->getUserId();
            UnicodeString name = record->getUserName();
            if (findIn(users_, name) != users_.end()) {
                // The first live slot met for a name becomes the account. This return leaves only
                // the callback, and the scan goes on with the next slot.
                staleSlots_.emplace_back(name, a);
                return;
            }
            users_.emplace_front(name, std::move(record));
        }
    });
    // A highest id of 7 gives 8; an area without live users gives 1.
    nextUserId_ = highest + 1;
    DebugLog(Debug::STATIC_DATABASE)
        << "UserTable::init  -  end of user table is at 0x" << std::hex << getEndAddress();
}

UserTable::Outcome UserTable::createAccount(const UnicodeString& userName,
                                            const UnicodeString& password, int priority) {
    // Checked before a slot is taken, so a duplicate has nothing to hand back.
    if (findIn(users_, userName) != users_.end()) {
        DebugLog(Debug::STATIC_DATABASE) << "UserTable::create  -  username already in Database";
        return Outcome::Duplicate;
    }
    std::optional<Slot> slot = takeSlot();
    if (!slot) {
        DebugLog(Debug::CRITICAL_ERRORS) << "UserTable::create  -  no space in user table "
                                         << "and no deleted records to reclaim";
        return Outcome::NoSpace;
    }
    if (!slot->atEnd) {
        DebugLog(Debug::STATIC_DATABASE)
            << "UserTable::create  -  taking a slot off the deleted list: " << slot->address;
    }
    // An id is passed over if it is the marker id, belongs to a loaded user or is reserved by the
    // callback, which may be unset. The search starts at nextUserId_.
    std::optional<unsigned> id = freeId(nextUserId_, [this](unsigned candidate) {
        return candidate == flashdb::MARKER_USER_ID || holdsId(candidate) ||
               (idReserved_ && idReserved_(candidate));
    });
    if (!id) {
        // Nothing has been written to the slot yet, so it is returned as it was.
        giveBack(*slot);
        DebugLog(Debug::CRITICAL_ERRORS) << "UserTable::create  -  no user id left";
        return Outcome::NoId;
    }
    DebugLog(Debug::STATIC_DATABASE)
        << "UserTable::create  -  creating a user record at address: 0x" << std::hex
        << slot->address;
    auto record = std::make_unique<UserRecord>(*id, userName, password, priority, slot->address);
    if (!saveInSlot(*record, *slot)) {
        DebugLog(Debug::CRITICAL_ERRORS) << "UserTable::create  -  creating a user record failed: ";
        return Outcome::WriteFailed;
    }
    users_.emplace_front(userName, std::move(record));
    // Moves only after a successful save: if 9 was chosen, the next search starts at 10, while a
    // failed write leaves the start unchanged.
    nextUserId_ = *id + 1;
    return Outcome::Done;
}

int UserTable::update(const UnicodeString& oldName, const UnicodeString& newName,
                      const UnicodeString& password, int priority) {
    // Equal names are let through, which is how a password or priority is changed without a
    // rename.
    if (oldName != newName && findIn(users_, newName) != users_.end()) {
        DebugLog(Debug::STATIC_DATABASE)
            << "UserTable::update  -  new username already in database";
        return 0;
    }
    auto old = findIn(users_, oldName);
    if (old == users_.end()) {
        DebugLog(Debug::STATIC_DATABASE)
            << "UserTable::update  -  old username not found in database";
        return 0;
    }
    std::optional<Slot> slot = takeSlot();
    // With no slot to spare the record has to be overwritten where it is, without a second copy to
    // fall back on.
    if (!slot) return updateInOwnSlot(old, newName, password, priority);
    if (!slot->atEnd) {
        DebugLog(Debug::STATIC_DATABASE)
            << "UserTable::update  -  taking a slot off the deleted list: " << slot->address;
    }
    DebugLog(Debug::STATIC_DATABASE)
        << "UserTable::update  -  creating a user record at address: 0x" << std::hex
        << slot->address;
    // The user id is kept, so rights stored under it still apply after a rename.
    auto record = std::make_unique<UserRecord>(old->second->getUserId(), newName, password,
                                               priority, slot->address);
    if (!saveInSlot(*record, *slot)) {
        DebugLog(DebugLog::ALWAYS) << "UserTable::update  -  creating a user record failed: ";
        return 0;
    }
    // The new copy is already in flash here, so a cut leaves two copies rather than none. Surplus
    // copies of the old name go before the old record, otherwise the next load could bring one
    // back as the account. If either step fails, the new copy's slot is freed only once its
    // deleted flag is written, since a free slot may be reused.
    if (!removeStale(oldName) || old->second->setDeletedFlag(flash_) == 0) {
        DebugLog(Debug::STATIC_DATABASE) << "UserTable::update  -  failed to remove the old record";
        // The account stays in its old record; the new copy is withdrawn.
        if (record->setDeletedFlag(flash_) == 1) freeSlot(slot->address);
        return 0;
    }
    // Ends the iterator and the old record, and offers the old slot to the next takeSlot().
    drop(old);
    users_.emplace_front(newName, std::move(record));
    return 1;
}

int UserTable::updateInOwnSlot(Users::iterator old, const UnicodeString& newName,
                               const UnicodeString& password, int priority) {
    const UserRecord& previous = *old->second;
    auto record = std::make_unique<UserRecord>(previous.getUserId(), newName, password, priority,
                                               previous.getFlashAddress());
    DebugLog(Debug::STATIC_DATABASE)
        << "UserTable::update  -  creating a user record at address: 0x" << std::hex
        << record->getFlashAddress();
    if (record->saveToFlash(flash_) == 0) {
        DebugLog(DebugLog::ALWAYS) << "UserTable::update  -  creating a user record failed: ";
        // The failed write may have changed part of the slot, so the previous contents are written
        // over it; the list still holds the previous record.
        previous.saveToFlash(flash_);
        return 0;
    }
    // Has to come before the erase, because previous refers to the record that the erase destroys.
    removeStale(previous.getUserName());
    users_.erase(old);
    users_.emplace_front(newName, std::move(record));
    return 1;
}

int UserTable::remove(const UnicodeString& userName) {
    auto entry = findIn(users_, userName);
    if (entry == users_.end()) return 0;
    // Surplus copies go first. If the account were marked deleted while one remained live, the
    // next load would take that copy as the account and the user would return.
    if (!removeStale(userName) || entry->second->setDeletedFlag(flash_) == 0) {
        DebugLog(Debug::STATIC_DATABASE) << "UserTable::remove  -  failed to set deleted flag: ";
        return 0;
    }
    drop(entry);
    return 1;
}

void UserTable::drop(Users::iterator entry) {
    DebugLog(Debug::STATIC_DATABASE)
        << "UserTable::remove  -  putting slot on deleted record list: 0x" << std::hex
        << entry->second->getFlashAddress();
    // Callers must have written the deleted flag already, since this only updates memory. The
    // address is read before the erase destroys the record.
    freeSlot(entry->second->getFlashAddress());
    users_.erase(entry);
}

// The table keeps ownership: the pointer is valid until the user is updated or removed, or the
// table is cleared or loaded again.
UserRecord* UserTable::fetch(const UnicodeString& userName) const {
    auto entry = findIn(users_, userName);
    return entry == users_.end() ? nullptr : entry->second.get();
}

int UserTable::getUserList(std::vector<UnicodeString>& names, std::vector<int>& priorities,
                           std::vector<UnicodeString>& passwords) const {
    // New entries are put at the front, so the latest created or updated user comes first. The
    // three lists grow together, and one index belongs to one user.
    for (const Entry& entry : users_) {
        names.push_back(entry.first);
        priorities.push_back(static_cast<int>(entry.second->getPriority()));
        passwords.push_back(entry.second->getPassword());
    }
    return 1;
}

int UserTable::loginUser(const UnicodeString& userName, const UnicodeString& password) const {
    auto entry = findIn(users_, userName);
    if (entry == users_.end()) {
        DebugLog(Debug::STATIC_DATABASE) << "UserTable::loginUser  -  returning FAIL_ACCESS";
        return FAIL_ACCESS;
    }
    if (entry->second->getPassword() != password) {
        DebugLog(Debug::STATIC_DATABASE) << "UserTable::loginUser  -  returning FAIL_PASSWORD";
        return FAIL_PASSWORD;
    }
    // Reached only with the right password. Priorities 15 and 255 give the same result, while a
    // stored 7 is refused just like an unknown name.
    switch (entry->second->getPriority()) {
        case UserRecord::USER:
            return LOGIN_USER;
        case UserRecord::ADMIN:
        case UserRecord::SUPERUSER:
            return LOGIN_PRIVILEGED;
        default:
            DebugLog(Debug::STATIC_DATABASE) << "UserTable::loginUser  -  returning FAIL_ACCESS";
            return FAIL_ACCESS;
    }
}

int UserTable::createUsers(const std::vector<UnicodeString>& names,
                           const std::vector<int>& priorities,
                           const std::vector<UnicodeString>& passwords) {
    int result = 1;
    // The names set the count, so the other two lists must be at least as long. A failure does not
    // stop the loop: for a, a, b the second a is a duplicate and is skipped, b is still tried, and
    // the result is 1 if both were stored.
    for (std::size_t i = 0; i < names.size(); ++i) {
        Outcome outcome = createAccount(names[i], passwords[i], priorities[i]);
        if (outcome != Outcome::Done && outcome != Outcome::Duplicate) result = 0;
    }
    return result;
}

bool UserTable::removeStale(const UnicodeString& userName) {
    for (auto it = staleSlots_.begin(); it != staleSlots_.end();) {
        if (it->first != userName) {
            ++it;
            continue;
        }
        // On a failed write the entry stays listed, so a later call for the name tries it again;
        // copies already handled are gone from the list.
        if (!writeDeletedFlag(flash_, it->second + area_.deletedOffset)) return false;
        freeSlot(it->second);
        it = staleSlots_.erase(it);
    }
    return true;
}

int UserTable::clear() {
    users_.clear();
    staleSlots_.clear();
    // Memory only: the flash region must already be erased, or the next load would bring the old
    // users back.
    reset();
    nextUserId_ = 1;
    return 1;
}

bool UserTable::holdsId(unsigned userId) const {
    for (const Entry& entry : users_) {
        // Walks the whole list, because entries are looked up by name and not ordered by id.
        if (entry.second->getUserId() == userId) return true;
    }
    return false;
}

bool UserTable::saveInSlot(UserRecord& record, const Slot& slot) {
    if (record.saveToFlash(flash_) == 1) return true;
    // A failed write may have left bytes in the slot, so it goes to withdraw() and not to
    // giveBack(), which serves an untouched slot.
    withdraw(slot);
    return false;
}
