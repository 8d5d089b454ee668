/*
 * Tests PersistDB as a whole store: the user and rights tables over one flash region, from
 * start-up through logins and changes to erasure. init() looks for the wipe marker, loads both
 * areas and creates the admin account when none is stored. load() on a fresh object adds no admin,
 * so tests use it to see exactly what the flash holds. When a load fails, changes are refused
 * until a later request manages to load or a clear empties the region. A second PersistDB on the
 * same flash stands for a restart.
 */
#include <gtest/gtest.h>

#include <functional>

#include "diag/Debug.h"
#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"
#include "store/test/StoreFixture.h"

namespace storetest {
namespace {

class PersistDBTest : public StoreTest {
protected:
    UnicodeString admin() const { return text(PersistDB::ADMIN_NAME); }
    // The tables that a restart would load from the flash, as listed.
    std::vector<UnicodeString> namesOf(PersistDB& db) {
        std::vector<UnicodeString> n, p;
        std::vector<int> pr;
        db.getUserList(n, pr, p);
        return n;
    }
    // Uses load() and not init(), because init() would create a missing admin and hide that the
    // flash holds no account.
    std::vector<UnicodeString> namesAfterRestart() {
        PersistDB again(flash_);
        again.load();
        return namesOf(again);
    }

    // Rights of user 2 in every slot from the area's start to past `address`.
    std::vector<PermissionsRecord> rightsThrough(std::uint32_t address) {
        // Record k has id k + 1 and server number k, so a test can work out from a slot's index
        // what must be in it. Rights cycle through 1 to 4 and are never 0, the value that means no
        // right. The last slot starts at or before the address and may reach beyond it.
        std::vector<PermissionsRecord> rights;
        for (unsigned k = 0; permissionsSlot(k) <= address; ++k)
            rights.push_back(right(k + 1, 2, k, 1 + k % 4));
        return rights;
    }

