/*
 * Checks the byte layout of user and rights records, the rule that sorts a slot into blank,
 * deleted or live, and how saving and deleting reach the flash. The layout tests work in memory,
 * encoding with toBytes() and decoding through the constructor that takes bytes. The flash tests
 * go through the fixture's flash_, first with writes that succeed, then with opens and writes made
 * to fail, where a result of 0 and a message on stderr are expected.
 */
#include <gtest/gtest.h>

#include "sim/kernel/Kernel.h"
#include "store/DatabaseLayout.h"
#include "store/RecordIo.h"
#include "store/test/StoreFixture.h"

namespace storetest {
namespace {

TEST(UserRecordBytes, FieldsSitWhereTheLayoutSays) {
    UnicodeString name = text("alice");
    // 258 is 0x0102, so its two bytes differ and show that the low byte comes first.
    UserRecord record(258, name, text("0123456789abcde"), UserRecord::SUPERUSER, userSlot(0));
    UserRecord::Bytes b = record.toBytes();
    EXPECT_EQ(0x02, b[0]);
    EXPECT_EQ(0x01, b[1]);
    const Bytes nameBytes = {0, 'a', 0, 'l', 0, 'i', 0, 'c', 0, 'e'};
    EXPECT_EQ(nameBytes, Bytes(b.begin() + 2, b.begin() + 12));
    EXPECT_EQ(Bytes(20, 0), Bytes(b.begin() + 12, b.begin() + 32));  // five characters, then zeros
    // The password starts at byte 32 and takes two bytes per character, high byte first, so the
    // low byte of the fifteenth lands at 32 + 29 = 61.
    EXPECT_EQ('e', b[61]);  // fifteen characters fill the password's 30 bytes
    EXPECT_EQ(0xFF, b[62]);
    EXPECT_EQ(Bytes(27, 0xFF), Bytes(b.begin() + 63, b.end()));  // fill and live flag

    // The address is not part of the stored bytes: the record was built for slot 0 but reports
    // slot 3, as passed here.
    UserRecord back(b, userSlot(3));
    EXPECT_EQ(258u, back.getUserId());
    EXPECT_EQ(name, back.getUserName());
    EXPECT_EQ(text("0123456789abcde"), back.getPassword());
    EXPECT_EQ(255u, back.getPriority());
    EXPECT_EQ(userSlot(3), back.getFlashAddress());
}

TEST(UserRecordBytes, IdAndPriorityAreCutToTheirWidthsAndTheFlagIsAlwaysWrittenLive) {
    // The id keeps its low 16 bits, 0x2345, stored as 45 23; the priority keeps its low 8, so
    // 0x10F becomes 0x0F.
    UserRecord record(0x12345, text("x"), text("y"), 0x10F, 0);
    UserRecord::Bytes b = record.toBytes();
    EXPECT_EQ(0x45, b[0]);
    EXPECT_EQ(0x23, b[1]);
    EXPECT_EQ(0x0F, b[62]);
    EXPECT_EQ(0xFF, b[89]);
}

TEST(PermissionsRecordBytes, FieldsSitWhereTheLayoutSays) {
    const UID uid(1, 2, 3, 4, 5, 6, UID::CIP, 8);
    PermissionsRecord record(0x1234, 258, uid, PermissionsRecord::POWER, 0, permissionsSlot(1));
    PermissionsRecord::Bytes b = record.toBytes();
    // In order: record id and user id, low byte first, eight UID bytes with the type at index 10,
    // rights, reserved, then fill up to the live flag at 23.
    const Bytes expected = {0x34, 0x12, 0x02, 0x01, 1,    2,    3,    4,    5,    6,    0x10, 8,
                            3,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, Bytes(b.begin(), b.end()));

    PermissionsRecord back(b, permissionsSlot(1));
    EXPECT_EQ(0x1234u, back.getPermissionsId());
    EXPECT_EQ(258u, back.getUserId());
    EXPECT_EQ(uid, back.getServerUid());
    EXPECT_EQ(3u, back.getRights());
    EXPECT_EQ(0u, back.getReserved());
}

TEST(PermissionsRecordBytes, AServerOfUnknownTypeReadsBackWithTypeZero) {
    PermissionsRecord::Bytes b = right(1, 1, 1, 1).toBytes();
    // Overwrites the type byte inside the stored UID, since a damaged or foreign slot must still
    // decode.
    b[flashdb::PERMISSIONS_SERVER + 6] = 0x99;
    EXPECT_EQ(0u, PermissionsRecord(b, 0).getServerUid().getType());
}

TEST(SlotRule, BlankDeletedAndLive) {
    struct Case {
        std::uint8_t first, second, third, flag;
        SlotState state;
    };
    // Blank takes 0xFF in all three leading bytes and wins over the flag, so an id of 0xFFFF with
    // a third byte of 0x00 still counts as live. Otherwise both 0x01 and 0x00 in the flag mean
    // deleted.
    const Case cases[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, SlotState::Blank},   {0xFF, 0xFF, 0xFF, 0x01, SlotState::Blank},
        {0xFF, 0xFF, 0x00, 0xFF, SlotState::Live},    {0x01, 0x00, 0x00, 0x01, SlotState::Deleted},
        {0x01, 0x00, 0x00, 0x00, SlotState::Deleted}, {0x01, 0x00, 0x00, 0xFF, SlotState::Live},
    };
    for (const Case& c : cases) {
        // The bytes between the third and the flag stay zero, so the blank cases also show that
        // the rule does not look at them.
        Bytes slot(90, 0);
        slot[0] = c.first;
        slot[1] = c.second;
        slot[2] = c.third;
        slot[89] = c.flag;
        EXPECT_EQ(c.state, slotState(slot.data(), 89))
            << int(c.first) << " " << int(c.third) << " " << int(c.flag);
    }
}

using RecordFlashTest = StoreTest;

TEST_F(RecordFlashTest, SaveWritesTheSlotAndDeletingWritesOnlyTheFlag) {
    UserRecord record(7, text("bob"), text("pw"), UserRecord::USER, userSlot(2));
    ASSERT_EQ(1, record.saveToFlash(flash_));
    auto saved = record.toBytes();
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), readRaw(userSlot(2), 90));
    ASSERT_EQ(1, record.setDeletedFlag(flash_));
    EXPECT_TRUE(record.isDeleted());
    // Only the expected flag byte changes; comparing all 90 bytes shows that the delete left the
    // other 89 as saved.
    saved[89] = 0x01;
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), readRaw(userSlot(2), 90));

    PermissionsRecord p(3, 7, server(1), 1, 0, permissionsSlot(0));
    ASSERT_EQ(1, p.saveToFlash(flash_));
    ASSERT_EQ(1, p.setDeletedFlag(flash_));
    // The flag is the last byte of the 24-byte rights slot.
    EXPECT_EQ(0x01, readRaw(permissionsSlot(0) + 23, 1)[0]);
}

