/*
 * Puts encoded records and raw bytes into the board's flash and reads them back, so a test can
 * prepare or inspect storage without going through a table. Each transfer opens its own FlashNode
 * session instead of using flash_, so it adds nothing to that object's write count.
 */
#include "store/test/StoreFixture.h"

#include "store/DatabaseLayout.h"
#include "store/FlashDatabase.h"

namespace storetest {

void StoreTest::writeRaw(std::uint32_t address, const Bytes& bytes) {
    auto session = FlashNode().open();
    ASSERT_TRUE(session);
    ASSERT_EQ(FlashSession::Step::Done, session->write(address, bytes.data(), bytes.size()));
}

Bytes StoreTest::readRaw(std::uint32_t address, std::size_t n) {
    Bytes bytes(n);
    auto session = FlashNode().open();
    // ASSERT_TRUE cannot be used in a function that returns a value, so the session is tested
    // again below.
    EXPECT_TRUE(session);
    if (session) {
        EXPECT_EQ(FlashSession::Step::Done, session->read(address, bytes.data(), n));
    }
    return bytes;
}

void StoreTest::writeUsers(std::uint32_t firstSlot, const std::vector<UserRecord>& records) {
    Bytes bytes;
    for (const UserRecord& r : records) {
        auto b = r.toBytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    writeRaw(userSlot(firstSlot), bytes);
}

void StoreTest::writePermissions(std::uint32_t firstSlot,
                                 const std::vector<PermissionsRecord>& records) {
    Bytes bytes;
    for (const PermissionsRecord& r : records) {
        auto b = r.toBytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    writeRaw(permissionsSlot(firstSlot), bytes);
}

}  // namespace storetest