    PersistDB db_{flash_};
    const UID msa_{0, 0, 0, 1, 0, 0, UID::MSA, 0};
};

// A load that could not read the whole of an area leaves the store answering
// logins and lists from what it loaded and refusing every change, with
// nothing written, until a load finishes; each request loads again first.
TEST_F(PersistDBTest, ALoadThatCouldNotReadRefusesEveryChangeUntilALoadFinishes) {
    const std::uint32_t pastFirstSector = flashdb::REGION_START + flashdb::ERASE_BLOCK + 0x10000;
    const std::vector<PermissionsRecord> bobsRights = rightsThrough(pastFirstSector);
    // One way for the load to fail, with the number of users that are still loaded. A failed read
    // in the user area leaves none, not even the admin in slot 0, whereas a failure in the rights
    // area comes after both users are in.
    struct Case {
        const char* fault;
        std::function<void(sim::FakeFlash&)> inject;
        std::size_t usersLoaded;
    };
    const Case cases[] = {
        {"no open", [](sim::FakeFlash& f) { f.failOpens(1000); }, 0},
        {"a read in the user area", [](sim::FakeFlash& f) { f.failReadsAt(userSlot(1), 1000); }, 0},
        {"a read of rights past the first sector",
         [&](sim::FakeFlash& f) { f.failReadsAt(pastFirstSector, 1000); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The flash is shared by the cases, so each starts by blanking what the one before left,
        // including the carl it created. Two blocks are needed because the rights reach past the
        // first.
        writeRaw(flashdb::REGION_START, Bytes(flashdb::ERASE_BLOCK * 2, 0xFF));
        writeUsers(0, {user(1, "admin", 15), user(2, "bob", 1, "bobpw")});
        writePermissions(0, bobsRights);
        PersistDB db(flash_);
        c.inject(flash_);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // init() reports success even though the load failed, because the store can still answer.
        // Only the printed message and the refused changes reveal the state.
        const int opened = db.init();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos,
                  testing::internal::GetCapturedStdout().find(
                      "PersistDB::init  -  database not loaded in full: changes refused until "
                      "it loads"));
        ASSERT_EQ(1, opened);
        flash_.resetCounts();
        testing::internal::CaptureStderr();
        // Bob's login gives 0, an ordinary user, when his account was loaded. Otherwise it gives
        // 4, because no account of that name is known.
        EXPECT_EQ(c.usersLoaded == 2 ? 0 : 4, db.loginUser(text("bob"), text("bobpw")));
        EXPECT_EQ(c.usersLoaded, namesOf(db).size());
        if (c.usersLoaded == 2) {  // the rights read before the failure
            std::vector<UID> servers;
            std::vector<int> rights;
            EXPECT_EQ(1, db.getUserRights(text("bob"), servers, rights));
            EXPECT_GT(servers.size(), 0u);
            // The count lies strictly between none and all: the rights read before the failing
            // block are kept, and those after it are absent.
            EXPECT_LT(servers.size(), bobsRights.size());
        }
        // One call for each kind of change, for new and for existing names. If changes were
        // allowed on a partly loaded table, slots that were never read could be taken for free
        // ones and overwritten.
        EXPECT_EQ(0, db.createUser(text("carl"), text("pw"), 1));
        EXPECT_EQ(0, db.createUsers({text("carl")}, {1}, {text("pw")}));
        EXPECT_EQ(0, db.updateUser(text("bob"), text("bob"), text("new"), 15));
        EXPECT_EQ(0, db.setUserRights(msa_, text("bob"), {{server(1), 0}, {server(9), 1}}, 1));
        EXPECT_EQ(0, db.removeUserPermissions(text("bob")));
        EXPECT_EQ(0, db.removeUser(text("bob")));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(0u, flash_.writes);
        EXPECT_GT(flash_.opens, 2u);  // each request loaded again

        // Removes both faults. No load is called here on purpose: createUser() has to load by
        // itself first and then carry out the creation in the same call.
        flash_.failOpens(0);
        flash_.failReadsAt(0, 0);
        testing::internal::CaptureStdout();
        const int created = db.createUser(text("carl"), text("pw"), 1);
        EXPECT_NE(std::string::npos,
                  testing::internal::GetCapturedStdout().find(
                      "PersistDB::load  -  database loaded in full: changes allowed"));
        EXPECT_EQ(1, created);
        PersistDB again(flash_);
        again.load();
        EXPECT_EQ((std::vector<UnicodeString>{text("carl"), text("bob"), admin()}), namesOf(again));
        // Bob's old password still works and his rights are complete, so none of the refused
        // changes was kept and applied after the load.
        EXPECT_EQ(0, again.loginUser(text("bob"), text("bobpw")));
        EXPECT_EQ(bobsRights.size(), again.permissions().size());
    }
}

TEST_F(PersistDBTest, TheAdminIsCreatedOnceADeferredLoadFinishes) {
    writeUsers(0, {user(2, "bob")});
    // The fault is placed at the password of slot 0, behind the four bytes where the wipe marker
    // is looked for. The marker check therefore succeeds and the load is what fails.
    flash_.failReadsAt(userSlot(0) + flashdb::USER_PASSWORD);  // the load's, not the marker's
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int opened = db_.init();
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, opened);
    EXPECT_NE(std::string::npos, errors.find("UserTable::fetchUserRecord - read"));
    // The admin must not be created yet. The table is empty only because reading failed, and a new
    // account could be put in slot 0 over bob's record.
    EXPECT_EQ(nullptr, db_.users().fetch(admin()));
    testing::internal::CaptureStdout();
    // The login triggers the second load, which succeeds and then creates the missing admin in
    // time for this same login. It gives 1, a privileged user. The new account gets id 3, one
    // above bob's 2, and slot 1 behind his.
    const int login = db_.loginUser(admin(), defaultAdminPassword());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, login);
    const UserRecord* a = db_.users().fetch(admin());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(3u, a->getUserId());
    EXPECT_EQ(userSlot(1), a->getFlashAddress());
    EXPECT_EQ((std::vector<UnicodeString>{admin(), text("bob")}), namesAfterRestart());
}

// A clear needs no load: once its erase is done the store is empty and
// writable, and no admin comes back before the next start.
TEST_F(PersistDBTest, AClearOfAStoreThatCouldNotLoadMakesItWritable) {
    writeUsers(0, {user(1, "admin", 15), user(2, "bob")});
    flash_.failReadsAt(userSlot(1), 1000);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int opened = db_.init();
    // Reads of slot 1 still fail during the clear and the creation that follows. Both succeed,
    // which shows that neither depends on loading. The fault is removed only for the restart at
    // the end, which has to read the area.
    const int cleared = db_.clearUserList();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, opened);
    ASSERT_EQ(1, cleared);
    EXPECT_EQ(1, db_.createUser(text("carl"), text("pw"), 1));
    EXPECT_EQ(std::vector<UnicodeString>{text("carl")}, namesOf(db_));
    flash_.failReadsAt(0, 0);
    EXPECT_EQ(std::vector<UnicodeString>{text("carl")}, namesAfterRestart());
}

