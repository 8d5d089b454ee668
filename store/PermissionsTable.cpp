/*
 * Keeps the permissions area's live records in memory, indexed by permissions id, and changes
 * flash and memory together. init fills the index from a scan; create and remove write flash first
 * and touch the index only when that worked. Rights for a user arrive in parts, are collected per
 * sender and user, and are applied as differences to the stored records once the last part is in.
 * A count of records per user lets lookups by user stop early.
 */
#include "store/PermissionsTable.h"

#include <ios>
#include <string>

#include "diag/DebugLog.h"

namespace {

// One entry for each 16-bit value, so an id read from flash can index the records without a range
// check, even 0 or 0xFFFF.
constexpr std::size_t IDS_ON_FLASH = 0x10000;

}  // namespace

PermissionsTable::PermissionsTable(FlashDatabase& flash, const UserTable& users)
    : AbstractTable(flash, flashdb::PERMISSIONS_AREA), users_(users), records_(IDS_ON_FLASH) {}

void PermissionsTable::init() {
    DebugLog(Debug::STATIC_DATABASE)
        << "PermissionsTable::init  -  start of permissions table is at 0x" << std::hex
        << getStartAddress();
    // Must come before the scan: insert refuses an id that is already held, so on a reload the old
    // records would win over those read from flash.
    dropRecords();
    unsigned highest = 0;
    scan("PermissionsTable::fetchPermissionsRecord",
         [&](SlotState state, const std::uint8_t* bytes, std::uint32_t a) {
             if (state == SlotState::Blank) {
                 DebugLog(Debug::STATIC_DATABASE)
                     << "PermissionsTable::fetchPermissionsRecord  -  not a valid record";
             } else if (state == SlotState::Deleted) {
                 DebugLog(Debug::STATIC_DATABASE)
                     << "PermissionsTable::fetchPermissionsRecord  -  deleted "
                     << "record slot at: 0x" << std::hex << a;
             } else {
                 PermissionsRecord::Bytes slot;
                 std::copy(bytes, bytes + slot.size(), slot.begin());
                 auto record = std::make_unique<PermissionsRecord>(slot, a);
                 DebugLog(Debug::STATIC_DATABASE)
                     << "Permissions ID: " << record->getPermissionsId()
                     << "\tUser ID: " << record->getUserId() << "\tServer "
                     << record->getServerUid() << "\tRights: " << rightsName(record->getRights());
                 if (record->getPermissionsId() > highest) highest = record->getPermissionsId();
                 insert(std::move(record));
             }
         });
    // Highest id 7 gives 8, and an empty area gives 1. A value past the last id is fine, as freeId
    // then starts again at the first.
    nextPermissionsId_ = highest + 1;
    const std::string stars(41, '*');
    DebugLog(Debug::STATIC_DATABASE)
        << "PermissionsTable::init  -  end of permissions table is at 0x" << std::hex
        << getEndAddress() << "\n\n"
        << stars << "\nEnd of Persistent Database initialisation\n"
        << stars;
}

// Takes a slot, then an id, then saves, and adds the record to the index last. Each failure on the
// way returns the slot, so a failed call leaves neither a record in memory nor a used id.
int PermissionsTable::create(unsigned userId, const UID& server, unsigned rights,
                             unsigned reserved) {
    std::optional<Slot> slot = takeSlot();
    if (!slot) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << "PermissionsTable::create  -  no space in permissions table "
            << "and no deleted records to reclaim";
        return 0;
    }
    if (!slot->atEnd) {
        DebugLog(Debug::STATIC_DATABASE)
            << "PermissionsTable::create  -  taking a slot off the deleted list: " << std::hex
            << slot->address;
    }
    std::optional<unsigned> id = freeId(
        nextPermissionsId_, [this](unsigned candidate) { return records_[candidate] != nullptr; });
    if (!id) {
        // Nothing has been written to the slot yet, so it goes back without a deleted flag.
        giveBack(*slot);
        DebugLog(Debug::CRITICAL_ERRORS) << "PermissionsTable::create  -  no permissions id left";
        return 0;
    }
    DebugLog(Debug::STATIC_DATABASE)
        << "PermissionsTable::create  -  userID : " << userId
        << " creating a permissions record at address: 0x" << std::hex << slot->address;
    auto record =
        std::make_unique<PermissionsRecord>(*id, userId, server, rights, reserved, slot->address);
    if (record->saveToFlash(flash_) == 0) {
        // The failed save may have left part of a record in the slot, so this path marks it
        // deleted as well.
        withdraw(*slot);
        return 0;
    }
    insert(std::move(record));
    nextPermissionsId_ = *id + 1;
    return 1;
}

