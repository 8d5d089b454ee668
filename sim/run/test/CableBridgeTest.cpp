/*
 * Tests a pair of cable bridges end to end over a real socket in a temporary folder. A fixture
 * holds two cables and the bridge of each; a test first calls join(), which builds the listening
 * end, then the connecting end, and waits until both report the link. Bursts written on one cable
 * are then read from the other, while plug state and faults are set on either bridge. State that
 * travels between the ends arrives asynchronously, so the tests poll for it with a time limit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "sim/fixtures/Within.h"
#include "sim/run/CableBridge.h"

namespace sim::run {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Two units' cables joined by their bridges: the upstream unit's CIP-side
// end listens, the downstream unit's DOV-side end connects.
class Bridged : public ::testing::Test {
protected:
    Bridged() {
        std::string pattern = (fs::temp_directory_path() / "kel-cable-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and folder_ is taken
        // only afterwards. It throws because the ASSERT macros return and cannot be used in a
        // constructor.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    // The bridges go first, so neither still uses the socket when its folder is removed. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~Bridged() override {
        up_.reset();
        down_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A failed ASSERT here returns from join() only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void join(const fs::path& socket) {
        fs::create_directories((folder_ / socket).parent_path());
        socket_ = (folder_ / socket).string();
        up_ = std::make_unique<CableBridge>(upCable_, socket_, CableBridge::LISTEN);
        down_ = std::make_unique<CableBridge>(downCable_, socket_, CableBridge::CONNECT);
        ASSERT_TRUE(up_->ready()) << up_->error();
        ASSERT_TRUE(down_->ready()) << down_->error();
        ASSERT_TRUE(sim::within(10s, [this] { return up_->joined() && down_->joined(); }));
    }

    // A burst the firmware wrote on one cable, as the other unit's firmware reads it.
    static std::optional<Bytes> cross(Cable& from, Cable& to, const Bytes& burst,
                                      std::chrono::milliseconds wait = 5000ms) {
        from.write(burst.data(), burst.size(), true);
        Bytes got(64);
        // A timeout, an end of data and an error all become nullopt. A test that expects a loss
        // waits out the whole time, hence the shorter waits passed there.
        const ssize_t n = to.read(got.data(), got.size(), static_cast<int>(wait.count()), true);
        if (n <= 0) return std::nullopt;
        got.resize(static_cast<std::size_t>(n));
        return got;
    }

    fs::path folder_;
    // Kept so that a test can build the upstream end again at the same path.
    std::string socket_;
    // The cables are declared before the bridges that are built on them, so they are destroyed
    // after them.
    Cable upCable_;
    Cable downCable_;
    std::unique_ptr<CableBridge> up_;
    std::unique_ptr<CableBridge> down_;
};

TEST_F(Bridged, BurstsCrossWholeBothWaysAndPluggingReachesTheOtherEnd) {
    // Longer than a socket address holds: reached through its folder.
    ASSERT_NO_FATAL_FAILURE(join(fs::path(std::string(120, 'f')) / "cable"));
    const Bytes frame = {0x9B, 0x01, 0x02, 0x03, 0x06, 0x9C};
    EXPECT_EQ(frame, cross(upCable_, downCable_, frame));
    EXPECT_EQ(Bytes({0x9B, 0x05, 0x9C}), cross(downCable_, upCable_, {0x9B, 0x05, 0x9C}));

    EXPECT_TRUE(sim::within(5s, [this] { return upCable_.present() && downCable_.present(); }));
    down_->setPlugged(false);
    EXPECT_TRUE(sim::within(5s, [this] { return !upCable_.present(); }));
    EXPECT_FALSE(downCable_.present());
    // Plugged again from the opposite end to the one that unplugged: either bridge can change the
    // state for both.
    up_->setPlugged(true);
    EXPECT_TRUE(sim::within(5s, [this] { return downCable_.present(); }));
}

// The upstream unit restarts (its end goes and comes back, fresh from its
// description): while it is away the cable reads as unplugged at the end
// that stayed; that end joins it again, and as the end that knows the cable
// is unplugged, tells it so.
TEST_F(Bridged, AnEndThatComesBackJoinsAgainAndLearnsThePlugStateFromTheEndThatStayed) {
    ASSERT_NO_FATAL_FAILURE(join("cable"));
    ASSERT_TRUE(sim::within(5s, [this] { return downCable_.present(); }));
    up_.reset();
    EXPECT_TRUE(sim::within(5s, [this] { return !down_->joined() && !downCable_.present(); }));
    up_ = std::make_unique<CableBridge>(upCable_, socket_, CableBridge::LISTEN);
    EXPECT_TRUE(sim::within(10s, [this] { return downCable_.present() && upCable_.present(); }));

    down_->setPlugged(false);
    ASSERT_TRUE(sim::within(5s, [this] { return !upCable_.present(); }));
    up_.reset();
    // The stayed end must notice the loss first; otherwise the joined() check below could pass on
    // the old connection.
    EXPECT_TRUE(sim::within(5s, [this] { return !down_->joined(); }));
    up_ = std::make_unique<CableBridge>(upCable_, socket_, CableBridge::LISTEN);
    ASSERT_TRUE(up_->ready()) << up_->error();
    ASSERT_TRUE(sim::within(10s, [this] { return up_->joined() && down_->joined(); }));
    // Checked without waiting: the unplugged state must already hold once both ends report joined.
    EXPECT_FALSE(upCable_.present());
    EXPECT_FALSE(downCable_.present());

    down_->setPlugged(true);
    ASSERT_TRUE(sim::within(5s, [this] { return upCable_.present() && downCable_.present(); }));
    const Bytes frame = {0x9B, 0x07, 0x07, 0x9C};
    EXPECT_EQ(frame, cross(upCable_, downCable_, frame));
}

TEST_F(Bridged, FaultsLoseOrDamageEveryNthBurstOfEachDirectionOrDelayEach) {
    ASSERT_NO_FATAL_FAILURE(join("cable"));
    const Bytes frame = {0x9B, 0x01, 0x02, 0x03, 0x9C};
    const Bytes damaged = {0x9B, 0x01, 0x02, 0x02, 0x9C};

    CableFaults faults;
    faults.dropEvery = 2;
    up_->setFaults(faults);
    // With dropEvery 2 on one bridge, bursts 1 and 3 of each direction arrive and 2 is lost. The
    // directions count separately: in a shared count the second direction's first burst would be
    // number 4 and lost.
    for (Cable* from : {&upCable_, &downCable_}) {
        Cable& to = from == &upCable_ ? downCable_ : upCable_;
        EXPECT_EQ(frame, cross(*from, to, frame));
        EXPECT_EQ(std::nullopt, cross(*from, to, frame, 300ms));
        EXPECT_EQ(frame, cross(*from, to, frame));
    }

    faults = CableFaults();
    faults.corruptEvery = 3;
    down_->setFaults(faults);
    up_->setFaults(CableFaults());
    EXPECT_EQ(frame, cross(upCable_, downCable_, frame));
    EXPECT_EQ(frame, cross(upCable_, downCable_, frame));
    EXPECT_EQ(damaged, cross(upCable_, downCable_, frame));
    EXPECT_EQ(frame, cross(upCable_, downCable_, frame));
    EXPECT_EQ(frame, cross(upCable_, downCable_, frame));
    // The sixth burst since corruptEvery was set to 3, so it is damaged like the third: the lowest
    // bit of one byte flips, 0x03 to 0x02 there and 0x00 to 0x01 here. A burst of a single byte
    // can be damaged too.
    EXPECT_EQ(Bytes{0x01}, cross(upCable_, downCable_, {0x00}));

    faults = CableFaults();
    faults.delay = 200ms;
    down_->setFaults(faults);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(frame, cross(downCable_, upCable_, frame));
    // Only a lower bound is checked, so a slow machine cannot fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 200ms);

    // Both at once: the bursts not lost come late.
    faults.dropEvery = 2;
    down_->setFaults(faults);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(frame, cross(downCable_, upCable_, frame));
    EXPECT_GE(std::chrono::steady_clock::now() - again, 200ms);
    // The wait exceeds the 200 ms delay, so a burst that was merely late would still be read and
    // fail the test.
    EXPECT_EQ(std::nullopt, cross(downCable_, upCable_, frame, 500ms));
}

TEST(CableBridge, ASocketThatCannotBeMadeIsReported) {
    Cable cable;
    // The folder does not exist, so listening fails; the constructor still returns, and the
    // failure shows through ready() and error().
    const CableBridge bridge(cable, "/nonexistent-folder/cable", CableBridge::LISTEN);
    EXPECT_FALSE(bridge.ready());
    EXPECT_NE(std::string::npos, bridge.error().find("cannot listen at /nonexistent-folder/cable"))
        << bridge.error();
}

}  // namespace
}  // namespace sim::run
