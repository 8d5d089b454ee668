/*
 * Exercises the simulated flash device node through the platform calls: one descriptor writes a
 * few bytes into an 8 MB flash, then the backing image file and a second descriptor must both show
 * them. The inner block closes the first descriptor, which the later open relies on because the
 * node admits a single opener. The board root is declared first, so it outlives both descriptors.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "DriverIoctls.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/nodes/FlashNode.h"

namespace {

using platform::UniqueFd;

TEST(FlashNodeTest, TheNodeKeepsItsContentsInTheBoardRootAndAdmitsOneOpener) {
    sim::TempBoardRoot root;
    sim::kernel::registerFlashNode();
    {
        UniqueFd fd(platform::open("/dev/fl", O_RDWR));
        ASSERT_TRUE(fd.valid());
        EXPECT_EQ(-1, platform::open("/dev/fl", O_RDWR));
        EXPECT_EQ(EBUSY, errno);
        std::uint32_t info[2] = {};
        ASSERT_EQ(0, platform::ioctl(fd.get(), FL_IOCTL_GET_INFO, info));
        EXPECT_EQ(8u << 20, info[1]);
        ASSERT_EQ(0x600000, platform::lseek(fd.get(), 0x600000, SEEK_SET));
        ASSERT_EQ(5, platform::write(fd.get(), "users", 5));
        // 9 MB lies past the 8 MB end, so the seek is refused.
        EXPECT_EQ(-1, platform::lseek(fd.get(), 9 << 20, SEEK_SET));
        EXPECT_EQ(EINVAL, errno);
    }
    std::ifstream in(root.path() + sim::kernel::FLASH_IMAGE, std::ios::binary);
    std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(8u << 20, image.size());
    EXPECT_EQ("users", image.substr(0x600000, 5));
    // Bytes that were not written read as erased flash, 0xFF.
    EXPECT_EQ('\xFF', image[0]);

    UniqueFd again(platform::open("/dev/fl", O_RDONLY));
    ASSERT_TRUE(again.valid());
    char back[5] = {};
    ASSERT_EQ(0x600000, platform::lseek(again.get(), 0x600000, SEEK_SET));
    ASSERT_EQ(5, platform::read(again.get(), back, 5));
    EXPECT_EQ("users", std::string(back, 5));
}

}  // namespace