// The deleted flag is written first. If that fails, the record stays in the index and its slot off
// the free list, so the slot cannot be handed out while flash may still hold a live record.
int PermissionsTable::remove(unsigned permissionsId) {
    if (fetch(permissionsId) == nullptr) return 0;
    PermissionsRecord& record = *records_[permissionsId];
    if (record.setDeletedFlag(flash_) == 0) return 0;
    DebugLog(Debug::STATIC_DATABASE)
        << "PermissionsTable::remove  -  putting slot on deleted record list: 0x" << std::hex
        << record.getFlashAddress();
    // The record is a reference into the index, so its address and user id must be read before the
    // entry is reset below.
    freeSlot(record.getFlashAddress());
    auto refs = userRefs_.find(record.getUserId());
    // A user's entry goes with the last record, so each user in the map has a count of at least
    // one.
    if (--refs->second == 0) userRefs_.erase(refs);
    records_[permissionsId].reset();
    --size_;
    return 1;
}

const PermissionsRecord* PermissionsTable::fetch(unsigned permissionsId) const {
    return permissionsId < records_.size() ? records_[permissionsId].get() : nullptr;
}

// Appends to both vectors without clearing them. Entries are added in pairs, in ascending
// permissions id, so the same position in each belongs to one server. An existing user without
// records still gives 1.
int PermissionsTable::getUserRights(const UnicodeString& userName, std::vector<UID>& servers,
                                    std::vector<int>& rights) const {
    const UserRecord* user = users_.fetch(userName);
    if (!user) {
        DebugLog(Debug::STATIC_DATABASE) << "PermissionsTable::getUserRights  -"
                                         << " user does not exist: " << userName;
        return 0;
    }
    DebugLog(Debug::STATIC_DATABASE) << "PermissionsTable::getUserRights  - User :" << userName
                                     << " Total num of records = " << size_;
    DebugLog(Debug::STATIC_DATABASE) << "       Uid                  Rights ";
    for (const PermissionsRecord* record : recordsOf(user->getUserId())) {
        servers.push_back(record->getServerUid());
        rights.push_back(static_cast<int>(record->getRights()));
        DebugLog(Debug::STATIC_DATABASE)
            << record->getServerUid() << " " << rightsName(record->getRights());
    }
    return 1;
}

// Returns 1 for a part that was only stored; the flash is touched only on the last part, whose
// result tells whether all changes were made.
int PermissionsTable::setUserRights(const UID& sender, const UnicodeString& userName,
                                    const std::map<UID, int>& rights, int isLast) {
    const UserRecord* user = users_.fetch(userName);
    if (!user) {
        DebugLog(Debug::STATIC_DATABASE)
            << "PermissionsTable::setUserRights  -  user " << userName << " does not exist";
        return 0;
    }
    const platform::Clock::Duration now = platform::clock().now();
    // Done before the lookup, so that a part arriving too late starts a new collection instead of
    // extending an expired one.
    dropExpiredCollections(now);
    const CollectionKey key{sender, user->getUserId()};
    Collection& collection = collections_[key];
    // Keeps the value already collected when a later part names the same server again.
    collection.rights.insert(rights.begin(), rights.end());
    // Each part restarts the timeout for the whole collection.
    collection.deadline = now + COLLECTION_TIMEOUT;
    if (!isLast) return 1;
    // Moved out before the erase, which destroys the collection that the reference points to.
    std::map<UID, int> pending = std::move(collection.rights);
    collections_.erase(key);
    return apply(user->getUserId(), pending) ? 1 : 0;
}

