/*
 * Loads the EEPROM driver into a simulated kernel with a simulated M24C16 on its I2C bus, and
 * works it through its file operations. Return values are compared along with the log, the chip's
 * contents, the bus lock and counts of service calls. The fixture attaches the chip before it
 * loads the module, while the load tests do their own loading. The driver keeps one file pointer
 * and one buffer for the whole module and admits one opener, so a file must be closed before the
 * next open can succeed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "DriverIoctls.h"
#include "sim/kernel/I2cBus.h"
#include "sim/kernel/Kernel.h"
#include "sim/kernel/M24c16.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(eepromdrv)

namespace {

using sim::kernel::CharDeviceFile;
using sim::kernel::LoadedModule;
using sim::kernel::M24c16;
using sim::kernel::Service;

// Has to equal the major number the driver registers, as the tests find the device by it.
constexpr unsigned MAJOR = 123;
const char INSTALLED[] =
    "<6>thomson_m24c16: driver for I2C EEPROM type SGS-THOMSON M24C16 V3.0 successfully "
    "installed.\n";
const char BOUNDARIES[] = "<6>thomson_m24c16: EEPROM boundaries exceeded!\n";

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> v(n);
    // The factor 7 is odd, so the values repeat only after 256 bytes and a shift by a few bytes
    // shows up. With seed 3 the bytes run 3, 10, 17, and byte 37 wraps from 262 to 6.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

// Waits, ten seconds at most, until an open has returned or `sleepers`
// threads wait for the bus lock.
bool returnedOrAsleep(std::future<void>& returned, unsigned sleepers) {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls the two conditions in turn, a millisecond each, since no single wait covers both.
    // False means that neither came true in time, which lets the caller fail instead of hanging.
    while (std::chrono::steady_clock::now() < deadline) {
        if (returned.wait_for(1ms) == std::future_status::ready) return true;
        if (sim::kernel::awaitBusWaiters(sleepers, 1ms)) return true;
    }
    return false;
}

class EepromDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::kernel::attachChip(M24c16::FIRST_ADDRESS, M24c16::ADDRESSES, chip);
        ASSERT_EQ(0, module.load());
        // Drops the installation message, so that tests can compare the whole log with just what
        // they caused.
        sim::kernel::clearPrintkLog();
    }
    void TearDown() override {
        EXPECT_FALSE(sim::kernel::busLocked());
        sim::kernel::detachChip(M24c16::FIRST_ADDRESS, M24c16::ADDRESSES);
    }

    // Shared with the bus, so that a test can set faults and read bytes behind the driver's back.
    std::shared_ptr<M24c16> chip = std::make_shared<M24c16>();
    LoadedModule module{KS_MODULE_ENTRY(eepromdrv)};
};

TEST(EepromDriverLoadTest, LoadsAndUnloadsWithItsMessagesAndNoMemoryLeft) {
    LoadedModule module{KS_MODULE_ENTRY(eepromdrv)};
    ASSERT_EQ(0, module.load());
    EXPECT_EQ(INSTALLED, sim::kernel::printkLog());
    EXPECT_NE(nullptr, sim::kernel::chrdev(MAJOR));
    // The one block is the driver's transfer buffer, taken at load and freed at unload.
    EXPECT_EQ(1u, sim::kernel::liveBlocks());
    EXPECT_EQ(0, module.unload());
    EXPECT_EQ(nullptr, sim::kernel::chrdev(MAJOR));
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
    EXPECT_NE(std::string::npos,
              sim::kernel::printkLog().find(
                  "<6>thomson_m24c16: driver for I2C EEPROM type SGS-THOMSON M24C16 "
                  "successfully removed.\n"));
}

TEST(EepromDriverLoadTest, AFailedLoadReportsAndKeepsNothing) {
    // The buffer is allocated before the device is registered. A failed registration must
    // therefore free it, and its error code is passed on as the result of the load.
    struct Case {
        Service service;
        int result;
        const char* message;
    } cases[] = {
        {Service::Kmalloc, -ENOMEM, "<6>thomson_m24c16: insufficient memory for buffer!\n"},
        {Service::RegisterChrdev, -EBUSY,
         "<6>thomson_m24c16: failed to install driver for I2C EEPROM type SGS-THOMSON "
         "M24C16!\n"},
    };
    for (const Case& c : cases) {
        sim::kernel::reset();
        sim::kernel::injectFailure(c.service);
        LoadedModule module{KS_MODULE_ENTRY(eepromdrv)};
        EXPECT_EQ(c.result, module.load());
        EXPECT_FALSE(module.loaded());
        EXPECT_EQ(c.message, sim::kernel::printkLog());
        EXPECT_EQ(nullptr, sim::kernel::chrdev(MAJOR));
        EXPECT_EQ(0u, sim::kernel::liveBlocks());
    }
}

TEST_F(EepromDriverTest, OneOpenerAtATimeAndNoUnloadWhileOpen) {
    // Held by pointer so that it can be closed halfway through the test.
    auto first = std::make_unique<CharDeviceFile>(MAJOR);
    ASSERT_TRUE(first->isOpen());
    CharDeviceFile second(MAJOR);
    EXPECT_EQ(-EBUSY, second.openResult());
    EXPECT_EQ("<6>thomson_m24c16: driver already in use!\n", sim::kernel::printkLog());
    EXPECT_EQ(-EBUSY, module.unload());
    first.reset();
    // The refused second open must not have been counted, or the module could never be unloaded
    // again.
    EXPECT_EQ(0, module.useCount());
    CharDeviceFile third(MAJOR);
    EXPECT_TRUE(third.isOpen());
}

// An open whose first transfer fails gives its claim back: the next open gets in.
TEST_F(EepromDriverTest, OpenFailsWithEioWhenItsFirstTransferFails) {
    // Opening points the chip at offset 0, which sets the bus parameters and then sends a write
    // without data. Each case breaks one part of that.
    struct Case {
        const char* name;
        std::function<void()> fault;
    } cases[] = {
        {"chip silent", [this] { chip->setAbsent(true); }},
        {"parameters refused", [] { sim::kernel::injectFailure(Service::I2cSetParameters); }},
        {"pointing not acknowledged", [] { sim::kernel::injectFailure(Service::I2cWrite); }},
    };
    for (const Case& c : cases) {
        sim::kernel::reset();
        c.fault();
        // The temporary file is gone at the end of the statement, so it cannot stand in the way of
        // the open three lines down.
        EXPECT_EQ(-EIO, CharDeviceFile(MAJOR).openResult()) << c.name;
        EXPECT_EQ(0, module.useCount()) << c.name;
        chip->setAbsent(false);
        EXPECT_TRUE(CharDeviceFile(MAJOR).isOpen()) << c.name;
        EXPECT_EQ("", sim::kernel::printkLog()) << c.name;
    }
}

// Waiting for the bus lock is a sleep, during which an opener gives up the
// kernel's big lock, so another open runs meanwhile. The first opener has
// claimed the driver before it sleeps: the second finds it in use, whether
// the first open then succeeds or fails.
TEST_F(EepromDriverTest, ASecondOpenerWhileTheFirstWaitsForTheBusFindsItInUse) {
    using namespace std::chrono_literals;
    for (bool chipAnswers : {true, false}) {
        chip->setAbsent(!chipAnswers);
        sim::kernel::clearPrintkLog();
        // The test holds the bus lock itself, so the first opener stops inside its open, at the
        // transfer that points the chip.
        i2c_lock();  // another bus user's transfer
        std::unique_ptr<CharDeviceFile> first;
        std::thread firstOpener([&first] { first = std::make_unique<CharDeviceFile>(MAJOR); });
        // Without this wait the second opener could be the first to claim the driver. The outcome
        // is only stored here, because leaving the test while a thread is still joinable would end
        // the whole program.
        bool firstAsleep = sim::kernel::awaitBusWaiters(1, 10s);

        std::unique_ptr<CharDeviceFile> second;
        std::promise<void> secondReturned;
        std::thread secondOpener([&] {
            second = std::make_unique<CharDeviceFile>(MAJOR);
            secondReturned.set_value();
        });
        auto returned = secondReturned.get_future();
        // If the driver let the second opener in, that one would sleep on the bus lock as well.
        // Counting two sleepers as settled lets the test go on to release the lock and fail on the
        // result, not hang.
        bool secondSettled = returnedOrAsleep(returned, 2);
        // Must come before the joins, since the first opener cannot finish while the lock is held.
        i2c_unlock();
        firstOpener.join();
        secondOpener.join();

        EXPECT_TRUE(firstAsleep) << chipAnswers;
        EXPECT_TRUE(secondSettled) << chipAnswers;
        EXPECT_EQ(chipAnswers ? 0 : -EIO, first->openResult()) << chipAnswers;
        EXPECT_EQ(-EBUSY, second->openResult()) << chipAnswers;
        EXPECT_EQ(chipAnswers ? 1 : 0, module.useCount()) << chipAnswers;
        EXPECT_EQ("<6>thomson_m24c16: driver already in use!\n", sim::kernel::printkLog())
            << chipAnswers;
    }
    chip->setAbsent(false);
    EXPECT_TRUE(CharDeviceFile(MAJOR).isOpen());
}

TEST_F(EepromDriverTest, SeekBoundsAndWhence) {
    // Seeking to 2048 stores the position but returns -EIO, as there is no byte to point at. From
    // 100, an offset of -101 gives -1 and leaves 100 in place. The offset 0x100000000 would be 0
    // if cut to 32 bits, so it shows that the full value is tested.
    struct Case {
        loff_t start;
        loff_t offset;
        int whence;
        loff_t result;
        loff_t position;
    } cases[] = {
        {0, 1948, 0, 1948, 1948},     {100, 50, 1, 150, 150},
        {100, -101, 1, -EINVAL, 100}, {0, -100, 2, 1948, 1948},
        {0, 2047, 0, 2047, 2047},     {0, 2049, 0, -EINVAL, 0},
        {0, -1, 0, -EINVAL, 0},       {0, 0, 3, -EINVAL, 0},
        {0, 2048, 0, -EIO, 2048},     {0, 0x100000000LL, 0, -EINVAL, 0},
    };
    for (const Case& c : cases) {
        // Opened anew for each case and closed at the end of the round, as the driver takes one
        // opener at a time.
        CharDeviceFile file(MAJOR);
        ASSERT_TRUE(file.isOpen());
        ASSERT_EQ(c.start, file.llseek(c.start, 0));
        EXPECT_EQ(c.result, file.llseek(c.offset, c.whence)) << c.offset << "/" << c.whence;
        EXPECT_EQ(c.position, file.position()) << c.offset << "/" << c.whence;
    }
}

TEST_F(EepromDriverTest, AWriteLeavesThePositionAndMovesTheDriversPointer) {
    CharDeviceFile file(MAJOR);
    ASSERT_EQ(1948, file.llseek(1948, 0));
    auto data = pattern(30);
    EXPECT_EQ(30, file.write(data.data(), data.size()));
    // Only the driver's own pointer moves, from 1948 to 1978. The next write is still measured
    // against position 1948 but lands at 1978.
    EXPECT_EQ(1948, file.position());
    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(data[i], chip->at(1948 + i));
    EXPECT_EQ(30u, chip->byteWrites());
    sim::kernel::BusParameters bus = sim::kernel::busParameters();
    EXPECT_EQ(1000, bus.clockKHz);
    EXPECT_EQ(1, bus.retries);
    EXPECT_EQ(1, bus.master);

    const std::uint8_t next = 0xA5;
    EXPECT_EQ(1, file.write(&next, 1));
    EXPECT_EQ(0xA5, chip->at(1978));
}

TEST_F(EepromDriverTest, ASecondWriteWithoutSeekRunsOffTheEndWithEio) {
    CharDeviceFile file(MAJOR);
    auto data = pattern(1500, 3);
    EXPECT_EQ(1500, file.write(data.data(), data.size()));
    // The file position is still 0, so the length check lets all 1500 bytes through. The driver's
    // pointer starts at 1500, and after 548 more bytes it reaches 2048, where the next byte is
    // refused.
    EXPECT_EQ(-EIO, file.write(data.data(), data.size()));
    for (std::size_t i = 1500; i < 2048; ++i) EXPECT_EQ(data[i - 1500], chip->at(i)) << i;
    EXPECT_EQ(2048u, chip->byteWrites());
    EXPECT_EQ(BOUNDARIES, sim::kernel::printkLog());
}

TEST_F(EepromDriverTest, WholeDeviceTransfersGoInPiecesOf2000) {
    CharDeviceFile file(MAJOR);
    auto data = pattern(2048, 1);
    unsigned copies = sim::kernel::calls(Service::CopyFromUser);
    // The count is cut from 4096 to 2048 before anything is copied, so the source is not read past
    // its end. The pieces are 2000 and 48 bytes, hence two copies.
    EXPECT_EQ(2048, file.write(data.data(), 4096));
    EXPECT_EQ(copies + 2, sim::kernel::calls(Service::CopyFromUser));

    // The write left the driver's pointer at 2048, so reading from the start needs a seek.
    ASSERT_EQ(0, file.llseek(0, 0));
    std::vector<std::uint8_t> back(4096);
    // Taken after the seek, which sets the bus parameters itself. Each piece of the read then sets
    // them once more.
    unsigned setups = sim::kernel::calls(Service::I2cSetParameters);
    EXPECT_EQ(2048, file.read(back.data(), back.size()));
    EXPECT_EQ(setups + 2, sim::kernel::calls(Service::I2cSetParameters));
    back.resize(2048);
    EXPECT_EQ(data, back);

    EXPECT_EQ(-EIO, file.llseek(2048, 0));
    // The failed seek still moved the file position to 2048, where a read reports the end of the
    // device.
    EXPECT_EQ(0, file.read(back.data(), 1));
}

TEST_F(EepromDriverTest, AReadAfterAWriteStartsAtTheNextByte) {
    auto bytes = pattern(2048, 9);
    chip->setContents([&] {
        std::array<std::uint8_t, M24c16::SIZE> a{};
        std::copy(bytes.begin(), bytes.end(), a.begin());
        return a;
    }());
    CharDeviceFile file(MAJOR);
    ASSERT_EQ(10, file.llseek(10, 0));
    const std::uint8_t value = 0x5A;
    ASSERT_EQ(1, file.write(&value, 1));
    std::uint8_t got[2] = {};
    ASSERT_EQ(2, file.read(got, 2));
    // The write went to byte 10 and moved the driver's pointer to 11, so the read starts there
    // although the file position is still 10.
    EXPECT_EQ(bytes[11], got[0]);
    EXPECT_EQ(bytes[12], got[1]);
}

TEST_F(EepromDriverTest, Ioctls) {
    CharDeviceFile file(MAJOR);
    int size = 0;
    EXPECT_EQ(0, file.ioctl(EEPROM_IOCTL_GET_SIZE, reinterpret_cast<unsigned long>(&size)));
    EXPECT_EQ(2048, size);
    EXPECT_EQ(-EFAULT, file.ioctl(EEPROM_IOCTL_GET_SIZE,
                                  reinterpret_cast<unsigned long>(sim::kernel::badUserPointer())));
    // The driver first wants 0x69 in bits 8 to 15 and a low byte of at most 3. 0x80046d02 fails on
    // the type and 0x20006904 on the number, while the others pass that check and are refused
    // because the full command is unknown.
    for (unsigned cmd : {0x20006900u, 0x20006903u, 0x20006904u, 0x80046d02u, 0x80046902u + 1}) {
        EXPECT_EQ(-EINVAL, file.ioctl(cmd, 0)) << std::hex << cmd;
    }

    // Clears a byte near the start and the very last one, so that an erase that stops short is
    // noticed.
    chip->set(5, 0);
    chip->set(2047, 0);
    EXPECT_EQ(0, file.ioctl(EEPROM_IOCTL_ERASE, 0));
    auto erased = chip->contents();
    for (std::uint8_t b : erased) ASSERT_EQ(0xFF, b);
    EXPECT_EQ(2048u, chip->byteWrites());
}

TEST_F(EepromDriverTest, AWriteCycleThatNeverEndsFailsWithinTensOfMilliseconds) {
    CharDeviceFile file(MAJOR);
    chip->setWriteNeverFinishes(true);
    const std::uint8_t value = 1;
    std::uint64_t start = sim::kernel::nowMicros();
    EXPECT_EQ(-EIO, file.write(&value, 1));
    std::uint64_t waited = sim::kernel::nowMicros() - start;
    // The driver polls every 100 microseconds and gives up once it has waited 30000, which lies
    // between these bounds.
    EXPECT_GE(waited, 10'000u);
    EXPECT_LE(waited, 100'000u);
    EXPECT_FALSE(sim::kernel::busLocked());
    EXPECT_EQ(-EIO, file.ioctl(EEPROM_IOCTL_ERASE, 0));
}

// Every service the driver calls, failing once, ends the operation with its
// error, releases the bus and leaves the driver usable.
TEST_F(EepromDriverTest, EveryServiceFailureEndsInItsError) {
    struct Case {
        const char* name;
        Service service;
        std::function<long(CharDeviceFile&)> operation;
        long result;
    };
    std::uint8_t buf[16] = {};
    // The operations return different integer types; converting to long lets one table hold them
    // all.
    auto read = [&](CharDeviceFile& f) { return static_cast<long>(f.read(buf, sizeof buf)); };
    auto write = [&](CharDeviceFile& f) { return static_cast<long>(f.write(buf, sizeof buf)); };
    // The read check fails before the bus is used, the read copy only after the bytes have been
    // fetched. The seek case breaks a write, because pointing the chip is a write without data.
    const Case cases[] = {
        {"read parameters", Service::I2cSetParameters, read, -EIO},
        {"read pointing", Service::I2cWrite, read, -EIO},
        {"read byte", Service::I2cReadByte, read, -EIO},
        {"read check", Service::VerifyArea, read, -EFAULT},
        {"read copy", Service::CopyToUser, read, -EFAULT},
        {"write parameters", Service::I2cSetParameters, write, -EIO},
        {"write byte", Service::I2cWrite, write, -EIO},
        {"write copy", Service::CopyFromUser, write, -EFAULT},
        {"seek", Service::I2cWrite,
         [](CharDeviceFile& f) { return static_cast<long>(f.llseek(4, 0)); }, -EIO},
        {"erase", Service::I2cSetParameters,
         [](CharDeviceFile& f) { return static_cast<long>(f.ioctl(EEPROM_IOCTL_ERASE, 0)); }, -EIO},
        {"size", Service::CopyToUser,
         [&](CharDeviceFile& f) {
             return static_cast<long>(
                 f.ioctl(EEPROM_IOCTL_GET_SIZE, reinterpret_cast<unsigned long>(buf)));
         },
         -EFAULT},
    };
    for (const Case& c : cases) {
        CharDeviceFile file(MAJOR);
        ASSERT_TRUE(file.isOpen()) << c.name;
        // Set after the open, which uses the same bus services and would otherwise consume the
        // failure.
        sim::kernel::injectFailure(c.service);
        EXPECT_EQ(c.result, c.operation(file)) << c.name;
        EXPECT_FALSE(sim::kernel::busLocked()) << c.name;
        sim::kernel::reset();
        // A failed operation can leave the driver's pointer advanced: a read whose copy fails has
        // already moved it by 16.
        ASSERT_EQ(0, file.llseek(0, 0)) << c.name;
        EXPECT_EQ(16, file.read(buf, sizeof buf)) << c.name;
    }
    EXPECT_EQ(-EFAULT, CharDeviceFile(MAJOR).read(sim::kernel::badUserPointer(), 4));
}

}  // namespace
