#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "sim/nodes/FlashNode.h"
#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"
#include "store/RecordIo.h"
#include "store/test/StoreFixture.h"

namespace storetest {
namespace {

using sim::kernel::boardFlash;
using sim::kernel::restartBoardFlash;

const UID SENDER(0, 0, 0, 1, 0, 0, UID::MSA, 0);

// What a restarted board finds in one area: the names or ids of the live
// records before the first blank slot, and whether a live record lies
// behind it (hidden from the scan).
struct AreaContents {
    std::set<unsigned> live;
    bool hidden = false;
};

// The two sectors that each run writes afresh, and their rights slots; the
// rest of the region stays blank.
constexpr std::size_t WRITTEN_BYTES = 2 * flashdb::ERASE_BLOCK;
constexpr unsigned WRITTEN_RIGHTS_SLOTS =
    (flashdb::REGION_START + WRITTEN_BYTES - flashdb::PERMISSIONS_AREA.start) / 24;

// Each case starts from a region written afresh and cuts the power of the
// board's flash after 0, 1, 2... 31 operations of the store's operation, then
// after twice as many each time (a sector rewrite takes some 8,000), until one
// run finishes with the power on; after each cut the board restarts and a
// fresh store loads what the chips kept. The first run writes the region
// through the node; the later ones put the same bytes back into the flash
// image while the board is off.
class PowerCutTest : public StoreTest {
protected:
    void SetUp() override {
        sim::kernel::registerFlashNode();
        ASSERT_TRUE(restartBoardFlash());
    }
    void TearDown() override { EXPECT_TRUE(restartBoardFlash()); }

    using Setup = std::function<void()>;
    using Operation = std::function<void(PersistDB&)>;
    using Check = std::function<void(PersistDB&, unsigned cut)>;

    // The number of runs, the last of them uncut.
    unsigned everyCut(const Setup& setup, const Operation& operation, const Check& check) {
        unsigned runs = 0;
        Bytes written;
        for (unsigned cut = 0;; cut = cut < 32 ? cut + 1 : cut * 2) {
            if (runs == 0) {
                writeRaw(flashdb::REGION_START, Bytes(WRITTEN_BYTES, 0xFF));
                setup();
                EXPECT_TRUE(restartBoardFlash());
                written = imageBytes(flashdb::REGION_START, WRITTEN_BYTES);
            } else {
                EXPECT_TRUE(restartBoardFlash());
                writeImage(flashdb::REGION_START, written);
            }
            const bool finished = cutDuring(cut, operation);
            EXPECT_TRUE(restartBoardFlash());
            PersistDB after(flash_);
            after.load();
            check(after, cut);
            ++runs;
            if (testing::Test::HasFatalFailure() || finished) return runs;
        }
    }

    // Runs the operation on a store loaded from the flash, the power cut
    // after `cut` operations of the flash; true when it finished powered.
    bool cutDuring(unsigned cut, const Operation& operation) {
        {
            PersistDB db(flash_);
            db.load();
            boardFlash()->cutPowerAfter(cut);
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            operation(db);
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
        }
        return boardFlash()->powered();
    }

