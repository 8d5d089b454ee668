/*
 * Feeds user-database messages to the installed handling without a network and checks what it
 * returns, what it sends and what it stores. A test passes a message with its source and port to
 * from(), then takes the recorded reply before the next request, so that each check sees only its
 * own answer. The state is compared in the live store, in a second store loaded from the same fake
 * flash, or in both; the second shows what would survive a restart. Making the flash refuse writes
 * tells requests that store something from those that do not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FactoryFixture.h"
#include "comms/DezeduFactoryFilter.h"
#include "dezedu/Database.h"
#include "dezedu/DatabaseRights.h"
#include "dezedu/DatabaseServerList.h"
#include "dezedu/DatabaseUser.h"
#include "dezedu/DatabaseUserData.h"
#include "dezedu/DatabaseUserList.h"
#include "handling/DatabaseHandlingKel.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/store/FakeFlash.h"
#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"

namespace keltest {
namespace {

using Rights = std::map<UID, int>;
using Names = std::vector<UnicodeString>;

constexpr int NONE = -1;  // no reply expected
// The source decides the form of a list: a request from this UID is answered with one whole Net
// message, one from another unit such as kelUp1 with chunks that carry a last-packet flag.
const UID msa = uid(UID::MSA, 9);

UnicodeString name(const char* text) {
    return sim::unicodeText(text);
}

// keys() and values() walk the same ordered map, so entry i of one belongs to entry i of the
// other, as the messages' parallel lists need. {{cipA, 2}, {cipR, 4}} gives {cipA, cipR} and {2,
// 4}.
std::vector<UID> keys(const Rights& rights) {
    std::vector<UID> out;
    for (const auto& entry : rights) out.push_back(entry.first);
    return out;
}

std::vector<std::uint32_t> values(const Rights& rights) {
    std::vector<std::uint32_t> out;
    for (const auto& entry : rights) out.push_back(static_cast<std::uint32_t>(entry.second));
    return out;
}

// The handling installed as start-up installs it, over a store of its own in
// memory, on the small unit of the factory tests.
class DatabaseHandlingKelTest : public FactoryTest {
protected:
    // The expected result message, written by offset and not with the message class, so that a
    // mistake in the class's serialisation shows up too.
    static Bytes result(const UID& to, std::uint32_t purpose, std::uint32_t ok) {
        Bytes bytes = addressed(DatabaseResult::TYPE, DatabaseResult::STREAM_SIZE, to, self);
        bytes[20] = static_cast<std::uint8_t>(purpose);
        bytes[21] = static_cast<std::uint8_t>(ok);
        return bytes;
    }
    // The expected user data message: purpose at offset 20, name from offset 22 with two bytes for
    // each character. The user name must be plain ASCII, since one char fills one character.
    static Bytes userData(const UID& to, std::uint32_t purpose, const char* user) {
        Bytes bytes = addressed(DatabaseUserData::TYPE, DatabaseUserData::STREAM_SIZE, to, self);
        bytes[20] = static_cast<std::uint8_t>(purpose);
        for (std::size_t i = 0; user[i] != '\0'; ++i) {
            // The low byte comes first and the high byte stays as addressed() left it: for "ann",
            // 0x61 goes to offset 22 and 0x6E to offsets 24 and 26.
            bytes[22 + 2 * i] = static_cast<std::uint8_t>(user[i]);
        }
        return bytes;
    }

    // The store fills two parallel lists. Joining them in a map makes comparisons independent of
    // the store's order; a server listed twice would collapse into one entry, the later one
    // winning.
    Rights rightsOf(PersistDB& store, const char* user) {
        std::vector<UID> servers;
        std::vector<int> rights;
        store.getUserRights(name(user), servers, rights);
        Rights out;
        for (std::size_t i = 0; i < servers.size(); ++i) out[servers[i]] = rights[i];
        return out;
    }
    Rights rightsOf(const char* user) { return rightsOf(store_, user); }
    // In name order.
    static Names userNames(PersistDB& store) {
        Names names, passwords;
        std::vector<int> priorities;
        store.getUserList(names, priorities, passwords);
        std::sort(names.begin(), names.end());
        return names;
    }
    // What a restart would load from the flash.
    std::unique_ptr<PersistDB> reloaded() {
        // Calls load() and not init(), as the tests expect exactly the users the flash holds, and
        // none at all after a clear.
        auto store = std::make_unique<PersistDB>(flash_);
        store->load();
        return store;
    }

    // Puts a user straight into the store with password "pw" and priority 1, so no reply is left
    // to take. It needs a flash that accepts writes, so tests call it before failWrites(). A
    // failed ASSERT leaves only this helper, not the test.
    void store(const char* user, const Rights& rights = {}) {
        ASSERT_EQ(1, store_.createUser(name(user), name("pw"), 1));
        if (!rights.empty()) {
            ASSERT_EQ(1, store_.setUserRights(msa, name(user), rights, 1));
        }
    }

    // The order of these four members matters: each is built from the one above it, and
    // destruction runs the other way, so the handling and its store outlive installed_.
    sim::FakeFlash flash_;
    PersistDB store_{flash_};
    DatabaseHandlingKel handling_{store_};
    sim::ScopedInstall<DatabaseMessageHandling> installed_{handling_};
};

TEST_F(DatabaseHandlingKelTest, UserRequestsAreAnsweredToTheirSourceWithTheStoresResult) {
    struct Step {
        // A function and not a result, so that the request is sent when the loop reaches the step
        // and not while the table is built.
        std::function<int()> send;
        std::uint32_t purpose;
        std::uint32_t ok;
    };
    const auto create = [](const char* user, const char* pw, std::uint32_t priority) {
        // Captures by value, because the returned lambda outlives the parameters; the pointers
        // stay good since they point to string literals.
        return [=] {
            return from(msa, 121, DatabaseNewUserKel(self, name(user), name(pw), priority));
        };
    };
    const auto update = [](const char* old, const char* now, const char* pw, std::uint32_t prio) {
        return [=] {
            return from(msa, 121,
                        DatabaseUpdateUserKel(self, name(old), name(now), name(pw), prio));
        };
    };
    const auto remove = [](const char* user) {
        return [=] { return from(msa, 121, DatabaseDeleteUserKel(self, name(user))); };
    };
    // The steps build on each other. The second create fails because ann exists, the rename to bob
    // because that name is taken, and the update and the deletion of zed because no such user is
    // stored. What remains is ann with password pw2 and priority 15.
    const Step steps[] = {
        {create("ann", "pw", 1), DatabaseResult::USER_CREATED, 1},
        {create("ann", "other", 15), DatabaseResult::USER_CREATED, 0},
        {create("bob", "pw", 1), DatabaseResult::USER_CREATED, 1},
        {update("ann", "ann", "pw2", 15), DatabaseResult::UPDATED_USER, 1},
        {update("ann", "bob", "pw3", 1), DatabaseResult::UPDATED_USER, 0},
        {update("zed", "amy", "pw", 1), DatabaseResult::UPDATED_USER, 0},
        {remove("zed"), DatabaseResult::USER_DELETED, 0},
        {remove("bob"), DatabaseResult::USER_DELETED, 1},
    };
    unsigned annId = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // For these requests the handling returns the same value that it sends in the reply's
        // result byte.
        EXPECT_EQ(static_cast<int>(steps[i].ok), steps[i].send());
        EXPECT_EQ(result(msa, steps[i].purpose, steps[i].ok), onlyReply(121));
        // Taken right after ann is created; the same id must remain after the updates and after a
        // reload.
        if (i == 0) annId = store_.users().fetch(name("ann"))->getUserId();
    }
    const std::unique_ptr<PersistDB> restarted = reloaded();
    // The live store and the one loaded from the flash must agree, so a change made only in memory
    // or only on the flash fails here.
    for (PersistDB* store : {&store_, restarted.get()}) {
        EXPECT_EQ(Names{name("ann")}, userNames(*store));
        EXPECT_EQ(annId, store->users().fetch(name("ann"))->getUserId());
        EXPECT_EQ(1, store->loginUser(name("ann"), name("pw2"))) << "an administrator now";
    }
}

TEST_F(DatabaseHandlingKelTest, DeletingAUserTakesItsRightsWithIt) {
    store("ann", {{cipA, 2}, {cipR, 4}});
    EXPECT_EQ(1, from(kelUp1, 3, DatabaseDeleteUserKel(self, name("ann"))));
    EXPECT_EQ(result(kelUp1, DatabaseResult::USER_DELETED, 1), onlyReply(3));
    // Creating ann again under the same name would bring out rights that the deletion had left
    // behind for her.
    store("ann");
    EXPECT_EQ(Rights{}, rightsOf("ann"));
    EXPECT_EQ(Rights{}, rightsOf(*reloaded(), "ann"));
}

TEST_F(DatabaseHandlingKelTest, RequestsThatStoreNothingAreAnsweredTrue) {
    struct Case {
        std::function<int()> send;
        std::uint32_t purpose;
    };
    const Case cases[] = {
        {[] { return from(kelUp1, 3, DatabaseKel(self, Database::CLEAR_SERVERS)); },
         DatabaseResult::SERVER_DB_CLEARED},
        {[] { return from(kelUp1, 3, DatabaseKel(self, Database::START_DB_SYNC)); },
         DatabaseResult::STARTED_DB_SYNC},
        {[] { return from(kelUp1, 3, DatabaseKel(self, Database::EXIT_DB_SYNC)); },
         DatabaseResult::EXITED_DB_SYNC},
        {[] { return from(kelUp1, 3, DatabaseUpdateNameKel(self, cipA, name("new"))); },
         DatabaseResult::CHANGED_NAME},
        {[] {
             return from(kelUp1, 3,
                         DatabaseServerListNetKel(self, {name("x"), name("y")}, {cipR, cipS}));
         },
         DatabaseResult::GOT_SERVER_LIST},
    };
    // The user goes in while writes still work. After that every write fails, so an answer of TRUE
    // shows that the request did not depend on one.
    store("ann");
    flash_.failWrites(0, sim::FakeFlash::ALWAYS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        // The return value is left unchecked here; the reply alone counts.
        c.send();
        EXPECT_EQ(result(kelUp1, c.purpose, 1), onlyReply(3));
    }
    EXPECT_EQ(Names{name("ann")}, userNames(store_));
}

TEST_F(DatabaseHandlingKelTest, MessagesWithoutAnActionGetNoReply) {
    std::vector<std::function<int()>> sends;
    for (std::uint32_t purpose : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 15u, 255u}) {
        // The purpose is captured by value, since each lambda runs long after its loop variable is
        // gone.
        sends.push_back([=] { return from(kelUp1, 3, DatabaseKel(self, purpose)); });
    }
    for (std::uint32_t purpose : {2u, 3u, 4u}) {
        sends.push_back(
            [=] { return from(kelUp1, 3, DatabaseUserDataKel(self, purpose, name("ann"))); });
    }
    // These three are a result and the chunked forms of the two lists. The Net forms of the same
    // lists do get a reply, GOT_USER_LIST and GOT_SERVER_LIST.
    sends.push_back([] { return from(kelUp1, 3, DatabaseResultKel(self, 7, 1)); });
    sends.push_back([] { return from(kelUp1, 3, DatabaseUserListKel(self, 1, {}, {}, {})); });
    sends.push_back([] { return from(kelUp1, 3, DatabaseServerListKel(self, 1, {}, {})); });
    // With ann stored, the silence on the user data messages comes from their purposes and not
    // from an unknown user.
    store("ann");
    for (std::size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        sends[i]();
        EXPECT_TRUE(takeSent().empty());
    }
}

TEST_F(DatabaseHandlingKelTest, CommissioningIsSwitchedAndEachRequestAnswered) {
    // The filter is one object for the whole process. The last steps switch commissioning off
    // again, so later tests do not start with it on.
    DezeduFactoryFilter& filter = DezeduFactoryFilter::instance();
    struct Step {
        std::uint32_t purpose;
        int mode;
        std::uint32_t reply;
    };
    // Each request comes twice: a second start or exit leaves the mode as it is and is answered
    // like the first.
    for (const Step& s : {Step{Database::START_COMMISION, 1, DatabaseResult::STARTED_COMMISION},
                          Step{Database::START_COMMISION, 1, DatabaseResult::STARTED_COMMISION},
                          Step{Database::EXIT_COMMISION, 0, DatabaseResult::EXITED_COMMISION},
                          Step{Database::EXIT_COMMISION, 0, DatabaseResult::EXITED_COMMISION}}) {
        // The handling returns 0 although the reply says TRUE, so for these requests the return
        // value does not mirror the result byte.
        EXPECT_EQ(0, from(msa, 120, DatabaseKel(self, s.purpose)));
        EXPECT_EQ(s.mode, filter.getOperatingMode());
        EXPECT_EQ(result(msa, s.reply, 1), onlyReply(120));
    }
}

TEST_F(DatabaseHandlingKelTest, ClearingUsersEmptiesTheFlashAndAFailedEraseAnswersFalse) {
    store("ann", {{cipA, 2}});
    EXPECT_EQ(1, from(msa, 121, DatabaseKel(self, Database::CLEAR_USERS)));
    EXPECT_EQ(result(msa, DatabaseResult::USERS_DB_CLEARED, 1), onlyReply(121));
    EXPECT_EQ(Names{}, userNames(store_));
    EXPECT_EQ(Names{}, userNames(*reloaded()));

    // Stored before the writes start to fail, so that there is a user for the refused erase to
    // keep.
    store("bob");
    flash_.failWrites(0, sim::FakeFlash::ALWAYS);
    EXPECT_EQ(0, from(msa, 121, DatabaseKel(self, Database::CLEAR_USERS)));
    EXPECT_EQ(result(msa, DatabaseResult::USERS_DB_CLEARED, 0), onlyReply(121));
    // The live store still lists bob: a refused erase must not empty the list in memory.
    EXPECT_EQ(Names{name("bob")}, userNames(store_));
}

// Every request that writes, on a flash that refuses writes: answered FALSE,
// and the flash holds what it held.
TEST_F(DatabaseHandlingKelTest, AFlashThatCannotBeWrittenIsAnsweredFalse) {
    struct Case {
        std::function<int()> send;
        // Empty marks the one case that kelUp1 sends on port 3; the loop then expects
        // ERROR_USER_RIGHTS to kelUp1. The other cases come from msa on port 121.
        Bytes reply;
    };
    const Case cases[] = {
        {[] { return from(msa, 121, DatabaseNewUserKel(self, name("bob"), name("pw"), 1)); },
         result(msa, DatabaseResult::USER_CREATED, 0)},
        {[] {
             return from(msa, 121,
                         DatabaseUpdateUserKel(self, name("ann"), name("amy"), name("x"), 1));
         },
         result(msa, DatabaseResult::UPDATED_USER, 0)},
        {[] { return from(msa, 121, DatabaseDeleteUserKel(self, name("ann"))); },
         result(msa, DatabaseResult::USER_DELETED, 0)},
        {[] {
             return from(msa, 121,
                         DatabaseUserListNetKel(self, {name("ann"), name("bob")}, {1, 1},
                                                {name("a"), name("b")}));
         },
         result(msa, DatabaseResult::GOT_USER_LIST, 0)},
        {[] { return from(msa, 121, DatabaseRightsNetKel(self, name("ann"), {cipA}, {4})); },
         userData(msa, DatabaseUserData::ERROR_USER_RIGHTS, "ann")},
        {[] { return from(msa, 121, DatabaseRightsNetKel(self, name("ann"), {}, {})); },
         userData(msa, DatabaseUserData::ERROR_USER_RIGHTS, "ann")},
        {[] {
             return from(msa, 121,
                         DatabaseUserDataKel(self, DatabaseUserData::CLEAR_RIGHTS, name("ann")));
         },
         userData(msa, DatabaseUserData::ERROR_USER_RIGHTS, "ann")},
        {[] { return from(kelUp1, 3, DatabaseRightsKel(self, name("ann"), 1, {cipS}, {3})); }, {}},
    };
    // The cases run only in the loop below, so ann and her rights are on the flash before the
    // first of them tries to change anything.
    store("ann", {{cipA, 2}, {cipR, 1}});
    flash_.failWrites(0, sim::FakeFlash::ALWAYS);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, cases[i].send());
        const Bytes expected = cases[i].reply.empty()
                                   ? userData(kelUp1, DatabaseUserData::ERROR_USER_RIGHTS, "ann")
                                   : cases[i].reply;
        EXPECT_EQ(expected, onlyReply(cases[i].reply.empty() ? 3 : 121));
    }
    // Ends the failure before the reload. The checks that follow look at what the flash holds, not
    // at the live store's memory.
    flash_.failWrites(0, 0);
    const std::unique_ptr<PersistDB> restarted = reloaded();
    EXPECT_EQ(Names{name("ann")}, userNames(*restarted));
    EXPECT_EQ((Rights{{cipA, 2}, {cipR, 1}}), rightsOf(*restarted, "ann"));
}

TEST_F(DatabaseHandlingKelTest,
       TheBulkCreateSkipsStoredNamesAndAnswersFalseOnlyWhenOneFindsNoRoom) {
    store("ann");
    EXPECT_EQ(1, from(msa, 121,
                      DatabaseUserListNetKel(self, {name("ann"), name("bob"), name("cat")},
                                             {15, 15, 255}, {name("x"), name("b"), name("c")})));
    // The reply is TRUE although ann was skipped: a name that is already stored is no failure.
    EXPECT_EQ(result(msa, DatabaseResult::GOT_USER_LIST, 1), onlyReply(121));
    const std::unique_ptr<PersistDB> restarted = reloaded();
    EXPECT_EQ((Names{name("ann"), name("bob"), name("cat")}), userNames(*restarted));
    // The message carried password x and priority 15 for ann. Her old password still works and 0
    // marks an ordinary user, so neither was taken over.
    EXPECT_EQ(0, restarted->loginUser(name("ann"), name("pw"))) << "ann was not overwritten";
    EXPECT_EQ(1, restarted->loginUser(name("cat"), name("c")));

    // Fill the area: every slot holds a user.
    for (std::uint32_t i = 3; i < flashdb::USER_AREA.slots(); ++i) {
        // ann, bob and cat hold three slots, so counting from 3 up to slots() fills exactly the
        // remaining ones.
        const std::string user = "u" + std::to_string(i);
        ASSERT_EQ(1, store_.createUser(name(user.c_str()), name("pw"), 1));
    }
    // Even with a full area a list of stored names only is answered TRUE, as nothing needs a slot.
    // Adding dan below turns the answer to FALSE, and creating him alone fails in the same way.
    EXPECT_EQ(1, from(msa, 121, DatabaseUserListNetKel(self, {name("bob")}, {1}, {name("b")})));
    EXPECT_EQ(result(msa, DatabaseResult::GOT_USER_LIST, 1), onlyReply(121));
    EXPECT_EQ(0, from(msa, 121,
                      DatabaseUserListNetKel(self, {name("bob"), name("dan")}, {1, 1},
                                             {name("b"), name("d")})));
    EXPECT_EQ(result(msa, DatabaseResult::GOT_USER_LIST, 0), onlyReply(121));
    EXPECT_EQ(0, from(msa, 121, DatabaseNewUserKel(self, name("dan"), name("d"), 1)));
    EXPECT_EQ(result(msa, DatabaseResult::USER_CREATED, 0), onlyReply(121));
}

TEST_F(DatabaseHandlingKelTest, TheUserListGoesWholeToTheManagementSoftwareAndInThreesToUnits) {
    for (const char* user : {"ann", "bob", "cat", "dan"}) store(user);
    // Gives bob another priority than the rest, so that a priority listed with the wrong user is
    // noticed.
    ASSERT_EQ(1, store_.updateUser(name("bob"), name("bob"), name("b"), 15));
    // Listed in the store's order.
    Names names, passwords;
    std::vector<int> stored;
    store_.getUserList(names, stored, passwords);
    // The store hands out priorities as int and the message as unsigned 32-bit values; the copy
    // gives both sides of the comparison one type.
    const std::vector<std::uint32_t> priorities(stored.begin(), stored.end());
    ASSERT_EQ(4u, names.size());

    EXPECT_EQ(1, from(msa, 121, DatabaseKel(self, Database::GET_USER_LIST)));
    const Bytes whole = onlyReply(121);
    const DatabaseUserListNetKel list(WireBytes(whole.data(), whole.size()));
    EXPECT_EQ(DatabaseUserListNet::TYPE, list.getType());
    EXPECT_EQ(msa, list.getDestination());
    EXPECT_EQ(names, list.getUserNames());
    EXPECT_EQ(priorities, list.getPriorities());
    EXPECT_EQ(passwords, list.getPasswords());

    EXPECT_EQ(1, from(kelUp1, 3, DatabaseKel(self, Database::GET_USER_LIST)));
    const std::vector<sim::RecordingQueue::Sent> chunks = takeSent();
    // Four users at three to a chunk make two chunks, of three and of one.
    ASSERT_EQ(2u, chunks.size());
    Names chunked;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(3, chunks[i].port);
        const DatabaseUserListKel chunk(WireBytes(chunks[i].bytes.data(), chunks[i].bytes.size()));
        EXPECT_EQ(kelUp1, chunk.getDestination());
        // Only the last chunk carries the flag, which here is the one with index 1.
        EXPECT_EQ(i == 1 ? 1u : 0u, chunk.isLastPacket());
        chunked.insert(chunked.end(), chunk.getUserNames().begin(), chunk.getUserNames().end());
    }
    // Joined in the order sent, the chunks must give the store's list with no name lost or
    // repeated.
    EXPECT_EQ(names, chunked);
}

TEST_F(DatabaseHandlingKelTest, TheServerListNamesEveryKnownCipTheCabledOnesFirst) {
    // The list is sent although the handling returns 0, unlike the user list, where it returns 1.
    EXPECT_EQ(0, from(msa, 120, DatabaseKel(self, Database::GET_SERVER_LIST)));
    const Bytes whole = onlyReply(120);
    const DatabaseServerListNetKel list(WireBytes(whole.data(), whole.size()));
    EXPECT_EQ(msa, list.getDestination());
    EXPECT_EQ((std::vector<UID>{cipA, cipR, cipS}), list.getServerUids());
    EXPECT_EQ((Names{name("device"), name("r"), name("s")}), list.getServerNames());

    EXPECT_EQ(0, from(kelDown1, 130, DatabaseKel(self, Database::GET_SERVER_LIST)));
    const Bytes chunkBytes = onlyReply(130);
    const DatabaseServerListKel chunk(WireBytes(chunkBytes.data(), chunkBytes.size()));
    EXPECT_EQ(kelDown1, chunk.getDestination());
    // Three servers fit into one chunk, so the first one is already marked as the last.
    EXPECT_EQ(1u, chunk.isLastPacket());
    EXPECT_EQ((std::vector<UID>{cipA, cipR, cipS}), chunk.getServerUids());
}

// Chunks of rights in their shapes: each collection belongs to one sender and
// one user, and only its last chunk is answered and applies it.
TEST_F(DatabaseHandlingKelTest, RightsChunksAreCollectedPerSenderAndUserAndAnsweredAtTheLast) {
    struct Chunk {
        UID sender;
        int port;
        const char* user;
        Rights rights;
        std::uint32_t last;
        int reply;  // GOT_RIGHTS, ERROR_USER_RIGHTS or NONE
    };
    // One scenario: ann's rights at the start, the chunks in order of arrival, and the rights that
    // ann and bob must have on the flash afterwards.
    struct Shape {
        const char* name;
        Rights before;
        std::vector<Chunk> chunks;
        Rights ann;
        Rights bob;
    };
    constexpr int GOT = DatabaseUserData::GOT_RIGHTS;
    constexpr int ERROR = DatabaseUserData::ERROR_USER_RIGHTS;
    // In "another sender between", kelUp1 opens a collection with cipA, kelDown1's single chunk
    // gives ann cipR at once, and kelUp1's last chunk then adds cipA and cipS, so ann ends with
    // all three. New rights merge with stored ones: cipA goes from 1 to 4 in "several chunks". A
    // right of 0 removes an entry and stores nothing for a server without one. For zed the error
    // comes only at the last chunk.
    const Shape shapes[] = {
        {"one chunk",
         {},
         {{kelUp1, 3, "ann", {{cipA, 2}, {cipR, 4}}, 1, GOT}},
         {{cipA, 2}, {cipR, 4}},
         {}},
        {"several chunks",
         {{cipA, 1}},
         {{kelUp1, 3, "ann", {{cipR, 3}}, 0, NONE},
          {kelUp1, 3, "ann", {{cipS, 1}}, 0, NONE},
          {kelUp1, 3, "ann", {{cipA, 4}}, 1, GOT}},
         {{cipA, 4}, {cipR, 3}, {cipS, 1}},
         {}},
        {"another sender between",
         {},
         {{kelUp1, 3, "ann", {{cipA, 1}}, 0, NONE},
          {kelDown1, 130, "ann", {{cipR, 4}}, 1, GOT},
          {kelUp1, 3, "ann", {{cipS, 2}}, 1, GOT}},
         {{cipA, 1}, {cipR, 4}, {cipS, 2}},
         {}},
        {"another user between",
         {},
         {{kelUp1, 3, "ann", {{cipA, 1}}, 0, NONE},
          {kelUp1, 3, "bob", {{cipR, 2}}, 1, GOT},
          {kelUp1, 3, "ann", {{cipS, 3}}, 1, GOT}},
         {{cipA, 1}, {cipS, 3}},
         {{cipR, 2}}},
        {"NONE removes a right and creates none",
         {{cipA, 2}, {cipR, 1}},
         {{kelUp1, 3, "ann", {{cipA, 0}, {cipS, 0}}, 1, GOT}},
         {{cipR, 1}},
         {}},
        {"a user that is not stored",
         {},
         {{kelUp1, 3, "zed", {{cipA, 1}}, 0, NONE}, {kelUp1, 3, "zed", {{cipA, 1}}, 1, ERROR}},
         {},
         {}},
    };
    store("ann");
    store("bob");
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Each shape starts with no rights for either user. Clearing returns 1 also when there is
        // nothing to clear, as in the first shape.
        ASSERT_EQ(1, store_.removeUserPermissions(name("ann")));
        ASSERT_EQ(1, store_.removeUserPermissions(name("bob")));
        if (!shape.before.empty()) {
            ASSERT_EQ(1, store_.setUserRights(msa, name("ann"), shape.before, 1));
        }
        for (const Chunk& c : shape.chunks) {
            from(c.sender, c.port,
                 DatabaseRightsKel(self, name(c.user), c.last, keys(c.rights), values(c.rights)));
            // A chunk that is not the last must stay unanswered, for an unknown user as well.
            if (c.reply == NONE) {
                EXPECT_TRUE(takeSent().empty());
            } else {
                EXPECT_EQ(userData(c.sender, static_cast<std::uint32_t>(c.reply), c.user),
                          onlyReply(c.port));
            }
        }
        // Reloaded for each shape, so the rights compared are those that reached the flash.
        const std::unique_ptr<PersistDB> restarted = reloaded();
        EXPECT_EQ(shape.ann, rightsOf(*restarted, "ann"));
        EXPECT_EQ(shape.bob, rightsOf(*restarted, "bob"));
    }
}

TEST_F(DatabaseHandlingKelTest, RightsInOneMessageApplyAtOnceAndAnEmptyOneRemovesThemAll) {
    store("ann", {{cipA, 2}, {cipR, 1}});
    struct Step {
        const char* user;
        Rights rights;
        std::uint32_t reply;
        Rights after;
    };
    // The first step merges: cipA keeps 2, cipR goes from 1 to 3 and cipS is added. The empty
    // message then removes everything, and sending it again still gets GOT_RIGHTS. For a user that
    // is not stored both forms get the error.
    const Step steps[] = {
        {"ann",
         {{cipR, 3}, {cipS, 4}},
         DatabaseUserData::GOT_RIGHTS,
         {{cipA, 2}, {cipR, 3}, {cipS, 4}}},
        {"ann", {}, DatabaseUserData::GOT_RIGHTS, {}},
        {"ann", {}, DatabaseUserData::GOT_RIGHTS, {}},
        {"zed", {{cipA, 1}}, DatabaseUserData::ERROR_USER_RIGHTS, {}},
        {"zed", {}, DatabaseUserData::ERROR_USER_RIGHTS, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.user);
        // Through the factory, as the bytes arrive.
        DatabaseRightsNetKel message(self, name(s.user), keys(s.rights), values(s.rights));
        message.setUids(self, msa);
        Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
        message.toStream(bytes.data());
        receive(bytes, 121);
        EXPECT_EQ(userData(msa, s.reply, s.user), onlyReply(121));
        // This looks at ann in the zed steps too, where she must stay without rights.
        EXPECT_EQ(s.after, rightsOf(*reloaded(), "ann"));
    }
}

TEST_F(DatabaseHandlingKelTest, UserDataClearsOrListsAUsersRights) {
    Rights many;
    // The rights run through 1 to 4, for example 2 for i = 1, 4 for i = 3 and 1 for i = 4. None is
    // 0, the value that removes a right.
    for (std::uint8_t i = 1; i <= 20; ++i) many[uid(UID::CIP, i)] = 1 + i % 4;
    store("ann", many);
    store("bob", {{cipA, 3}});

    EXPECT_EQ(1,
              from(msa, 121, DatabaseUserDataKel(self, DatabaseUserData::GET_RIGHTS, name("ann"))));
    const Bytes whole = onlyReply(121);
    const DatabaseRightsNetKel net(WireBytes(whole.data(), whole.size()));
    EXPECT_EQ(msa, net.getDestination());
    EXPECT_EQ(name("ann"), net.getUserName());
    // Only the number is compared here; the chunked answer below is compared right by right.
    EXPECT_EQ(many.size(), net.getRights().size());

    EXPECT_EQ(
        1, from(kelUp1, 3, DatabaseUserDataKel(self, DatabaseUserData::GET_RIGHTS, name("ann"))));
    const std::vector<sim::RecordingQueue::Sent> chunks = takeSent();
    // Twenty rights do not fit into one chunk, so the split and the last-packet flag are both
    // exercised.
    ASSERT_EQ(2u, chunks.size());
    Rights chunked;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const DatabaseRightsKel chunk(WireBytes(chunks[i].bytes.data(), chunks[i].bytes.size()));
        EXPECT_EQ(kelUp1, chunk.getDestination());
        EXPECT_EQ(i == 1 ? 1u : 0u, chunk.isLastPacket());
        for (const auto& [server, right] : chunk.getRights())
            chunked[server] = static_cast<int>(right);
    }
    EXPECT_EQ(many, chunked);

    // A user that is not stored gets an empty list, not an error.
    EXPECT_EQ(0,
              from(msa, 121, DatabaseUserDataKel(self, DatabaseUserData::GET_RIGHTS, name("zed"))));
    // An empty list is the fixed part of the message alone, with the type at offset 3. Clearing
    // the rights of the same unknown user, further down, does get an error.
    const Bytes empty = onlyReply(121);
    EXPECT_EQ(static_cast<std::size_t>(DatabaseRightsNet::FIXED_SIZE), empty.size());
    EXPECT_EQ(DatabaseRightsNet::TYPE, empty[3]);

    EXPECT_EQ(
        1, from(msa, 121, DatabaseUserDataKel(self, DatabaseUserData::CLEAR_RIGHTS, name("ann"))));
    EXPECT_EQ(userData(msa, DatabaseUserData::GOT_RIGHTS, "ann"), onlyReply(121));
    EXPECT_EQ(
        0, from(msa, 121, DatabaseUserDataKel(self, DatabaseUserData::CLEAR_RIGHTS, name("zed"))));
    EXPECT_EQ(userData(msa, DatabaseUserData::ERROR_USER_RIGHTS, "zed"), onlyReply(121));
    const std::unique_ptr<PersistDB> restarted = reloaded();
    EXPECT_EQ(Rights{}, rightsOf(*restarted, "ann"));
    // bob's right shows that clearing touched only the user named in the request.
    EXPECT_EQ((Rights{{cipA, 3}}), rightsOf(*restarted, "bob"));
}

}  // namespace
}  // namespace keltest