// Servers not named in the pending map keep their rights. With A=2 and B=3 stored and A=2, B=0,
// C=1 pending, A is left alone, B's record is deleted and C gets a new one. A failure is
// remembered, but the remaining servers are still handled.
bool PermissionsTable::apply(unsigned userId, const std::map<UID, int>& pending) {
    std::map<UID, unsigned> current;  // server, permissions id
    for (const PermissionsRecord* record : recordsOf(userId)) {
        current[record->getServerUid()] = record->getPermissionsId();
    }
    DebugLog(Debug::STATIC_DATABASE) << "PermissionsTable::setUserRights  -  there are "
                                     << current.size() << " rights already stored";
    DebugLog(Debug::STATIC_DATABASE)
        << "PermissionsTable::setUserRights  - map sizes: new rights = " << pending.size()
        << "\tcurrent rights = " << current.size();
    bool ok = true;
    for (const auto& [server, newRights] : pending) {
        auto held = current.find(server);
        if (held != current.end() &&
            static_cast<int>(records_[held->second]->getRights()) == newRights) {
            DebugLog(Debug::STATIC_DATABASE)
                << "PermissionsTable::setUserRights  -  no change to access rights";
            continue;
        }
        if (held != current.end()) {
            DebugLog(Debug::STATIC_DATABASE)
                << "PermissionsTable::setUserRights  -  "
                << (newRights == 0 ? "deleting" : "replacing") << " existing record";
            // The old record goes before the new one is made, so a server does not get two live
            // records, and in a full area the freed slot can serve the replacement. If the removal
            // fails, no new record is written.
            if (remove(held->second) == 0) {
                ok = false;
                continue;
            }
        }
        // Reached for NONE whether or not a record was just deleted: having no record is how that
        // right is stored.
        if (newRights == PermissionsRecord::NONE) {
            if (held == current.end()) {
                DebugLog(Debug::STATIC_DATABASE)
                    << "PermissionTable::setUserRights  -  access right is NONE,"
                    << " not creating a flash record";
            }
            continue;
        }
        DebugLog(Debug::STATIC_DATABASE)
            << "PermissionsTable::setUserRights  -  creating new record:  user: " << userId
            << server << newRights;
        if (create(userId, server, static_cast<unsigned>(newRights), 0) == 0) ok = false;
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        DebugLog(Debug::STATIC_DATABASE)
            << "PermissionsTable::setUserRights  -  deleting temp rights ";
    }
    return ok;
}

int PermissionsTable::removeUserPermissions(const UnicodeString& userName) {
    const UserRecord* user = users_.fetch(userName);
    if (!user) return 0;
    int result = 1;
    // recordsOf returns its own list, so removing from the index does not disturb the loop. Each
    // pointer is used for the last time when its id is passed to remove.
    for (const PermissionsRecord* record : recordsOf(user->getUserId())) {
        if (remove(record->getPermissionsId()) == 0) result = 0;
    }
    return result;
}

// Resets memory only and writes nothing to flash, so it fits an area that has been erased. Rights
// still being collected are kept.
int PermissionsTable::clear() {
    dropRecords();
    reset();
    nextPermissionsId_ = 1;
    return 1;
}

// A collection whose deadline equals the current time already counts as expired. The erase returns
// the next iterator, which keeps the walk valid.
void PermissionsTable::dropExpiredCollections(platform::Clock::Duration now) {
    for (auto it = collections_.begin(); it != collections_.end();) {
        it = it->second.deadline <= now ? collections_.erase(it) : std::next(it);
    }
}

// The first record with an id wins: if flash holds the same id twice, the one in the lower slot
// stays and the later one is dropped without being counted.
void PermissionsTable::insert(std::unique_ptr<PermissionsRecord> record) {
    const unsigned userId = record->getUserId();
    const unsigned id = record->getPermissionsId();
    if (records_[id]) return;
    records_[id] = std::move(record);
    ++size_;
    ++userRefs_[userId];
}

void PermissionsTable::dropRecords() {
    // Skips the walk over all 65536 entries when none is set. The user counts are empty then too,
    // since each of them stands for held records.
    if (size_ == 0) return;
    for (auto& record : records_) record.reset();
    size_ = 0;
    userRefs_.clear();
}

// The count ends the search once the user's last record is found, and a user without records costs
// no walk at all. The pointers belong to the index and are valid until their record is removed or
// the table is cleared or reloaded.
std::vector<const PermissionsRecord*> PermissionsTable::recordsOf(unsigned userId) const {
    std::vector<const PermissionsRecord*> found;
    auto refs = userRefs_.find(userId);
    const std::size_t count = refs == userRefs_.end() ? 0 : refs->second;
    for (std::size_t id = 0; found.size() < count && id < records_.size(); ++id) {
        if (records_[id] && records_[id]->getUserId() == userId)
            found.push_back(records_[id].get());
    }
    return found;
}
