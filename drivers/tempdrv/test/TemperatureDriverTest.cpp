/*
 * Drives the temperature module through its character device, with a model of the sensor on a
 * simulated I2C bus and a clock that the tests advance by hand. SetUp prepares the bus and a 25
 * degree reading, and each test loads the module itself, so it can first make the sensor absent or
 * a service fail. The sensor's count of reads tells a cached answer from a fresh one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DriverIoctls.h"
#include "sim/kernel/I2cBus.h"
#include "sim/kernel/Kernel.h"
#include "sim/kernel/Lm77.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(tempdrv)

namespace {

using sim::kernel::CharDeviceFile;
using sim::kernel::Lm77;
using sim::kernel::LoadedModule;
using sim::kernel::Service;

constexpr unsigned MAJOR = 122;
// Microseconds in one tick: 1000000 / 100 = 10000.
constexpr std::uint64_t TICK = 1000000 / HZ;

class TemperatureDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::kernel::reset();
        // The module's statics outlive an unload in one process, unlike on
        // the board: a sample an earlier test left is made too old to serve.
        ticks(13);
        sim::kernel::attachChip(Lm77::ADDRESS, 1, sensor);
        // 0x0190 shifted right by four bits is 25 degrees.
        sensor->setRegister(0x0190);
    }
    void TearDown() override { sim::kernel::detachChip(Lm77::ADDRESS, 1); }

    void load() {
        ASSERT_EQ(0, module.load());
        file = std::make_unique<CharDeviceFile>(MAJOR);
        ASSERT_TRUE(file->isOpen());
    }
    // Returns the result of the ioctl; the reading goes through the pointer and is written only on
    // success.
    int temperature(int* degrees) {
        return file->ioctl(TEMP_IOCTL_GET_TEMPERATURE, reinterpret_cast<unsigned long>(degrees));
    }
    void ticks(unsigned n) { sim::kernel::advanceMicros(n * TICK); }

    std::shared_ptr<Lm77> sensor = std::make_shared<Lm77>();
    LoadedModule module{KS_MODULE_ENTRY(tempdrv)};
    std::unique_ptr<CharDeviceFile> file;
};

TEST_F(TemperatureDriverTest, LoadingTakesAFirstSample) {
    load();
    EXPECT_EQ(
        "<6>temp_lm77: driver for I2C temperature sensor type National Semiconductor LM77 V3.0 "
        "successfully installed.\n",
        sim::kernel::printkLog());
    EXPECT_EQ(1u, sensor->reads());
    int degrees = 0;
    EXPECT_EQ(0, temperature(&degrees));
    EXPECT_EQ(25, degrees);
    // Still one read: the answer came from the sample taken while loading.
    EXPECT_EQ(1u, sensor->reads());
    // The fixture's file is still open, so a second opener is turned away.
    EXPECT_EQ(-EBUSY, CharDeviceFile(MAJOR).openResult());
    EXPECT_NE(std::string::npos,
              sim::kernel::printkLog().find("<6>temp_lm77: driver already in use!\n"));
    file.reset();
    EXPECT_EQ(0, module.unload());
    EXPECT_NE(std::string::npos, sim::kernel::printkLog().find("successfully removed.\n"));
}

TEST_F(TemperatureDriverTest, ConvertsTheRegisterToWholeDegreesRoundedDown) {
    load();
    struct Case {
        std::uint16_t raw;
        int degrees;
    } cases[] = {
        {0x0190, 25}, {0xFE70, -25}, {0xFFF8, -1},  {0x0198, 25},
        {0x0000, 0},  {0x0007, 0},   {0x0FA0, 250}, {0xFC90, -55},
    };
    for (const Case& c : cases) {
        sensor->setRegister(c.raw);
        // One tick past the limit of 12, so each case reads the new register value instead of the
        // last sample.
        ticks(13);
        int degrees = 1234;
        EXPECT_EQ(0, temperature(&degrees)) << std::hex << c.raw;
        EXPECT_EQ(c.degrees, degrees) << std::hex << c.raw;
    }
}

TEST_F(TemperatureDriverTest, ASampleServesForTwelveTicks) {
    load();
    int degrees = 0;
    ticks(13);
    ASSERT_EQ(0, temperature(&degrees));
    unsigned reads = sensor->reads();
    ticks(5);
    sensor->setRegister(0x0200);
    ASSERT_EQ(0, temperature(&degrees));
    EXPECT_EQ(25, degrees);
    // Only 5 ticks have passed, so the changed register must not be seen yet.
    EXPECT_EQ(reads, sensor->reads());
    // 5 + 8 = 13 ticks since the sample, so the sensor is read again and 0x0200 gives 32.
    ticks(8);
    ASSERT_EQ(0, temperature(&degrees));
    EXPECT_EQ(32, degrees);
    EXPECT_EQ(reads + 1, sensor->reads());
}

TEST_F(TemperatureDriverTest, ACachedSampleOnlyAfterAGoodOne) {
    sensor->setAbsent(true);
    // Loading succeeds although the sensor does not answer, but leaves no fresh sample behind.
    load();
    int degrees = 77;
    EXPECT_EQ(-EIO, temperature(&degrees));
    EXPECT_EQ(77, degrees);
    sensor->setAbsent(false);
    // No time has passed since the failure: a failed read is not cached, so the sensor is tried at
    // once.
    ASSERT_EQ(0, temperature(&degrees));
    EXPECT_EQ(25, degrees);
    sensor->setAbsent(true);
    // At exactly 12 ticks the old sample still hides the absent sensor; one tick more exposes it.
    ticks(12);
    EXPECT_EQ(0, temperature(&degrees));
    ticks(1);
    EXPECT_EQ(-EIO, temperature(&degrees));
}

TEST_F(TemperatureDriverTest, CommandsAndFailures) {
    load();
    int degrees = 0;
    // The three commands have a foreign type (0x6d), a number above 3, and a valid type and number
    // that is not the supported command.
    EXPECT_EQ(-EFAULT, file->ioctl(0x80046d03, reinterpret_cast<unsigned long>(&degrees)));
    EXPECT_EQ(-EFAULT, file->ioctl(0x80046904, reinterpret_cast<unsigned long>(&degrees)));
    EXPECT_EQ(-EINVAL, file->ioctl(0x80046901, reinterpret_cast<unsigned long>(&degrees)));
    EXPECT_EQ(-EFAULT, temperature(static_cast<int*>(sim::kernel::badUserPointer())));

    struct Case {
        Service service;
        int result;
    } cases[] = {
        {Service::I2cSetParameters, -EIO},
        {Service::I2cRead, -EIO},
        {Service::CopyToUser, -EFAULT},
    };
    for (const Case& c : cases) {
        // The cache has to expire first, or the injected I2C failures would not be reached.
        ticks(13);
        sim::kernel::injectFailure(c.service);
        EXPECT_EQ(c.result, temperature(&degrees));
        // The bus lock must be released on the failing paths too, or later readers would block.
        EXPECT_FALSE(sim::kernel::busLocked());
    }
}

TEST_F(TemperatureDriverTest, AFailedRegistrationIsReported) {
    sim::kernel::injectFailure(Service::RegisterChrdev);
    EXPECT_EQ(-EBUSY, module.load());
    EXPECT_EQ(
        "<6>temp_lm77: failed to install driver for I2C temperature sensor type National "
        "Semiconductor LM77!\n",
        sim::kernel::printkLog());
    // A refused registration returns before the first sample, so the sensor is not touched.
    EXPECT_EQ(0u, sensor->reads());
}

}  // namespace
