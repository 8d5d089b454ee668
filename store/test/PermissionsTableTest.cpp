/*
 * Exercises PermissionsTable on the simulated flash: loading records, collecting rights that
 * arrive in chunks, turning them into record changes, and giving out ids and slots. Tests that
 * need stored rights write raw records first, call init(), drive the table, and then look at the
 * live table or at a second one loaded from the same flash, which shows what was really persisted.
 * User names are resolved through a UserTable that has to be loaded beforehand. Chunk timeouts run
 * on a fake clock, so no test waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "diag/Debug.h"
#include "sim/fixtures/FakeClock.h"
#include "store/DatabaseLayout.h"
#include "store/PermissionsTable.h"
#include "store/test/StoreFixture.h"

namespace storetest {
namespace {

using Rights = std::map<UID, int>;

class PermissionsTableTest : public StoreTest {
protected:
    void SetUp() override {
        // Ann gets user id 1 and ben id 2. The second argument of right() in the tests below
        // refers to these ids, the first being the record's own id, the third the server's number
        // and the last the right.
        writeUsers(0, {user(1, "ann"), user(2, "ben")});
        users_.init();
    }
    // The user's rights as the table holds them.
    Rights rightsOf(const PermissionsTable& table, const char* name) const {
        // Going through a map makes comparisons independent of the order in which the table lists
        // its records. The return value is ignored, so an unknown user looks the same as one
        // without rights; UnknownUsers tells the two apart.
        std::vector<UID> servers;
        std::vector<int> rights;
        table.getUserRights(text(name), servers, rights);
        Rights held;
        for (std::size_t i = 0; i < servers.size(); ++i) held[servers[i]] = rights[i];
        return held;
    }
    // Builds a fresh table over the same flash, so a change that reached memory but not the flash
    // shows up as a difference from rightsOf(table_, ...).
    Rights reloadedRightsOf(const char* name) {
        PermissionsTable again(flash_, users_);
        again.init();
        return rightsOf(again, name);
    }

    // Declaration order matters here: the clock must exist before the scope that installs it, and
    // the users before the table that refers to them.
    sim::FakeClock clock_;
    platform::ScopedClock scoped_{clock_};
    UserTable users_{flash_};
    PermissionsTable table_{flash_, users_};
    // Two senders that differ in their UID, used to check that chunks are collected per sender.
    const UID msa_{0, 0, 0, 1, 0, 0, UID::MSA, 0};
    const UID kel_{0, 0, 0, 2, 0, 0, UID::KEL, 0};
};

TEST_F(PermissionsTableTest, AnEmptyAreaGivesAnEmptyTable) {
    table_.init();
    EXPECT_EQ(0u, table_.size());
    EXPECT_EQ(1u, table_.getNextPermissionsId());
    EXPECT_EQ(0x608000u, table_.getEndAddress());
}

TEST_F(PermissionsTableTest, TheScanLoadsLiveRecordsFreesDeletedOnesAndStopsAtBlank) {
    // Record 9 is marked deleted through its flag byte at offset 23. It therefore does not count
    // towards the next id, which is 8, one above the live 7, and its slot 1 goes on the free list.
    // The end address is slot 3, the first blank one.
    writePermissions(0, {right(5, 1, 1, 1), right(9, 1, 2, 2), right(7, 2, 3, 3)});
    writeRaw(permissionsSlot(1) + 23, {0x01});
    table_.init();
    EXPECT_EQ(2u, table_.size());
    EXPECT_EQ(8u, table_.getNextPermissionsId());
    EXPECT_EQ(permissionsSlot(3), table_.getEndAddress());
    EXPECT_EQ(std::vector<std::uint32_t>{permissionsSlot(1)}, table_.getFreeSlots());
    EXPECT_EQ((Rights{{server(1), 1}}), rightsOf(table_, "ann"));
    EXPECT_TRUE(table_.refersTo(2));
    EXPECT_FALSE(table_.refersTo(3));
}

TEST_F(PermissionsTableTest, OneChunkAppliesAtOnce) {
    table_.init();
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ann"), {{server(1), 1}, {server(2), 4}}, 1));
    EXPECT_EQ((Rights{{server(1), 1}, {server(2), 4}}), reloadedRightsOf("ann"));
    EXPECT_EQ(0u, table_.openCollections());
}

// A last argument of 0 keeps the collection open and 1 closes it. Until it is closed neither the
// flash nor the table in memory changes, so a reader never sees half of a list.
TEST_F(PermissionsTableTest, SeveralChunksApplyOnceAtTheLast) {
    table_.init();
    flash_.resetCounts();
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(1), 1}}, 0));
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(2), 2}, {server(1), 3}}, 0));
    EXPECT_EQ(0u, flash_.writes);
    EXPECT_TRUE(rightsOf(table_, "ann").empty());
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(3), 3}}, 1));
    // A server already collected keeps its first value.
    EXPECT_EQ((Rights{{server(1), 1}, {server(2), 2}, {server(3), 3}}), reloadedRightsOf("ann"));
}

// Collections are keyed by sender and user together, so these three stay separate although they
// share kel_ or ann. An empty last chunk is enough to close one and apply what was gathered.
// Applying a list adds to the stored rights: ann keeps server 2 from msa_ when the list from kel_
// brings 1 and 4.
TEST_F(PermissionsTableTest, AnotherSenderAndAnotherUserCollectApart) {
    table_.init();
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(1), 1}}, 0));
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ann"), {{server(2), 2}}, 0));
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ben"), {{server(3), 3}}, 0));
    EXPECT_EQ(3u, table_.openCollections());
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ann"), {}, 1));
    EXPECT_EQ((Rights{{server(2), 2}}), rightsOf(table_, "ann"));
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ben"), {}, 1));
    EXPECT_EQ((Rights{{server(3), 3}}), rightsOf(table_, "ben"));
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(4), 4}}, 1));
    EXPECT_EQ((Rights{{server(1), 1}, {server(2), 2}, {server(4), 4}}), reloadedRightsOf("ann"));
}

TEST_F(PermissionsTableTest, ACollectionWhoseLastChunkNeverComesIsDroppedWhenItsTimeRunsOut) {
    table_.init();
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(1), 1}}, 0));
    clock_.advance(std::chrono::seconds(59));
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(2), 2}}, 0));
    clock_.advance(std::chrono::seconds(59));  // each chunk restarts the time
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ben"), {{server(5), 1}}, 0));
    EXPECT_EQ(2u, table_.openCollections());
    // Ann's last chunk is now 61 seconds old and ben's only 2. The closing chunk for ann thus
    // starts from nothing and stores server 3 alone; servers 1 and 2 are lost with the expired
    // collection.
    clock_.advance(std::chrono::seconds(2));  // ann's ran out, ben's did not
    ASSERT_EQ(1, table_.setUserRights(kel_, text("ann"), {{server(3), 3}}, 1));
    EXPECT_EQ((Rights{{server(3), 3}}), rightsOf(table_, "ann"));
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ben"), {}, 1));
    EXPECT_EQ((Rights{{server(5), 1}}), rightsOf(table_, "ben"));
}

TEST_F(PermissionsTableTest, ChangesAgainstWhatIsStored) {
    writePermissions(0,
                     {right(1, 1, 1, 1), right(2, 1, 2, 1), right(3, 1, 3, 3), right(4, 1, 4, 2)});
    table_.init();
    flash_.resetCounts();
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ann"), {{server(1), 1}}, 1));
    EXPECT_EQ(0u, flash_.writes);  // an equal right writes nothing
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ann"), {{server(9), 0}}, 1));
    EXPECT_EQ(0u, flash_.writes);  // NONE where there is no record writes nothing

    // Changing a right marks the old record deleted and writes a new one, since the record is not
    // rewritten in place. Server 2 moves from id 2 to id 5, one above the highest stored id. Both
    // old slots are still free afterwards, so the replacement was written elsewhere before slot 1
    // was released.
    ASSERT_EQ(1, table_.setUserRights(msa_, text("ann"), {{server(2), 2}, {server(3), 0}}, 1));
    EXPECT_EQ(0x01, readRaw(permissionsSlot(1) + 23, 1)[0]);
    EXPECT_EQ(0x01, readRaw(permissionsSlot(2) + 23, 1)[0]);
    // NONE frees its slot too, and the replacement gets a new id.
    EXPECT_EQ((std::vector<std::uint32_t>{permissionsSlot(1), permissionsSlot(2)}),
              table_.getFreeSlots());
    EXPECT_EQ(nullptr, table_.fetch(2));
    EXPECT_EQ(5u, table_.fetch(5) ? table_.fetch(5)->getPermissionsId() : 0u);
    EXPECT_EQ((Rights{{server(1), 1}, {server(2), 2}, {server(4), 2}}), reloadedRightsOf("ann"));
}

TEST_F(PermissionsTableTest, AFailedWriteIsReportedAndARevokedRightStaysUntilItsFlagIsWritten) {
    writePermissions(0, {right(1, 1, 1, 3)});
    table_.init();
    // The deleted flag has to reach the flash before the record leaves memory. If memory went
    // first, a failed write would show the right as revoked until the next load brought it back.
    // The failure is armed again for the second call.
    flash_.failWrites(0);
    EXPECT_EQ(0, table_.setUserRights(msa_, text("ann"), {{server(1), 0}}, 1));
    EXPECT_EQ((Rights{{server(1), 3}}), rightsOf(table_, "ann"));
    flash_.failWrites(0);
    EXPECT_EQ(0, table_.removeUserPermissions(text("ann")));
    EXPECT_EQ((Rights{{server(1), 3}}), reloadedRightsOf("ann"));
}

TEST_F(PermissionsTableTest, CreateFailuresGiveTheSlotBackAndLeaveNoLiveHalfRecord) {
    table_.init();
    flash_.failWrites(0, 1, true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, table_.setUserRights(msa_, text("ann"), {{server(1), 2}}, 1));
    testing::internal::GetCapturedStderr();
    // The end address is back at the start of the area, so the slot taken for the failed record
    // was returned and the next create can use it.
    EXPECT_EQ(0x608000u, table_.getEndAddress());
    EXPECT_TRUE(reloadedRightsOf("ann").empty());
    ASSERT_EQ(1, table_.create(1, server(1), 2, 0));
    EXPECT_EQ((Rights{{server(1), 2}}), reloadedRightsOf("ann"));
}

TEST_F(PermissionsTableTest, UnknownUsers) {
    table_.init();
    std::vector<UID> s;
    std::vector<int> r;
    EXPECT_EQ(0, table_.getUserRights(text("nobody"), s, r));
    // A known user without rights is a success with empty lists, while an unknown name gives 0 and
    // opens no collection.
    EXPECT_EQ(1, table_.getUserRights(text("ann"), s, r));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(0, table_.setUserRights(msa_, text("nobody"), {{server(1), 1}}, 0));
    EXPECT_EQ(0u, table_.openCollections());
    EXPECT_EQ(0, table_.removeUserPermissions(text("nobody")));
}

TEST_F(PermissionsTableTest, GetUserRightsPrintsTheTotalAHeaderAndALinePerRecord) {
    writePermissions(0, {right(1, 1, 1, 1), right(2, 2, 2, 2), right(3, 1, 3, 4)});
    table_.init();
    Debug::instance().addSwitch(Debug::STATIC_DATABASE);
    std::vector<UID> s;
    std::vector<int> r;
    testing::internal::CaptureStdout();
    table_.getUserRights(text("ann"), s, r);
    const std::string out = testing::internal::GetCapturedStdout();
    // The Debug object is shared by the whole process, so a switch left on would add output to
    // later tests.
    Debug::instance().removeSwitch(Debug::STATIC_DATABASE);
    std::ostringstream expected;
    // The total counts the whole table, 3 records, and not the two lines that follow for ann.
    expected << "PermissionsTable::getUserRights  - User :ann Total num of records = 3\n"
             << "       Uid                  Rights \n"
             << server(1) << " VIEW\n"
             << server(3) << " PREEMTIVE\n";
    EXPECT_EQ(expected.str(), out);
}

TEST_F(PermissionsTableTest, RemoveUserPermissionsRemovesOnlyThatUsersRecords) {
    writePermissions(0, {right(1, 1, 1, 1), right(2, 2, 1, 2), right(3, 1, 2, 3)});
    table_.init();
    ASSERT_EQ(1, table_.removeUserPermissions(text("ann")));
    EXPECT_FALSE(table_.refersTo(1));
    EXPECT_TRUE(reloadedRightsOf("ann").empty());
    EXPECT_EQ((Rights{{server(1), 2}}), reloadedRightsOf("ben"));
}

TEST_F(PermissionsTableTest, IdsSkipThoseHeldAndWrapWithinSixteenBits) {
    // One above 0xFFFE is 0xFFFF, which is never given, so the search wraps to 1. That id is held,
    // which leaves 2. It is stored low byte first, as 02 00.
    writePermissions(0, {right(0xFFFE, 1, 1, 1), right(1, 1, 2, 1)});
    table_.init();
    ASSERT_EQ(1, table_.create(2, server(3), 1, 0));
    EXPECT_NE(nullptr, table_.fetch(2));
    EXPECT_EQ(Bytes({0x02, 0x00}), readRaw(permissionsSlot(2), 2));
}

// Ids 0 and 0xFFFF are never given, but flash may hold them.
TEST_F(PermissionsTableTest, RecordsWithIdsNeverGivenLoadAndGo) {
    writePermissions(0, {right(0, 1, 1, 1), right(0xFFFF, 1, 2, 2)});
    table_.init();
    EXPECT_EQ(2u, table_.size());
    EXPECT_EQ((Rights{{server(1), 1}, {server(2), 2}}), rightsOf(table_, "ann"));
    ASSERT_EQ(1, table_.removeUserPermissions(text("ann")));
    EXPECT_EQ(0u, table_.size());
    EXPECT_TRUE(reloadedRightsOf("ann").empty());
}

TEST_F(PermissionsTableTest, CreationFailsCleanlyWhenNoIdIsLeft) {
    // Occupies each id from FIRST_ID to LAST_ID, all for user 2. The id is what runs out here, and
    // the failure has to come before a slot is taken or a byte is written.
    std::vector<PermissionsRecord> all;
    for (unsigned id = flashdb::FIRST_ID; id <= flashdb::LAST_ID; ++id)
        all.push_back(right(id, 2, id, 1));
    writePermissions(0, all);
    table_.init();
    ASSERT_EQ(all.size(), table_.size());
    const std::uint32_t end = table_.getEndAddress();
    flash_.resetCounts();
    testing::internal::CaptureStdout();
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    EXPECT_EQ(0, table_.setUserRights(msa_, text("ann"), {{server(1), 1}}, 1));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("no permissions id left"));
    EXPECT_EQ(0u, flash_.writes);
    EXPECT_EQ(end, table_.getEndAddress());
    // Removing record 70 makes its id the only one available. Finding user 1 under 70, where user
    // 2 was before, proves that the search came round to it.
    ASSERT_EQ(1, table_.remove(70));
    ASSERT_EQ(1, table_.create(1, server(1), 1, 0));
    EXPECT_EQ(1u, table_.fetch(70)->getUserId());
}

TEST_F(PermissionsTableTest, ClearEmptiesMemoryOnly) {
    writePermissions(0, {right(4, 1, 1, 1)});
    table_.init();
    ASSERT_EQ(1, table_.clear());
    EXPECT_EQ(0u, table_.size());
    EXPECT_EQ(1u, table_.getNextPermissionsId());
    EXPECT_EQ(0x608000u, table_.getEndAddress());
    // The record is still in the flash, so a new table loads it again; erasing the area is left to
    // the caller.
    EXPECT_EQ(1u, reloadedRightsOf("ann").size());
}

}  // namespace
}  // namespace storetest