TEST_F(PersistDBTest, ABlankRegionGetsTheAdminAccountInSlotZero) {
    ASSERT_EQ(1, db_.init());
    const UserRecord* a = db_.users().fetch(admin());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1u, a->getUserId());
    EXPECT_EQ(15u, a->getPriority());
    EXPECT_EQ(userSlot(0), a->getFlashAddress());
    EXPECT_EQ(6u, defaultAdminPassword().length());
    EXPECT_EQ(1, db_.loginUser(admin(), defaultAdminPassword()));
    // A known name with a wrong password gives 2, unlike the 4 for a name without an account.
    EXPECT_EQ(2, db_.loginUser(admin(), text("wrong")));
}

TEST_F(PersistDBTest, AnExistingAdminKeepsItsPasswordAndAMissingOneIsCreatedAgain) {
    writeUsers(0, {user(3, "admin", 1, "mine")});
    ASSERT_EQ(1, db_.init());
    // The result is 0 and not 1 because this admin was stored with priority 1. Start-up leaves an
    // existing admin as it is, with its priority as well as its password.
    EXPECT_EQ(0, db_.loginUser(admin(), text("mine")));
    ASSERT_EQ(1, db_.removeUser(admin()));
    PersistDB again(flash_);
    ASSERT_EQ(1, again.init());
    EXPECT_EQ(1, again.loginUser(admin(), defaultAdminPassword()));
}

TEST_F(PersistDBTest, ThePasswordIsNeverPrinted) {
    std::string password;
    defaultAdminPassword().toString(password);
    // Turns on the debug switches 0 to 29 so that the output covers as much as possible. The calls
    // below go through creating the admin, finding it at a second start, and a login that fails.
    for (int id = 0; id < 30; ++id) Debug::instance().addSwitch(id);
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, db_.init());
    db_.init();
    db_.loginUser(admin(), text("x"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Username : admin"));
    EXPECT_EQ(std::string::npos, out.find(password));
}

TEST_F(PersistDBTest, TheWipeMarkerErasesTheWholeRegion) {
    writeUsers(0, {user(5, "old")});
    writePermissions(0, {right(1, 5, 1, 1)});
    writeRaw(0x7FFFF0, Bytes(16, 0x00));
    // Written after the users because it replaces the first four bytes of user slot 0. The zeros
    // at 0x7FFFF0 are the last 16 bytes of the region and show that the erase reaches its end.
    writeRaw(0x600000, {0x12, 0x34, 0x56, 0x78});
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, db_.init());
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(
                  "PersistDB::PersistDB  -  magic value spotted -- erasing database"));
    EXPECT_EQ(std::vector<UnicodeString>{admin()}, namesOf(db_));
    // Id 1 shows that the erase came before the load; had the old user 5 been loaded, the admin
    // would have got 6.
    EXPECT_EQ(1u, db_.users().fetch(admin())->getUserId());
    EXPECT_EQ(0u, db_.permissions().size());
    EXPECT_EQ(Bytes(16, 0xFF), readRaw(0x7FFFF0, 16));
    EXPECT_EQ(Bytes(24, 0xFF), readRaw(permissionsSlot(0), 24));
}

// The marker is the first four bytes of user slot 0: user id 0x3412 with a
// name that starts with U+5678 would write it.
TEST_F(PersistDBTest, NoUserRecordWritesTheWipeMarker) {
    std::vector<UserRecord> all;
    // Sets up the one case that could produce the marker. The last record has id 0x3411, so the
    // next in turn is 0x3412, and the deleted slot 0 is the only free one. Slot 1 holds an admin,
    // so that init() does not use up the free slot itself.
    for (unsigned k = 0; k < flashdb::USER_AREA.slots(); ++k) {
        const std::string name = k == 1 ? "admin" : "u" + std::to_string(k + 1);
        all.push_back(user(k + 1 == flashdb::USER_AREA.slots() ? 0x3411 : k + 1, name.c_str()));
    }
    writeUsers(0, all);
    writeRaw(userSlot(0) + flashdb::USER_AREA.deletedOffset, {flashdb::DELETED});
    ASSERT_EQ(1, db_.init());
    const std::uint32_t chars[] = {0x5678, 'x', 0};
    const UnicodeString name(chars);
    ASSERT_EQ(1, db_.createUser(name, text("pw"), 1));
    const UserRecord* r = db_.users().fetch(name);
    ASSERT_EQ(userSlot(0), r->getFlashAddress());
    // Id 0x3412 is skipped. With it, the next start would take the record for the marker and erase
    // the region; instead the restart below finds an account in every slot.
    EXPECT_EQ(0x3413u, r->getUserId());
    PersistDB again(flash_);
    testing::internal::CaptureStdout();
    const int opened = again.init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, opened);
    EXPECT_EQ(flashdb::USER_AREA.slots(), again.users().size());
}