TEST_F(RecordFlashTest, FailuresAreReportedAndTheDeletedFieldIsSetAnyway) {
    UserRecord record(7, text("bob"), text("pw"), UserRecord::USER, userSlot(0));
    testing::internal::CaptureStderr();
    flash_.failOpens(1);
    EXPECT_EQ(0, record.saveToFlash(flash_));
    flash_.failWrites(0);
    EXPECT_EQ(0, record.saveToFlash(flash_));
    flash_.failWrites(0);
    EXPECT_EQ(0, PermissionsRecord(1, 1, server(1), 1, 0, permissionsSlot(0)).saveToFlash(flash_));
    std::string err = testing::internal::GetCapturedStderr();
    // Both failures return 0, so only the message tells a failed open from a failed write.
    EXPECT_NE(std::string::npos, err.find("UserRecord::saveToFlash - open"));
    EXPECT_NE(std::string::npos, err.find("UserRecord::saveToFlash - write"));
    EXPECT_NE(std::string::npos, err.find("PermissionsRecord::saveToFlash - write"));

    flash_.failWrites(0);
    EXPECT_EQ(0, record.setDeletedFlag(flash_));
    // After a failed write the record in memory counts as deleted although the call returned 0, so
    // callers need the result to know whether the flash agrees.
    EXPECT_TRUE(record.isDeleted());
}

// A record across a sector boundary that the driver writes only in part: the
// short count is a failure.
TEST_F(RecordFlashTest, APartialCountFromTheDriverIsAFailure) {
    // The 24-byte slot starts 8 bytes before the boundary at 0x640000, leaving 16 bytes for the
    // next sector.
    const std::uint32_t acrossSectors = 0x63FFF8;
    PermissionsRecord p(1, 1, server(1), 1, 0, acrossSectors);
    sim::kernel::injectFailure(sim::kernel::Service::CopyFromUser, 1, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, p.saveToFlash(flash_));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "PermissionsRecord::saveToFlash - write"));
}

}  // namespace
}  // namespace storetest
