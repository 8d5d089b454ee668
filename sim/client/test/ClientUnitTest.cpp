/*
 * Runs the client's user commands against a live unit over a private network and checks both ends:
 * exit status and output on the client's side, a login against the store on the unit's. The
 * fixture brings the unit up first; the test then takes one user from creation to deletion, and
 * its steps must stay in order because later ones rely on what earlier ones left in the store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientRunner.h"
#include "comms/ConfigIdFilter.h"
#include "core/CoreLock.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/DatabaseUnit.h"

namespace sim::client {
namespace {

// The board's default configuration digits, the client's default too.
const std::uint8_t DIGITS[ConfigIdFilter::DIGITS] = {0, 0, 1};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The client asks from the peer's end.
class ClientAndUnit : public keltest::DatabaseUnit {
protected:
    void SetUp() override {
        // A skip or a failed assertion returns from here at once, so the unit is started only on a
        // network that is ready and carries traffic.
        if (!network_.ready()) GTEST_SKIP() << "no private network: " << network_.reason();
        ASSERT_TRUE(cableCarries(network_));
        startUnit(DIGITS);
    }

    ClientRun client(std::vector<const char*> args) { return runOnPeer(network_, std::move(args)); }

    // The store is the communications thread's: read it under the core lock.
    int login(const char* user, const char* password) {
        const CoreLockHolder core;
        return store_.loginUser(unicodeText(user), unicodeText(password));
    }
};

TEST_F(ClientAndUnit, UsersAreListedCreatedAndDeletedOverTheNetwork) {
    ClientRun run = client({"users"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(contains(run.out, "DatabaseUserListNet")) << run.out;
    EXPECT_TRUE(contains(run.out, "admin")) << run.out;
    EXPECT_FALSE(contains(run.out, "ann")) << run.out;

    run = client({"adduser", "ann", "secret", "1"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(contains(run.out, "DatabaseResult")) << run.out;
    EXPECT_EQ(0, login("ann", "secret"));
    // A name already taken is refused with status 1, even with another password and level; the
    // login below shows that the first password still stands.
    run = client({"adduser", "ann", "other", "15"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("kelclient: 10.77.0.1 refused\n", run.err);
    EXPECT_EQ(0, login("ann", "secret"));

    run = client({"users"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(contains(run.out, "ann")) << run.out;

    run = client({"deluser", "ann"});
    EXPECT_EQ(0, run.status) << run.err;
    // The same login gave 0 while the user existed, so 4 shows that the deletion reached the store
    // and not just the client's output.
    EXPECT_EQ(4, login("ann", "secret"));
    run = client({"deluser", "ann"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("kelclient: 10.77.0.1 refused\n", run.err);

    run = client({"users"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_FALSE(contains(run.out, "ann")) << run.out;
}

}  // namespace
}  // namespace sim::client
