/*
 * Exercises UserTable against the simulated flash: loading, creating, updating, removing, logging
 * in and listing, with write failures injected at chosen points. A typical test lays records down
 * with writeUsers, calls init to load them, acts on table_, and then compares table_ with a second
 * table loaded from the same flash. That comparison separates what the table holds in memory from
 * what would survive a restart. Slots are 90 bytes long from 0x600000, so expected addresses
 * follow from slot numbers.
 */
#include <gtest/gtest.h>

#include "diag/Debug.h"
#include "sim/nodes/FlashNode.h"
#include "store/DatabaseLayout.h"
#include "store/UserTable.h"
#include "store/test/StoreFixture.h"

namespace storetest {
namespace {

class UserTableTest : public StoreTest {
protected:
    // Gives the names in the table's own list order, which the tests compare exactly; the
    // priorities and passwords that getUserList fills alongside are dropped.
    std::vector<UnicodeString> names() const {
        std::vector<UnicodeString> n, p;
        std::vector<int> pr;
        table_.getUserList(n, pr, p);
        return n;
    }
    // Every slot of the area live, ids 1 to 364, names "u1" to "u364".
    void fillArea() {
        // User "u<k>" has id k and lies in slot k - 1, so "u100" is in slot 99; the full-area
        // tests rely on this offset.
        std::vector<UserRecord> all;
        for (unsigned k = 0; k < flashdb::USER_AREA.slots(); ++k) {
            all.push_back(user(k + 1, ("u" + std::to_string(k + 1)).c_str()));
        }
        writeUsers(0, all);
        table_.init();
    }
    // A second table that knows nothing but the flash contents, so a change that reached table_
    // alone does not show up in it.
    std::unique_ptr<UserTable> reloaded() {
        auto t = std::make_unique<UserTable>(flash_);
        t->init();
        return t;
    }

