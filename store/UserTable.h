#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "dezedu/UnicodeString.h"
#include "store/AbstractTable.h"
#include "store/UserRecord.h"

// The user accounts, in memory and in the user area of the flash. Lookups
// compare names exactly and walk the accounts newest first.
class UserTable : public AbstractTable {
public:
    enum LoginResult { LOGIN_USER = 0, LOGIN_PRIVILEGED = 1, FAIL_PASSWORD = 2, FAIL_ACCESS = 4 };
    enum class Outcome { Done, Duplicate, NoSpace, NoId, WriteFailed };

    explicit UserTable(FlashDatabase& flash);

    // Ids that must not be given to a new user although no account holds them
    // (those still named by rights records).
    void setIdReserved(std::function<bool(unsigned)> reserved) {
        idReserved_ = std::move(reserved);
    }

    // Loads the accounts from the user area; writes nothing.
    void init();
    int create(const UnicodeString& userName, const UnicodeString& password, int priority) {
        return createAccount(userName, password, priority) == Outcome::Done ? 1 : 0;
    }
    Outcome createAccount(const UnicodeString& userName, const UnicodeString& password,
                          int priority);
    int update(const UnicodeString& oldName, const UnicodeString& newName,
               const UnicodeString& password, int priority);
    int remove(const UnicodeString& userName);
    // The account's record, kept by the table; nullptr when there is none.
    UserRecord* fetch(const UnicodeString& userName) const;
    // Appends every account, newest first; 1.
    int getUserList(std::vector<UnicodeString>& names, std::vector<int>& priorities,
                    std::vector<UnicodeString>& passwords) const;
    int loginUser(const UnicodeString& userName, const UnicodeString& password) const;
    // Creates each entry of the equal-length lists in order: 1, or 0 when an
    // entry could not be stored (a name already stored is skipped, not a failure).
    int createUsers(const std::vector<UnicodeString>& names, const std::vector<int>& priorities,
                    const std::vector<UnicodeString>& passwords);
    // Empties the table in memory; the caller erases the area.
    int clear();

    std::size_t size() const { return users_.size(); }
    // Slots of live records found at loading under a name already loaded (an
    // update cut short between its two writes): not loaded, marked deleted
    // with the account when it is removed or updated.
    const std::vector<std::pair<UnicodeString, std::uint32_t>>& getStaleSlots() const {
        return staleSlots_;
    }
    unsigned getNextUserId() const { return nextUserId_; }
    bool holdsId(unsigned userId) const;

private:
    using Entry = std::pair<UnicodeString, std::unique_ptr<UserRecord>>;
    using Users = std::list<Entry>;

    template <class List>
    static auto findIn(List& users, const UnicodeString& userName) {
        return std::find_if(users.begin(), users.end(),
                            [&](const Entry& entry) { return entry.first == userName; });
    }
    // Saves `record` at a slot taken for it; the slot is given back on failure.
    bool saveInSlot(UserRecord& record, const Slot& slot);
    // Marks the stale records of the name deleted and frees their slots;
    // false when one could not be marked.
    bool removeStale(const UnicodeString& userName);
    int updateInOwnSlot(Users::iterator old, const UnicodeString& newName,
                        const UnicodeString& password, int priority);
    // Takes a record marked deleted out of the table and its slot onto the free list.
    void drop(Users::iterator entry);

    unsigned nextUserId_ = 1;
    std::function<bool(unsigned)> idReserved_;
    Users users_;
    std::vector<std::pair<UnicodeString, std::uint32_t>> staleSlots_;
};
