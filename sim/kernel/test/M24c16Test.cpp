/*
 * Exercises the M24C16 model directly, with no driver or device node in between. A write carries a
 * device address and a word address, which together set the chip's address counter, followed by
 * the data. A write without data just moves the counter, and readByte() then returns the byte
 * there or a negative value when the chip does not answer. Time is simulated, so a test moves the
 * clock itself to get past a write cycle.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sim/fixtures/TempBoardRoot.h"
#include "sim/kernel/Kernel.h"
#include "sim/kernel/M24c16.h"

namespace {

using sim::kernel::M24c16;

const std::uint8_t DATA[] = {1, 2, 3};

TEST(M24c16Test, AWriteSetsTheCounterFromBlockAndWordAndStaysInItsPage) {
    M24c16 chip;
    ASSERT_TRUE(chip.write(0x53, 0x0E, DATA, 3));  // offset 0x30E, page 0x300 to 0x30F
    EXPECT_EQ(1, chip.at(0x30E));
    EXPECT_EQ(2, chip.at(0x30F));
    // The third byte wraps to the start of the 16-byte page instead of going on to 0x310.
    EXPECT_EQ(3, chip.at(0x300));
    EXPECT_EQ(3u, chip.byteWrites());
    EXPECT_EQ(1u, chip.byteWritesAt(0x300));
    EXPECT_EQ(0x301, chip.addressCounter());
}

TEST(M24c16Test, TheChipIgnoresEverythingDuringItsWriteCycle) {
    M24c16 chip;
    ASSERT_TRUE(chip.write(0x50, 0x00, DATA, 1));
    EXPECT_FALSE(chip.write(0x50, 0x00, nullptr, 0));
    EXPECT_LT(chip.readByte(0x50), 0);
    sim::kernel::advanceMicros(M24c16::WRITE_CYCLE_MICROS);
    // The counter is now back at 0, where the write left 1.
    EXPECT_TRUE(chip.write(0x50, 0x00, nullptr, 0));
    EXPECT_EQ(1, chip.readByte(0x50));
}

TEST(M24c16Test, CurrentAddressReadsRunAcrossTheWholeArrayAndWrap) {
    M24c16 chip;
    chip.set(0x0FF, 7);
    chip.set(0x100, 8);
    chip.set(0x000, 9);
    ASSERT_TRUE(chip.write(0x50, 0xFF, nullptr, 0));
    EXPECT_EQ(7, chip.readByte(0x50));
    EXPECT_EQ(8, chip.readByte(0x50));
    ASSERT_TRUE(chip.write(0x57, 0xFF, nullptr, 0));
    // Block 7, word 0xFF is 0x7FF, the last byte. It was not set, so it reads erased, and the next
    // read wraps to 0.
    EXPECT_EQ(0xFF, chip.readByte(0x57));
    EXPECT_EQ(9, chip.readByte(0x57));
    EXPECT_EQ(0u, chip.byteWrites());
}

TEST(M24c16Test, FaultModes) {
    M24c16 absent;
    absent.setAbsent(true);
    EXPECT_FALSE(absent.write(0x50, 0, nullptr, 0));
    EXPECT_LT(absent.readByte(0x50), 0);

    M24c16 stuck;
    stuck.setWriteNeverFinishes(true);
    ASSERT_TRUE(stuck.write(0x50, 0, DATA, 1));
    sim::kernel::advanceMicros(60'000'000);
    EXPECT_FALSE(stuck.write(0x50, 0, nullptr, 0));
}

TEST(M24c16Test, ImageSavesAndLoadsAndAShortFileLeavesTheRestErased) {
    sim::TempBoardRoot root;
    const std::string path = root.path() + "/image";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(2, ::write(fd, "\x11\x22", 2));

    M24c16 chip;
    ASSERT_TRUE(chip.load(fd));
    EXPECT_EQ(0x11, chip.at(0));
    EXPECT_EQ(0x22, chip.at(1));
    EXPECT_EQ(0xFF, chip.at(2));
    // The last byte of the array: saving must grow the two-byte file to its full size.
    chip.set(2047, 0x33);
    ASSERT_TRUE(chip.save(fd));

    M24c16 again;
    ASSERT_TRUE(again.load(fd));
    EXPECT_EQ(chip.contents(), again.contents());
    EXPECT_EQ(static_cast<off_t>(M24c16::SIZE), ::lseek(fd, 0, SEEK_END));
    ::close(fd);
}

}  // namespace
