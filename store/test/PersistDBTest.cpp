#include <gtest/gtest.h>

#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"
#include "store/test/StoreFixture.h"
#include "diag/Debug.h"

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
    std::vector<UnicodeString> namesAfterRestart() {
        PersistDB again(flash_);
        again.load();
        return namesOf(again);
    }

    PersistDB db_{flash_};
    const UID msa_{0, 0, 0, 1, 0, 0, UID::MSA, 0};
};

TEST_F(PersistDBTest, ABlankRegionGetsTheAdminAccountInSlotZero) {
    ASSERT_EQ(1, db_.init());
    const UserRecord* a = db_.users().fetch(admin());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1u, a->getUserId());
    EXPECT_EQ(15u, a->getPriority());
    EXPECT_EQ(userSlot(0), a->getFlashAddress());
    EXPECT_EQ(6u, defaultAdminPassword().length());
    EXPECT_EQ(1, db_.loginUser(admin(), defaultAdminPassword()));
    EXPECT_EQ(2, db_.loginUser(admin(), text("wrong")));
}

TEST_F(PersistDBTest, AnExistingAdminKeepsItsPasswordAndAMissingOneIsCreatedAgain) {
    writeUsers(0, {user(3, "admin", 1, "mine")});
    ASSERT_EQ(1, db_.init());
    EXPECT_EQ(0, db_.loginUser(admin(), text("mine")));
    ASSERT_EQ(1, db_.removeUser(admin()));
    PersistDB again(flash_);
    ASSERT_EQ(1, again.init());
    EXPECT_EQ(1, again.loginUser(admin(), defaultAdminPassword()));
}

TEST_F(PersistDBTest, ThePasswordIsNeverPrinted) {
    std::string password;
    defaultAdminPassword().toString(password);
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
    writeRaw(0x600000, {0x12, 0x34, 0x56, 0x78});
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, db_.init());
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(
                  "PersistDB::PersistDB  -  magic value spotted -- erasing database"));
    EXPECT_EQ(std::vector<UnicodeString>{admin()}, namesOf(db_));
    EXPECT_EQ(1u, db_.users().fetch(admin())->getUserId());
    EXPECT_EQ(0u, db_.permissions().size());
    EXPECT_EQ(Bytes(16, 0xFF), readRaw(0x7FFFF0, 16));
    EXPECT_EQ(Bytes(24, 0xFF), readRaw(permissionsSlot(0), 24));
}

TEST_F(PersistDBTest, RemoveUserRemovesTheRightsThenTheUser) {
    ASSERT_EQ(1, db_.init());
    ASSERT_EQ(1, db_.createUser(text("ann"), text("pw"), 1));
    ASSERT_EQ(1, db_.createUser(text("bare"), text("pw"), 1));
    ASSERT_EQ(1, db_.setUserRights(msa_, text("ann"), {{server(1), 2}}, 1));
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
    EXPECT_EQ(4, db_.loginUser(admin(), defaultAdminPassword()));
    EXPECT_EQ(4, db_.loginUser(text("ann"), text("pw")));
    EXPECT_EQ(0u, db_.permissions().size());
    EXPECT_TRUE(namesAfterRestart().empty());
    EXPECT_EQ(Bytes(24, 0xFF), readRaw(permissionsSlot(0), 24));
    ASSERT_EQ(1, db_.createUser(text("next"), text("pw"), 1));
    EXPECT_EQ(1u, db_.users().fetch(text("next"))->getUserId());
    EXPECT_EQ(userSlot(0), db_.users().fetch(text("next"))->getFlashAddress());
}

TEST_F(PersistDBTest, AFailedClearReloadsBothTablesFromTheFlash) {
    writeUsers(0, {user(1, "admin", 15), user(2, "ann")});
    writePermissions(0, {right(1, 2, 1, 1)});
    const std::uint32_t secondSector = flashdb::REGION_START + flashdb::ERASE_BLOCK;
    writePermissions((secondSector - flashdb::PERMISSIONS_AREA.start) / 24 + 1,
                     {right(2, 2, 2, 2)});
    db_.load();
    flash_.failWrites(1);  // the first sector is erased, the second is not
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, db_.clearUserList());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("PersistDB::PersistDB() - write"));
    EXPECT_TRUE(namesOf(db_).empty());
    EXPECT_EQ(0u, db_.permissions().size());  // the area's first slot is blank now
    flash_.failOpens(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, db_.clearUserList());
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("PersistDB::PersistDB() - open"));
}

TEST_F(PersistDBTest, BulkCreateSkipsStoredNamesAndReportsARegionWithoutRoom) {
    std::vector<UserRecord> all;
    for (unsigned k = 0; k + 1 < flashdb::USER_AREA.slots(); ++k) {
        all.push_back(user(k + 1, ("u" + std::to_string(k + 1)).c_str()));
    }
    writeUsers(0, all);
    db_.load();
    const std::vector<UnicodeString> n = {text("fits"), text("u1"), text("no room")};
    const std::vector<UnicodeString> p = {text("a"), text("b"), text("c")};
    EXPECT_EQ(0, db_.createUsers(n, {1, 15, 1}, p));
    EXPECT_NE(nullptr, db_.users().fetch(text("fits")));
    EXPECT_EQ(1u, db_.users().fetch(text("u1"))->getPriority());
    EXPECT_EQ(nullptr, db_.users().fetch(text("no room")));
    EXPECT_EQ(1, db_.createUsers({text("u2")}, {1}, {text("x")}));
}

}  // namespace
}  // namespace storetest
