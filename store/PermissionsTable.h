#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"
#include "platform/Clock.h"
#include "store/AbstractTable.h"
#include "store/PermissionsRecord.h"
#include "store/UserTable.h"

// The users' rights to computers, in memory and in the permissions area of
// the flash. Rights arrive in chunks: each sender's chunks for one user are
// collected apart from every other's, and applied when the last one comes.
class PermissionsTable : public AbstractTable {
public:
    // A collection whose last chunk has not come this long after its latest
    // chunk is dropped.
    static constexpr std::chrono::seconds COLLECTION_TIMEOUT{60};

    PermissionsTable(FlashDatabase& flash, const UserTable& users);

    // Loads the records from the permissions area; writes nothing.
    void init();
    int create(unsigned userId, const UID& server, unsigned rights, unsigned reserved);
    int remove(unsigned permissionsId);
    const PermissionsRecord* fetch(unsigned permissionsId) const;
    // Appends the user's servers and rights in permissions id order; 1 when
    // the user exists, else 0.
    int getUserRights(const UnicodeString& userName, std::vector<UID>& servers,
                      std::vector<int>& rights) const;
    // Adds a chunk to the collection of this sender for this user; the last
    // chunk applies it. 0 when the user does not exist or a record could not
    // be written or found no room.
    int setUserRights(const UID& sender, const UnicodeString& userName,
                      const std::map<UID, int>& rights, int isLast);
    // Removes every record of the user: 1, or 0 when the user does not exist
    // or a record could not be marked deleted.
    int removeUserPermissions(const UnicodeString& userName);
    // Empties the records in memory; the caller erases the area. Open
    // collections stay.
    int clear();

    // Whether a live record belongs to the user id.
    bool refersTo(unsigned userId) const { return userRefs_.count(userId) != 0; }
    std::size_t size() const { return size_; }
    std::size_t openCollections() const { return collections_.size(); }
    unsigned getNextPermissionsId() const { return nextPermissionsId_; }

private:
    struct Collection {
        std::map<UID, int> rights;
        platform::Clock::Duration deadline;
    };
    using CollectionKey = std::pair<UID, unsigned>;  // sender, user id

    void dropExpiredCollections(platform::Clock::Duration now);
    bool apply(unsigned userId, const std::map<UID, int>& pending);
    void insert(std::unique_ptr<PermissionsRecord> record);
    void dropRecords();
    // The user's records in ascending id order, up to the last of them.
    std::vector<const PermissionsRecord*> recordsOf(unsigned userId) const;

    const UserTable& users_;
    unsigned nextPermissionsId_ = 1;
    // The live records by permissions id, every id a record can hold on flash
    // (0 to 0xFFFF): one is found, added and removed at once, and a load
    // builds no tree. The user's records are walked in id order.
    std::vector<std::unique_ptr<PermissionsRecord>> records_;
    std::size_t size_ = 0;
    std::map<unsigned, unsigned> userRefs_;  // user id, its live records
    std::map<CollectionKey, Collection> collections_;
};
