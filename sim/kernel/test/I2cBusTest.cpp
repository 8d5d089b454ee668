/*
 * Checks that bus transfers reach a chip only when the calling thread holds the bus lock and has
 * set the parameters since taking it. The fixture attaches a counting chip, and one helper makes a
 * write, a byte read and a block read in turn, so each test compares three results with a passed
 * or a refused set. The chip's counter shows whether anything got through, and the kernel log
 * shows the reason given. A helper thread plays the other holder of the lock.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/kernel/I2cBus.h"
#include "sim/kernel/Kernel.h"

namespace {

using sim::kernel::Service;

constexpr std::uint8_t CHIP = 0x30;
const i2c_params PARAMETERS = {1000, 1, 1};
const i2c_addr ADDRESS = {CHIP, 0, 0};

// A chip that answers everything and counts what reached it.
class CountingChip : public sim::kernel::I2cChip {
public:
    bool write(std::uint8_t, std::optional<std::uint8_t>, const std::uint8_t*,
               std::size_t) override {
        ++transfers;
        return true;
    }
    int readByte(std::uint8_t) override {
        ++transfers;
        return 0x42;
    }
    unsigned transfers = 0;
};

// Another bus user holding the bus lock, with its parameters set, until released.
class OtherBusUser {
public:
    // Returns once the thread reports that it holds the bus, so a test can rely on the lock being
    // taken. The thread both locks and unlocks the bus, because ownership belongs to the thread
    // that locked it.
    OtherBusUser()
        : thread_([this] {
              i2c_lock();
              i2c_setParameters(&PARAMETERS);
              std::unique_lock<std::mutex> guard(lock_);
              holding_ = true;
              changed_.notify_all();
              // The wait gives up lock_ while it sleeps, which lets the constructor see holding_
              // and the destructor set release_.
              changed_.wait(guard, [this] { return release_; });
              i2c_unlock();
          }) {
        std::unique_lock<std::mutex> guard(lock_);
        // The limit turns a bus lock that is never obtained into a test failure instead of a
        // constructor that hangs.
        EXPECT_TRUE(
            changed_.wait_for(guard, std::chrono::seconds(10), [this] { return holding_; }));
    }
    ~OtherBusUser() {
        {
            // The guard ends before the join, as the thread needs lock_ to wake up and finish.
            std::lock_guard<std::mutex> guard(lock_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool release_ = false;
    // Declared last because members are initialized in this order: the thread uses the mutex, the
    // condition and both flags as soon as it starts.
    std::thread thread_;
};

class I2cBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::kernel::attachChip(CHIP, 1, chip);
        sim::kernel::reset();
    }
    void TearDown() override {
        sim::kernel::detachChip(CHIP, 1);
        sim::kernel::reset();
    }

    // What each transfer call gave, called once each.
    struct Results {
        int write;
        int readByte;
        int read;
        bool operator==(const Results& o) const {
            return write == o.write && readByte == o.readByte && read == o.read;
        }
    };
    static Results transfers() {
        std::uint8_t byte = 7;
        Results r{};
        r.write = i2c_write(&byte, 1, &ADDRESS);
        r.readByte = i2c_readByte(&ADDRESS);
        r.read = i2c_read(&byte, 1, &ADDRESS);
        return r;
    }
    static constexpr Results PASSED{1, 0x42, 1};
    // A refused byte read has to be negative, since 0 is also a valid data byte; the other two
    // calls report refusal as 0.
    static constexpr Results REFUSED{0, -EIO, 0};

    std::shared_ptr<CountingChip> chip = std::make_shared<CountingChip>();
};

TEST_F(I2cBusTest, TransfersPassUnderTheLockOnceTheParametersAreSet) {
    i2c_lock();
    EXPECT_EQ(1, i2c_setParameters(&PARAMETERS));
    EXPECT_TRUE(transfers() == PASSED);
    // One transfer for each of the three calls, the block read being one byte long.
    EXPECT_EQ(3u, chip->transfers);
    i2c_unlock();
    // The log is empty only if no call was refused.
    EXPECT_EQ("", sim::kernel::printkLog());
}

// A transfer needs the bus lock held by the caller and the parameters set
// since it took the lock; anything else fails, logs and reaches no chip.
TEST_F(I2cBusTest, TransfersAreRefusedOutsideTheLockOrBeforeTheParameters) {
    const std::string NOT_HELD = "refused: the caller does not hold the bus lock\n";
    const std::string NO_PARAMETERS = "refused: the bus parameters are not set\n";
    struct Case {
        const char* name;
        std::function<void()> before;
        std::string reason;
    } cases[] = {
        {"no lock", [] {}, NOT_HELD},
        {"parameters set, then unlocked",
         [] {
             i2c_lock();
             i2c_setParameters(&PARAMETERS);
             i2c_unlock();
         },
         NOT_HELD},
        {"locked, no parameters", [] { i2c_lock(); }, NO_PARAMETERS},
        {"parameters set before the lock",
         [] {
             i2c_setParameters(&PARAMETERS);
             // The lock comes after the parameters here, so they do not count for it.
             i2c_lock();
         },
         NO_PARAMETERS},
        {"parameters set under an earlier lock",
         [] {
             i2c_lock();
             i2c_setParameters(&PARAMETERS);
             i2c_unlock();
             i2c_lock();
         },
         NO_PARAMETERS},
        {"setting the parameters failed",
         [] {
             i2c_lock();
             // With the default skip of 0 and count of 1, the failure is used up by the next line.
             sim::kernel::injectFailure(Service::I2cSetParameters);
             EXPECT_EQ(0, i2c_setParameters(&PARAMETERS));
         },
         NO_PARAMETERS},
    };
    for (const Case& c : cases) {
        // Empties the log, so that the exact comparison below sees this case alone.
        sim::kernel::reset();
        c.before();
        EXPECT_TRUE(transfers() == REFUSED) << c.name;
        // The chip is shared by all the cases, so the count must still be 0 after the last one.
        EXPECT_EQ(0u, chip->transfers) << c.name;
        EXPECT_EQ("<3>i2c: i2c_write " + c.reason + "<3>i2c: i2c_readByte " + c.reason +
                      "<3>i2c: i2c_read " + c.reason,
                  sim::kernel::printkLog())
            << c.name;
        // The first two cases end unlocked and the other four locked; the next case must start
        // with the bus free.
        if (sim::kernel::busLocked()) i2c_unlock();
    }
}

TEST_F(I2cBusTest, ALockHeldByAnotherThreadIsNotTheCallers) {
    OtherBusUser other;
    ASSERT_TRUE(sim::kernel::busLocked());
    // The other thread has set the parameters, so the refusal can come only from who owns the
    // lock.
    EXPECT_TRUE(transfers() == REFUSED);
    EXPECT_EQ(0u, chip->transfers);
    EXPECT_NE(std::string::npos,
              sim::kernel::printkLog().find(
                  "<3>i2c: i2c_write refused: the caller does not hold the bus lock\n"));
}

}  // namespace