TEST_F(PersistDBTest, RemoveUserRemovesTheRightsThenTheUser) {
    ASSERT_EQ(1, db_.init());
    ASSERT_EQ(1, db_.createUser(text("ann"), text("pw"), 1));
    ASSERT_EQ(1, db_.createUser(text("bare"), text("pw"), 1));
    ASSERT_EQ(1, db_.setUserRights(msa_, text("ann"), {{server(1), 2}}, 1));
    // The rights go first because they are found through the user's name, which can no longer be
    // resolved once the account is gone. A user without rights, such as bare, is removed just as
    // well.
    EXPECT_EQ(1, db_.removeUser(text("ann")));
    EXPECT_EQ(0u, db_.permissions().size());
    EXPECT_EQ(1, db_.removeUser(text("bare")));
    EXPECT_EQ(0, db_.removeUser(text("nobody")));
    EXPECT_EQ(std::vector<UnicodeString>{admin()}, namesAfterRestart());
}

TEST_F(PersistDBTest, ANewUserNeverGetsTheIdOfRightsLeftBehind) {
    writeUsers(0, {user(1, "admin", 15)});
    writePermissions(0, {right(1, 2, 1, 4)});  // a right of a user id that no account holds
    ASSERT_EQ(1, db_.init());
    ASSERT_EQ(1, db_.createUser(text("new"), text("pw"), 1));
    // Id 2 would be next after the admin's 1, but the leftover right still names it. A new account
    // with that id would silently inherit right 4 on server 1, so the id is passed over and 3 is
    // given.
    EXPECT_EQ(3u, db_.users().fetch(text("new"))->getUserId());
    std::vector<UID> s;
    std::vector<int> r;
    ASSERT_EQ(1, db_.getUserRights(text("new"), s, r));
    EXPECT_TRUE(s.empty());
}

TEST_F(PersistDBTest, ClearUserListErasesEverythingAndCreatesNoAccount) {
    ASSERT_EQ(1, db_.init());
    ASSERT_EQ(1, db_.createUser(text("ann"), text("pw"), 1));
    ASSERT_EQ(1, db_.setUserRights(msa_, text("ann"), {{server(1), 2}}, 1));
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, db_.clearUserList());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "PersistDB::clearUserList() - erase all db"));
    // Both logins give 4, since a clear removes the admin too and does not create it again. Ids
    // and slots start over as well: the next user gets id 1 in slot 0.
    EXPECT_EQ(4, db_.loginUser(admin(), defaultAdminPassword()));
    EXPECT_EQ(4, db_.loginUser(text("ann"), text("pw")));
    EXPECT_EQ(0u, db_.permissions().size());
    EXPECT_TRUE(namesAfterRestart().empty());
    EXPECT_EQ(Bytes(24, 0xFF), readRaw(permissionsSlot(0), 24));
    ASSERT_EQ(1, db_.createUser(text("next"), text("pw"), 1));
    EXPECT_EQ(1u, db_.users().fetch(text("next"))->getUserId());
    EXPECT_EQ(userSlot(0), db_.users().fetch(text("next"))->getFlashAddress());
}