    // The flash image file, read and written past the node.
    std::string imagePath() const { return root_.path() + sim::kernel::FLASH_IMAGE; }
    Bytes imageBytes(std::uint32_t address, std::size_t n) {
        Bytes bytes(n);
        std::ifstream image(imagePath(), std::ios::binary);
        image.seekg(address);
        image.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
        EXPECT_TRUE(image.good());
        return bytes;
    }
    void writeImage(std::uint32_t address, const Bytes& bytes) {
        std::fstream image(imagePath(), std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(address);
        image.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(image.good());
    }

    AreaContents scanArea(const flashdb::Area& area, unsigned slots) {
        AreaContents contents;
        const Bytes bytes = imageBytes(area.start, slots * area.slotSize);
        bool blankSeen = false;
        for (unsigned k = 0; k < slots; ++k) {
            const std::uint8_t* slot = &bytes[k * area.slotSize];
            SlotState state = slotState(slot, area.deletedOffset);
            if (state == SlotState::Blank) blankSeen = true;
            if (state != SlotState::Live) continue;
            if (blankSeen) contents.hidden = true;
            if (!blankSeen) contents.live.insert(readId(slot));
        }
        return contents;
    }

    // Nothing is hidden, and a new user and right overwrite nothing live.
    void expectSoundAfterRestart(PersistDB& db) {
        EXPECT_FALSE(scanArea(flashdb::USER_AREA, flashdb::USER_AREA.slots()).hidden);
        EXPECT_FALSE(scanArea(flashdb::PERMISSIONS_AREA, WRITTEN_RIGHTS_SLOTS).hidden);
        const std::size_t users = db.users().size();
        const std::size_t rights = db.permissions().size();
        const unsigned erases = boardFlash()->totalErases();
        testing::internal::CaptureStdout();
        const int created = db.createUser(text("probe"), text("pw"), 1);
        const int granted = db.setUserRights(SENDER, text("probe"), {{server(77), 1}}, 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(1, created);
        ASSERT_EQ(1, granted);
        EXPECT_EQ(erases, boardFlash()->totalErases());  // into blank slots
        PersistDB again(flash_);
        again.load();
        EXPECT_EQ(users + 1, again.users().size());
        EXPECT_EQ(rights + 1, again.permissions().size());
    }

    // Three accounts, and two rights of ann.
    void threeUsers() {
        writeUsers(0, {user(1, "admin", 15), user(2, "ann", 1, "old"), user(3, "bob")});
        writePermissions(0, {right(1, 2, 1, 1), right(2, 2, 2, 2)});
    }
    // The three accounts, and rights of ann in every slot from the area's
    // start into the second sector of the region.
    static constexpr std::uint32_t FIRST_SECTOR_END = flashdb::REGION_START + flashdb::ERASE_BLOCK;
    static unsigned rightsPastTheFirstSector() {
        return (FIRST_SECTOR_END + 0x8000 - flashdb::PERMISSIONS_AREA.start) / 24;
    }
    void threeUsersAndRightsPastTheFirstSector() {
        writeUsers(0, {user(1, "admin", 15), user(2, "ann", 1, "old"), user(3, "bob")});
        std::vector<PermissionsRecord> rights;
        for (unsigned k = 0; k < rightsPastTheFirstSector(); ++k)
            rights.push_back(right(k + 1, 2, k, 1 + k % 4));
        writePermissions(0, rights);
    }
    void expectUser(PersistDB& db, const char* name, const char* password) {
        const UserRecord* r = db.users().fetch(text(name));
        ASSERT_NE(nullptr, r) << name;
        EXPECT_EQ(text(password), r->getPassword()) << name;
    }
    std::map<UID, int> rightsOf(PersistDB& db, const char* name) {
        std::vector<UID> s;
        std::vector<int> r;
        db.getUserRights(text(name), s, r);
        std::map<UID, int> held;
        for (std::size_t i = 0; i < s.size(); ++i) held[s[i]] = r[i];
        return held;
    }
};

TEST_F(PowerCutTest, CreateIntoABlankSlot) {
    const unsigned runs = everyCut(
        [this] { threeUsers(); }, [](PersistDB& db) { db.createUser(text("new"), text("pw"), 15); },
        [this](PersistDB& db, unsigned) {
            expectUser(db, "admin", "pw");
            expectUser(db, "ann", "old");
            expectUser(db, "bob", "pw");
            if (const UserRecord* r = db.users().fetch(text("new"))) {
                EXPECT_EQ(text("pw"), r->getPassword());
                EXPECT_EQ(15u, r->getPriority());
            }
            EXPECT_EQ(2u, rightsOf(db, "ann").size());
            expectSoundAfterRestart(db);
        });
    EXPECT_GT(runs, 1u);
    EXPECT_EQ(0u, boardFlash()->totalErases());
}

TEST_F(PowerCutTest, UpdateIntoABlankSlotNeverLosesTheAccount) {
    everyCut([this] { threeUsers(); },
             [](PersistDB& db) { db.updateUser(text("ann"), text("ann"), text("new"), 15); },
             [this](PersistDB& db, unsigned cut) {
                 const UserRecord* r = db.users().fetch(text("ann"));
                 ASSERT_NE(nullptr, r) << cut;
                 EXPECT_EQ(2u, r->getUserId());
                 const bool updated = r->getPassword() == text("new");
                 EXPECT_TRUE(updated || r->getPassword() == text("old"));
                 EXPECT_EQ(updated ? 15u : 1u, r->getPriority());
                 std::vector<UnicodeString> n, p;
                 std::vector<int> pr;
                 db.getUserList(n, pr, p);
                 const auto copies = std::count(n.begin(), n.end(), text("ann"));
                 EXPECT_EQ(1, copies);
                 EXPECT_EQ(2u, rightsOf(db, "ann").size());
                 expectUser(db, "bob", "pw");
                 expectSoundAfterRestart(db);
                 // Every copy a cut left goes with the account.
                 testing::internal::CaptureStdout();
                 ASSERT_EQ(1, db.removeUser(text("ann")));
                 testing::internal::GetCapturedStdout();
                 PersistDB again(flash_);
                 again.load();
                 EXPECT_EQ(nullptr, again.users().fetch(text("ann"))) << cut;
             });
}

TEST_F(PowerCutTest, RemoveAndRevoke) {
    everyCut([this] { threeUsers(); }, [](PersistDB& db) { db.removeUser(text("ann")); },
             [this](PersistDB& db, unsigned) {
                 expectUser(db, "bob", "pw");
                 const bool annLeft = db.users().fetch(text("ann")) != nullptr;
                 // The rights go first: a removed account leaves none behind.
                 if (!annLeft) {
                     EXPECT_FALSE(db.permissions().refersTo(2));
                 }
                 expectSoundAfterRestart(db);
             });
}

TEST_F(PowerCutTest, SetRights) {
    everyCut([this] { threeUsers(); },
             [](PersistDB& db) {
                 db.setUserRights(SENDER, text("ann"),
                                  {{server(1), 3}, {server(2), 0}, {server(3), 4}}, 1);
             },
             [this](PersistDB& db, unsigned) {
                 const std::map<UID, int> held = rightsOf(db, "ann");
                 for (const auto& [s, r] : held) {
                     const bool before = (s == server(1) && r == 1) || (s == server(2) && r == 2);
                     const bool after = (s == server(1) && r == 3) || (s == server(3) && r == 4);
                     EXPECT_TRUE(before || after);
                 }
                 expectUser(db, "ann", "old");
                 expectSoundAfterRestart(db);
             });
}

// The region is erased from its top down: a cut clear keeps the users and
// the rights below the sectors it reached, and hides nothing behind a blank
// slot. Only the rights slot that straddles the end of the first sector may
// be left with its tail erased.
TEST_F(PowerCutTest, ClearWithRightsPastTheFirstSector) {
    const unsigned all = rightsPastTheFirstSector();
    const unsigned belowSecondSector =
        (FIRST_SECTOR_END - flashdb::PERMISSIONS_AREA.start + 23) / 24;
    everyCut(
        [this] { threeUsersAndRightsPastTheFirstSector(); },
        [](PersistDB& db) { db.clearUserList(); },
        [&](PersistDB& db, unsigned cut) {
            const std::size_t users = db.users().size();
            const std::size_t rights = db.permissions().size();
            EXPECT_TRUE(users == 0 || users == 3) << cut;
            EXPECT_TRUE(rights == 0 || rights == all || (users == 3 && rights == belowSecondSector))
                << cut << ": " << rights;
            for (unsigned id = 1; id < belowSecondSector && id <= rights; ++id) {
                const PermissionsRecord* r = db.permissions().fetch(id);
                ASSERT_NE(nullptr, r) << id;
                EXPECT_EQ(server(id - 1), r->getServerUid());
            }
            expectSoundAfterRestart(db);
        });
}

// The wipe marker goes last, so a wipe cut short is done again at the next
// start, rights past the first sector and all.
TEST_F(PowerCutTest, TheStartUpWipe) {
    everyCut(
        [this] {
            threeUsersAndRightsPastTheFirstSector();
            writeRaw(flashdb::REGION_START, Bytes(flashdb::WIPE_MARKER, flashdb::WIPE_MARKER + 4));
        },
        [](PersistDB& db) { db.init(); },
        [this](PersistDB& db, unsigned) {
            testing::internal::CaptureStdout();
            const int opened = db.init();
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(1, opened);
            std::vector<UnicodeString> n, p;
            std::vector<int> pr;
            db.getUserList(n, pr, p);
            EXPECT_EQ(std::vector<UnicodeString>{text(PersistDB::ADMIN_NAME)}, n);
            EXPECT_EQ(0u, db.permissions().size());
            expectSoundAfterRestart(db);
        });
}

// Reusing a deleted slot rewrites the first sector: a cut inside it loses
// what the driver had not yet written back. Measured, not prevented.
TEST_F(PowerCutTest, ReusingADeletedSlotPutsTheSectorAtRisk) {
    std::vector<UserRecord> all;
    for (unsigned k = 0; k < 20; ++k)
        all.push_back(user(k + 1, ("u" + std::to_string(k + 1)).c_str()));
    std::vector<PermissionsRecord> rights;
    for (unsigned k = 0; k < 20; ++k) rights.push_back(right(k + 1, k + 1, k, 1));
    const Setup setup = [&] {
        writeUsers(0, all);
        writeRaw(userSlot(20), Bytes((flashdb::USER_AREA.slots() - 20) * 90, 0x00));  // deleted
        writeRaw(userSlot(4) + 89, {0x01});
        writePermissions(0, rights);
    };
    unsigned worstUsers = 0, worstRights = 0, cutsLosing = 0, cutsGarbling = 0;
    unsigned runs = 0;
    for (unsigned cut :
         {0u, 1u, 2u, 3u, 100u, 1000u, 4000u, 8000u, 8190u, 8192u, 8193u, 8194u, 9000u}) {
        writeRaw(flashdb::REGION_START, Bytes(flashdb::ERASE_BLOCK * 2, 0xFF));
        setup();
        ASSERT_TRUE(restartBoardFlash());
        const bool finished =
            cutDuring(cut, [](PersistDB& db) { db.createUser(text("reuse"), text("pw"), 1); });
        ASSERT_TRUE(restartBoardFlash());
        PersistDB after(flash_);
        after.load();
        unsigned lostUsers = 0;
        for (unsigned k = 1; k <= 20; ++k) {
            if (k != 5 && !after.users().fetch(text(("u" + std::to_string(k)).c_str())))
                ++lostUsers;
        }
        const std::size_t known = 19 - lostUsers + (after.users().fetch(text("reuse")) ? 1 : 0);
        cutsGarbling += after.users().size() > known ? 1 : 0;
        const unsigned lostRights = 20 - static_cast<unsigned>(after.permissions().size());
        worstUsers = std::max(worstUsers, lostUsers);
        worstRights = std::max(worstRights, lostRights);
        cutsLosing += lostUsers + lostRights > 0 ? 1 : 0;
        ++runs;
        if (finished) {
            EXPECT_EQ(0u, lostUsers + lostRights);
            EXPECT_NE(nullptr, after.users().fetch(text("reuse")));
            break;
        }
    }
    std::cout << "reuse of a deleted user slot: " << cutsLosing << " of " << runs
              << " cut points lose records, " << cutsGarbling
              << " leave a record written in part; at worst " << worstUsers << " of 19 users and "
              << worstRights << " of 20 rights are lost\n";
    EXPECT_GT(cutsLosing, 0u);
}

}  // namespace
}  // namespace storetest