    // Bound to flash_ of the base class, which is constructed first. It stays unloaded until a
    // test calls init, so records must be written before that call.
    UserTable table_{flash_};
};

// With no record the next id is 1 and the end address is the start of the area. The load takes one
// session and writes nothing.
TEST_F(UserTableTest, AnEmptyAreaGivesAnEmptyTable) {
    table_.init();
    EXPECT_EQ(0u, table_.size());
    EXPECT_EQ(1u, table_.getNextUserId());
    EXPECT_EQ(0x600000u, table_.getEndAddress());
    EXPECT_EQ(1u, flash_.opens);
    EXPECT_EQ(0u, flash_.writes);
}

// The next id is one above the highest stored, 7 + 1 = 8, and the end lies two slots of 90 bytes
// in. The list runs from the last slot to the first.
TEST_F(UserTableTest, LiveSlotsThenBlankLoadNewestFirst) {
    writeUsers(0, {user(3, "first"), user(7, "second")});
    table_.init();
    EXPECT_EQ(8u, table_.getNextUserId());
    EXPECT_EQ(0x600000u + 180, table_.getEndAddress());
    EXPECT_EQ((std::vector<UnicodeString>{text("second"), text("first")}), names());
}

TEST_F(UserTableTest, ADeletedSlotBetweenLiveOnesIsFreeAndTheScanGoesOn) {
    writeUsers(0, {user(1, "a"), user(2, "b"), user(3, "c")});
    // Byte 89 is the last of the slot and holds the deleted flag; 0x00 there takes "b" out while
    // the rest of its record stays in place.
    writeRaw(userSlot(1) + 89, {0x00});
    table_.init();
    EXPECT_EQ(std::vector<std::uint32_t>{userSlot(1)}, table_.getFreeSlots());
    EXPECT_EQ(userSlot(3), table_.getEndAddress());
    EXPECT_EQ((std::vector<UnicodeString>{text("c"), text("a")}), names());
}

// A full area has no blank slot, so creation depends on a removed one: it is refused before the
// removal and lands in slot 99 after it.
TEST_F(UserTableTest, AFullAreaReusesExactlyTheRemovedSlot) {
    fillArea();
    ASSERT_EQ(364u, table_.size());
    testing::internal::CaptureStdout();
    // The message about lack of space is looked for on stdout, with the critical-errors switch on
    // and the capture started beforehand.
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    EXPECT_EQ(UserTable::Outcome::NoSpace, table_.createAccount(text("new"), text("pw"), 1));
    EXPECT_NE(
        std::string::npos,
        testing::internal::GetCapturedStdout().find(
            "UserTable::create  -  no space in user table and no deleted records to reclaim"));
    ASSERT_EQ(1, table_.remove(text("u100")));
    ASSERT_EQ(1, table_.create(text("new"), text("pw"), 1));
    EXPECT_EQ(userSlot(99), table_.fetch(text("new"))->getFlashAddress());
    auto again = reloaded();
    EXPECT_EQ(364u, again->size());
    EXPECT_NE(nullptr, again->fetch(text("new")));
    EXPECT_EQ(nullptr, again->fetch(text("u100")));
}

// The refused second "amy" must change neither the end address nor the stored password, which is
// why the reload looks for "pw" and not "other".
TEST_F(UserTableTest, CreateIntoABlankSlotAppendsAndRefusesAStoredName) {
    table_.init();
    ASSERT_EQ(1, table_.create(text("amy"), text("pw"), 1));
    EXPECT_EQ(0, table_.create(text("amy"), text("other"), 15));
    EXPECT_EQ(userSlot(1), table_.getEndAddress());
    auto again = reloaded();
    UserRecord* amy = again->fetch(text("amy"));
    ASSERT_NE(nullptr, amy);
    EXPECT_EQ(1u, amy->getUserId());
    EXPECT_EQ(text("pw"), amy->getPassword());
}

TEST_F(UserTableTest, IdsAreSixteenBitsAndSkipThoseInUse) {
    writeUsers(0, {user(300, "high")});
    table_.init();
    ASSERT_EQ(1, table_.create(text("next"), text("pw"), 1));
    EXPECT_EQ(301u, table_.fetch(text("next"))->getUserId());
    // 301 is 0x012D, stored low byte first as 2D 01. An id kept in a single byte would come out as
    // 0x2D, or 45.
    EXPECT_EQ(Bytes({0x2D, 0x01}), readRaw(userSlot(1), 2));

    // These go into slots 2 and 3, behind the two records already there, and the second init reads
    // them in. With 0xFFFE as the highest id, the search has to wrap round to the low ids.
    writeUsers(2, {user(0xFFFE, "top"), user(1, "one")});
    table_.init();
    table_.setIdReserved([](unsigned id) { return id == 2; });
    ASSERT_EQ(1, table_.create(text("wrapped"), text("pw"), 1));
    EXPECT_EQ(3u, table_.fetch(text("wrapped"))
                      ->getUserId());  // 0xFFFF is never given, 1 is held, 2 reserved
}

// With each id reserved the search has to end by itself. The refusal comes before any flash write,
// so the end address and the table stay as they were.
TEST_F(UserTableTest, CreationFailsCleanlyWhenNoIdIsLeft) {
    table_.init();
    table_.setIdReserved([](unsigned) { return true; });
    EXPECT_EQ(UserTable::Outcome::NoId, table_.createAccount(text("x"), text("pw"), 1));
    EXPECT_EQ(0x600000u, table_.getEndAddress());
    EXPECT_EQ(0u, flash_.writes);
    EXPECT_EQ(0u, table_.size());
}

// A slot whose save failed is no longer blank: the next create takes the
// next blank slot, raising no bit (so the driver erases no sector), and the
// failed slot is free, also at the next load.
TEST_F(UserTableTest, AFailedSaveLeavesItsSlotFreeAndTheNextCreateTakesABlankOne) {
    writeUsers(0, {user(1, "a"), user(2, "b")});
    // A flag of 0x01 also takes "a" out of the live records, so a used slot is at hand. Creation
    // must still prefer the blank slot at the end.
    writeRaw(userSlot(0) + 89, {0x01});
    table_.init();
    // First round: the save fails in slot 2 and "none" goes to slot 3. Second round: it fails in
    // slot 4 and "half" goes to slot 5. The end is then slot 6, with "b", "none" and "half" live.
    for (bool halfWritten : {false, true}) {
        SCOPED_TRACE(halfWritten);
        const std::uint32_t failed = table_.getEndAddress();
        flash_.failWrites(0, 1, halfWritten);
        testing::internal::CaptureStderr();
        const UserTable::Outcome outcome = table_.createAccount(text("c"), text("pw"), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(UserTable::Outcome::WriteFailed, outcome);
        // Counted after the failed save, so the comparison below covers just the create that
        // follows it.
        const unsigned erases = sim::kernel::boardFlash()->totalErases();
        const std::string name = halfWritten ? "half" : "none";
        ASSERT_EQ(1, table_.create(text(name.c_str()), text("pw"), 1));
        EXPECT_EQ(erases, sim::kernel::boardFlash()->totalErases());
        EXPECT_EQ(failed + 90, table_.fetch(text(name.c_str()))->getFlashAddress());
        EXPECT_EQ(failed, table_.getFreeSlots().back());
        // The reload shows that the failed slot is marked in flash as well, and not merely
        // remembered by table_.
        EXPECT_EQ(failed, reloaded()->getFreeSlots().back());
    }
    auto again = reloaded();
    EXPECT_EQ(nullptr, again->fetch(text("c")));
    EXPECT_EQ(3u, again->size());
    EXPECT_EQ(userSlot(6), again->getEndAddress());
}

// With the area full, the slot of "u5" is the one place left. A failed save must return it to the
// free list, or the slot would be lost until the next load.
TEST_F(UserTableTest, AFailedSaveIntoAFreeSlotGivesItBack) {
    fillArea();
    ASSERT_EQ(1, table_.remove(text("u5")));
    flash_.failWrites(0, 1, true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, table_.create(text("c"), text("pw"), 1));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<std::uint32_t>{userSlot(4)}, table_.getFreeSlots());
    auto again = reloaded();
    EXPECT_EQ(nullptr, again->fetch(text("c")));  // a half-written record is not read as live
    EXPECT_EQ(363u, again->size());
}

// Saving the new record in slot 1 before flagging slot 0 means that a stop between the two steps
// leaves the old account readable. The id stays 9, so whatever refers to the account by id still
// matches.
TEST_F(UserTableTest, UpdateWritesTheNewRecordFirstAndKeepsTheId) {
    writeUsers(0, {user(9, "old")});
    table_.init();
    ASSERT_EQ(1, table_.update(text("old"), text("old"), text("new pw"), 15));
    UserRecord* r = table_.fetch(text("old"));
    EXPECT_EQ(9u, r->getUserId());
    EXPECT_EQ(userSlot(1), r->getFlashAddress());
    EXPECT_EQ(std::vector<std::uint32_t>{userSlot(0)}, table_.getFreeSlots());
    auto again = reloaded();
    EXPECT_EQ(1u, again->size());
    EXPECT_EQ(text("new pw"), again->fetch(text("old"))->getPassword());
}

// Taking a name held by another account and updating an unknown one are both turned down before
// anything is written.
TEST_F(UserTableTest, UpdateRefusals) {
    writeUsers(0, {user(1, "a"), user(2, "b")});
    table_.init();
    EXPECT_EQ(0, table_.update(text("a"), text("b"), text("pw"), 1));
    EXPECT_EQ(0, table_.update(text("none"), text("c"), text("pw"), 1));
    EXPECT_EQ(0u, flash_.writes);
}

// Covers a failure at either step of an update: saving the new record, and flagging the old one.
// In both cases the old name and password must remain, in memory and after a reload.
TEST_F(UserTableTest, AFailedUpdateNeverLosesTheAccount) {
    writeUsers(0, {user(4, "acct", 1, "old pw")});
    table_.init();
    testing::internal::CaptureStderr();
    flash_.failWrites(0);  // the new record
    EXPECT_EQ(0, table_.update(text("acct"), text("renamed"), text("pw"), 1));
    // The failed save has not moved the end; the spoilt slot is dealt with by the next update,
    // which accounts for two of the four writes skipped below.
    EXPECT_EQ(userSlot(1), table_.getEndAddress());
    // The old record's deleted flag, after the failed slot is marked deleted
    // (two writes) and the new record is saved in the next (two).
    flash_.failWrites(4);
    EXPECT_EQ(0, table_.update(text("acct"), text("renamed"), text("pw"), 1));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, table_.fetch(text("acct")));
    // The new record was already saved when the flag write failed, so it has to be withdrawn;
    // otherwise the reload would count two accounts.
    EXPECT_EQ(nullptr, table_.fetch(text("renamed")));
    auto again = reloaded();
    EXPECT_EQ(1u, again->size());
    EXPECT_EQ(text("old pw"), again->fetch(text("acct"))->getPassword());
}

// With neither a blank nor a free slot, the new record can go nowhere but over the old one, so
// slot 6 and id 7 are kept.
TEST_F(UserTableTest, AFullAreaUpdatesInTheAccountsOwnSlotAndWritesItBackOnFailure) {
    fillArea();
    ASSERT_EQ(1, table_.update(text("u7"), text("seven"), text("pw7"), 15));
    EXPECT_EQ(userSlot(6), table_.fetch(text("seven"))->getFlashAddress());
    EXPECT_EQ(7u, table_.fetch(text("seven"))->getUserId());

    testing::internal::CaptureStderr();
    // One write fails halfway and later ones succeed, which lets the table put the previous record
    // back over the damaged one.
    flash_.failWrites(0, 1, true);
    EXPECT_EQ(0, table_.update(text("seven"), text("eight"), text("x"), 1));
    testing::internal::GetCapturedStderr();
    auto again = reloaded();
    ASSERT_NE(nullptr, again->fetch(text("seven")));
    EXPECT_EQ(text("pw7"), again->fetch(text("seven"))->getPassword());
    EXPECT_EQ(nullptr, again->fetch(text("u7")));
}

// The account leaves memory only once its flag is in flash. Otherwise it would seem gone now and
// return at the next load.
TEST_F(UserTableTest, ARemovalWhoseFlagIsNotWrittenFailsAndKeepsTheAccount) {
    writeUsers(0, {user(1, "keep")});
    table_.init();
    flash_.failWrites(0);
    EXPECT_EQ(0, table_.remove(text("keep")));
    EXPECT_NE(nullptr, table_.fetch(text("keep")));
    EXPECT_TRUE(table_.getFreeSlots().empty());
    EXPECT_EQ(0, table_.remove(text("nobody")));
    // The injected failure is used up by now, so the same removal goes through.
    ASSERT_EQ(1, table_.remove(text("keep")));
    EXPECT_EQ(0u, reloaded()->size());
}

// Two live records of one name can remain when an update stops after saving the new record and
// before flagging the old. The load keeps the one in the lower slot, here "old", and notes slot 2
// as stale. Removal must free both, or the name would come back at the next load.
TEST_F(UserTableTest, ASecondLiveRecordOfANameGoesWithTheAccount) {
    writeUsers(0, {user(4, "twice", 1, "old"), user(9, "other"), user(4, "twice", 15, "new")});
    table_.init();
    EXPECT_EQ(2u, table_.size());
    EXPECT_EQ(text("old"), table_.fetch(text("twice"))->getPassword());
    ASSERT_EQ(1u, table_.getStaleSlots().size());
    EXPECT_EQ(userSlot(2), table_.getStaleSlots()[0].second);
    ASSERT_EQ(1, table_.remove(text("twice")));
    EXPECT_TRUE(table_.getStaleSlots().empty());
    EXPECT_EQ((std::vector<std::uint32_t>{userSlot(2), userSlot(0)}), table_.getFreeSlots());
    auto again = reloaded();
    EXPECT_EQ(1u, again->size());
    EXPECT_EQ(nullptr, again->fetch(text("twice")));
}

// Priority 1 gives 0, while 15 and 255 give 1. A wrong password gives 2. An unknown name, or a
// priority of 0, 2 or 254, gives 4. Names and passwords are matched with regard to case, so
// "Admin" is unknown.
TEST_F(UserTableTest, LoginResults) {
    writeUsers(0, {user(1, "user", 1), user(2, "admin", 15), user(3, "super", 255),
                   user(4, "zero", 0), user(5, "two", 2), user(6, "odd", 254)});
    table_.init();
    struct Case {
        const char* name;
        const char* password;
        int result;
    };
    const Case cases[] = {{"user", "pw", 0}, {"admin", "pw", 1}, {"super", "pw", 1},
                          {"zero", "pw", 4}, {"two", "pw", 4},   {"odd", "pw", 4},
                          {"user", "PW", 2}, {"Admin", "pw", 4}, {"nobody", "pw", 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, table_.loginUser(text(c.name), text(c.password))) << c.name;
    }
}

// A name already stored is skipped without counting as a failure, and its priority stays 1 instead
// of becoming 15. A failed save makes the result 0 but does not stop the batch: "z" is lost and
// "w" is stored.
TEST_F(UserTableTest, BulkCreateSkipsStoredNamesAndReportsWhatCouldNotBeStored) {
    writeUsers(0, {user(1, "there")});
    table_.init();
    std::vector<UnicodeString> n = {text("x"), text("there"), text("y")};
    std::vector<UnicodeString> p = {text("1"), text("2"), text("3")};
    EXPECT_EQ(1, table_.createUsers(n, {1, 15, 255}, p));
    EXPECT_EQ(3u, table_.size());
    EXPECT_EQ(1u, table_.fetch(text("there"))->getPriority());
    flash_.failWrites(0, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, table_.createUsers({text("z"), text("w")}, {1, 1}, {text("1"), text("2")}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, table_.fetch(text("z")));
    EXPECT_NE(nullptr, table_.fetch(text("w")));
}

// getUserList adds to the vectors it is given, so "already" stays in front and the three lists
// stay aligned. Clearing resets the next id and the end address, yet both records load again from
// flash.
TEST_F(UserTableTest, ListAppendsAndClearEmptiesMemoryOnly) {
    writeUsers(0, {user(5, "a", 1, "pa"), user(6, "b", 15, "pb")});
    table_.init();
    std::vector<UnicodeString> n = {text("already")}, p = {text("x")};
    std::vector<int> pr = {0};
    ASSERT_EQ(1, table_.getUserList(n, pr, p));
    EXPECT_EQ((std::vector<UnicodeString>{text("already"), text("b"), text("a")}), n);
    EXPECT_EQ((std::vector<int>{0, 15, 1}), pr);
    EXPECT_EQ((std::vector<UnicodeString>{text("x"), text("pb"), text("pa")}), p);
    ASSERT_EQ(1, table_.clear());
    EXPECT_EQ(0u, table_.size());
    EXPECT_EQ(1u, table_.getNextUserId());
    EXPECT_EQ(0x600000u, table_.getEndAddress());
    EXPECT_EQ(2u, reloaded()->size());
}

}  // namespace
}  // namespace storetest