// The region is erased from its top down: a clear that fails part way keeps
// the users and the rights below where it stopped, and can be asked again.
TEST_F(PersistDBTest, AFailedClearReloadsBothTablesFromTheFlash) {
    const std::uint32_t secondSector = flashdb::REGION_START + flashdb::ERASE_BLOCK;
    const std::vector<PermissionsRecord> rights = rightsThrough(secondSector + 0x100);
    // The number of 24-byte slots that lie wholly below the second sector. As ids are one above
    // the slot index, this is also the id of the last record that survives intact.
    const unsigned belowSecondSector = (secondSector - flashdb::PERMISSIONS_AREA.start) / 24;
    writeUsers(0, {user(1, "admin", 15), user(2, "ann")});
    writePermissions(0, rights);
    db_.load();
    // Erasing runs downwards, so letting ERASE_BLOCKS - 1 writes through leaves just the lowest
    // sector, which holds the users and the first rights.
    flash_.failWrites(flashdb::ERASE_BLOCKS - 1);  // every sector but the first is erased
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int cleared = db_.clearUserList();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("PersistDB::PersistDB() - write"));
    EXPECT_EQ(0, cleared);
    EXPECT_EQ((std::vector<UnicodeString>{text("ann"), admin()}), namesOf(db_));
    ASSERT_NE(nullptr, db_.permissions().fetch(belowSecondSector));
    EXPECT_EQ(server(belowSecondSector - 1),
              db_.permissions().fetch(belowSecondSector)->getServerUid());
    // The slot across the sectors' border kept its first 8 bytes only.
    ASSERT_NE(nullptr, db_.permissions().fetch(belowSecondSector + 1));
    // Right and deleted flag lie in the erased part of this slot and read 0xFF. An erased flag
    // does not mean deleted, so the record is loaded with right 255. The following slot is
    // entirely blank, and the scan ends there.
    EXPECT_EQ(255u, db_.permissions().fetch(belowSecondSector + 1)->getRights());
    EXPECT_EQ(nullptr, db_.permissions().fetch(belowSecondSector + 2));
    EXPECT_EQ(Bytes(24, 0xFF), readRaw(permissionsSlot(belowSecondSector + 1), 24));

    // Only the next open fails, so the clear after it needs no further setup to succeed.
    flash_.failOpens(1);
    testing::internal::CaptureStderr();
    const int notOpened = db_.clearUserList();
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("PersistDB::PersistDB() - open"));
    EXPECT_EQ(0, notOpened);
    testing::internal::CaptureStdout();
    const int again = db_.clearUserList();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, again);
    EXPECT_TRUE(namesAfterRestart().empty());
}

// Each area is read in large blocks through one open: a full store in a few
// dozen reads of the node, not one per slot.
TEST_F(PersistDBTest, AFullStoreLoadsInFewReads) {
    std::vector<UserRecord> users;
    for (unsigned k = 0; k < flashdb::USER_AREA.slots(); ++k)
        users.push_back(user(k + 1, ("u" + std::to_string(k + 1)).c_str()));
    writeUsers(0, users);
    std::vector<PermissionsRecord> rights;
    for (unsigned k = 0; k < flashdb::PERMISSIONS_AREA.slots(); ++k)
        rights.push_back(right(k % flashdb::LAST_ID + 1, k % 364 + 1, k, 1));
    writePermissions(0, rights);
    flash_.resetCounts();
    db_.load();
    EXPECT_TRUE(db_.isLoaded());
    // One open for each of the two areas.
    EXPECT_EQ(2u, flash_.opens);
    EXPECT_LE(flash_.reads, 64u);
    EXPECT_EQ(flashdb::USER_AREA.slots(), db_.users().size());
    EXPECT_EQ(flashdb::LAST_ID, db_.permissions().size());
}

TEST_F(PersistDBTest, BulkCreateSkipsStoredNamesAndReportsARegionWithoutRoom) {
    std::vector<UserRecord> all;
    // Leaves exactly one slot free, so the first new name fits and the second does not.
    for (unsigned k = 0; k + 1 < flashdb::USER_AREA.slots(); ++k) {
        all.push_back(user(k + 1, ("u" + std::to_string(k + 1)).c_str()));
    }
    writeUsers(0, all);
    db_.load();
    const std::vector<UnicodeString> n = {text("fits"), text("u1"), text("no room")};
    const std::vector<UnicodeString> p = {text("a"), text("b"), text("c")};
    // The 0 comes from the name without room alone. The entry before it is stored and stays, and
    // u1 is skipped with its old priority 1 instead of the 15 given here. The last call shows that
    // a list of nothing but stored names counts as success.
    EXPECT_EQ(0, db_.createUsers(n, {1, 15, 1}, p));
    EXPECT_NE(nullptr, db_.users().fetch(text("fits")));
    EXPECT_EQ(1u, db_.users().fetch(text("u1"))->getPriority());
    EXPECT_EQ(nullptr, db_.users().fetch(text("no room")));
    EXPECT_EQ(1, db_.createUsers({text("u2")}, {1}, {text("x")}));
}

}  // namespace
}  // namespace storetest
