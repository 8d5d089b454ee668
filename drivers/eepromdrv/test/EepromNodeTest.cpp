/*
 * Uses the EEPROM through its device node with the platform's file calls, and checks that driver
 * results arrive as return values and errno. The chip's bytes live in an image file under a
 * temporary board root, which the tests also read and lock directly. Each test has its own root
 * and so begins without an image.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "DriverIoctls.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/nodes/EepromNode.h"

namespace {

using platform::UniqueFd;

class EepromNodeTest : public ::testing::Test {
protected:
    void SetUp() override { sim::kernel::registerEepromNode(); }

    std::string image() const {
        // A file that cannot be opened yields an empty string, which the size check in the caller
        // catches.
        std::ifstream in(root.path() + sim::kernel::EEPROM_IMAGE, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    sim::TempBoardRoot root;
};

TEST_F(EepromNodeTest, AFreshImageIsErasedAndWritesReachTheImage) {
    {
        // The inner scope closes the node before the image is read and before the second open,
        // which would otherwise be refused as busy.
        UniqueFd fd(platform::open("/dev/i2c1a", O_RDWR));
        ASSERT_TRUE(fd.valid()) << std::strerror(errno);
        unsigned char byte = 0;
        ASSERT_EQ(1, platform::read(fd.get(), &byte, 1));
        EXPECT_EQ(0xFF, byte);
        ASSERT_EQ(1948, platform::lseek(fd.get(), 1948, SEEK_SET));
        ASSERT_EQ(3, platform::write(fd.get(), "abc", 3));
        int size = 0;
        EXPECT_EQ(0, platform::ioctl(fd.get(), EEPROM_IOCTL_GET_SIZE, &size));
        EXPECT_EQ(2048, size);
    }
    std::string bytes = image();
    ASSERT_EQ(2048u, bytes.size());
    EXPECT_EQ("abc", bytes.substr(1948, 3));
    EXPECT_EQ('\xFF', bytes[0]);

    UniqueFd again(platform::open("/dev/i2c1a", O_RDONLY));
    ASSERT_TRUE(again.valid());
    char back[3] = {};
    ASSERT_EQ(1948, platform::lseek(again.get(), 1948, SEEK_SET));
    ASSERT_EQ(3, platform::read(again.get(), back, 3));
    EXPECT_EQ("abc", std::string(back, 3));
}

TEST_F(EepromNodeTest, DriverErrorsArriveAsErrno) {
    UniqueFd fd(platform::open("/dev/i2c1a", O_RDWR));
    ASSERT_TRUE(fd.valid());
    // 4000 passes the driver's early check for far offsets, which allows up to 4096, and is
    // refused because it lies beyond 2048.
    EXPECT_EQ(-1, platform::lseek(fd.get(), 4000, SEEK_SET));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, platform::ioctl(fd.get(), 0x20006903ul, nullptr));
    EXPECT_EQ(EINVAL, errno);
    // Closed by hand, as the node admits one opener.
    fd.reset();

    UniqueFd readOnly(platform::open("/dev/i2c1a", O_RDONLY));
    ASSERT_TRUE(readOnly.valid());
    // The driver's write has no such error, so the refusal comes from the open mode before the
    // driver is reached.
    EXPECT_EQ(-1, platform::write(readOnly.get(), "x", 1));
    EXPECT_EQ(EBADF, errno);
}

TEST_F(EepromNodeTest, OneOpenerWhetherInThisProcessOrHoldingTheImageLock) {
    {
        UniqueFd first(platform::open("/dev/i2c1a", O_RDWR));
        ASSERT_TRUE(first.valid());
        EXPECT_EQ(-1, platform::open("/dev/i2c1a", O_RDWR));
        EXPECT_EQ(EBUSY, errno);
    }
    // Another process holding the node holds the lock on the image.
    UniqueFd other(::open((root.path() + sim::kernel::EEPROM_IMAGE).c_str(), O_RDWR));
    // A flock belongs to the open file, not the process, so this separate descriptor conflicts
    // just as another process would.
    ASSERT_EQ(0, ::flock(other.get(), LOCK_EX | LOCK_NB));
    EXPECT_EQ(-1, platform::open("/dev/i2c1a", O_RDWR));
    EXPECT_EQ(EBUSY, errno);
    ::flock(other.get(), LOCK_UN);
    // The lock alone decided: the other descriptor is still open here.
    UniqueFd now(platform::open("/dev/i2c1a", O_RDWR));
    EXPECT_TRUE(now.valid());
}

}  // namespace
