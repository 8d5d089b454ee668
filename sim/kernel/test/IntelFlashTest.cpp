/*
 * Drives a simulated flash bank through its command writes and checks the status, the array bytes
 * and the operation counters. Most tests use the default bank, two 16-bit chips side by side on a
 * 32-bit bus, so commands and status appear once in each half. An operation is started by writes,
 * finished by advancing the virtual clock, and then judged by a status read or, after the
 * read-array command, by the data. The later tests cut the power after a given number of
 * operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/Kernel.h"

namespace {

using sim::kernel::FlashGeometry;
using sim::kernel::IntelFlash;

// Commands replicated into both 16-bit chips of the board's bus.
constexpr std::uint32_t both(std::uint8_t code) {
    // For example, 0x98 becomes 0x00980098.
    return std::uint32_t{code} << 16 | code;
}

TEST(IntelFlashTest, QueryAnswersInTheLowByteOfEachChip) {
    IntelFlash flash;
    // Each chip address spans four bytes on this bus, so 0x55 lies at byte offset 0x154.
    flash.write(0x55 << 2, 4, both(0x98));
    EXPECT_EQ(0x00510051u, flash.read(0x10 << 2, 4));
    // The bus is big-endian: byte 3 is the low byte of the second chip, and byte 2 its high byte,
    // which is zero.
    EXPECT_EQ(0x52u, flash.read((0x11 << 2) + 3, 1));
    EXPECT_EQ(0x00u, flash.read((0x11 << 2) + 2, 1));
    EXPECT_EQ(0x0059u, flash.read((0x12 << 2) + 2, 2));
    EXPECT_EQ(22u, flash.read((0x27 << 2) + 3, 1));
    EXPECT_EQ(31u, flash.read((0x2D << 2) + 3, 1));
    EXPECT_EQ(2u, flash.read((0x30 << 2) + 3, 1));
    flash.write(0, 4, both(0xFF));
    EXPECT_EQ(0xFFFFFFFFu, flash.read(0x10 << 2, 4));
    EXPECT_TRUE(flash.inReadArrayMode());
}

TEST(IntelFlashTest, ProgrammingClearsBitsAndTheChipIsBusyMeanwhile) {
    IntelFlash flash;
    flash.write(8, 4, both(0x40));
    // The write after the 0x40 command is taken as data.
    flash.write(8, 4, 0x12345678);
    EXPECT_EQ(0u, flash.read(0, 4) & 0x00800080);  // busy: ready bits clear
    sim::kernel::advanceMicros(IntelFlash::WORD_PROGRAM_MICROS);
    EXPECT_EQ(0x00800080u, flash.read(0, 4));
    // The command goes to offset 0 and the data to 8: the word programmed is the one the data
    // write addresses.
    flash.write(0, 4, both(0x40));
    flash.write(8, 4, 0xFF00FF00);  // cannot set bits again
    sim::kernel::advanceMicros(IntelFlash::WORD_PROGRAM_MICROS);
    flash.write(0, 4, both(0xFF));
    // Programming keeps only bits set in both values: 0x12345678 and 0xFF00FF00 leave 0x12005600.
    EXPECT_EQ(0x12005600u, flash.read(8, 4));
    EXPECT_EQ(2u, flash.wordPrograms());
}

TEST(IntelFlashTest, BufferedWritesAndErasesAndTheirErrors) {
    IntelFlash flash;
    const std::uint32_t sector = 256 * 1024;
    flash.write(sector, 4, both(0xE8));
    EXPECT_EQ(0x00800080u, flash.read(sector, 4));  // buffer available
    // The count is written as one less than the number of words, so 1 announces the two that
    // follow.
    flash.write(sector, 4, both(1));
    flash.write(sector, 4, 0);
    flash.write(sector + 4, 4, 0);
    flash.write(sector, 4, both(0xD0));
    sim::kernel::advanceMicros(IntelFlash::BUFFER_PROGRAM_MICROS);
    // Two words, but a single buffered write.
    EXPECT_EQ(1u, flash.bufferedWrites());

    flash.setFault(IntelFlash::Fault::EraseError);
    flash.write(sector, 4, both(0x20));
    flash.write(sector, 4, both(0xD0));
    sim::kernel::advanceMicros(IntelFlash::ERASE_MICROS);
    // In each chip 0xA0 is the ready bit 0x80 with the erase error 0x20.
    EXPECT_EQ(0x00A000A0u, flash.read(0, 4));
    // The zero from the buffered write is still there, so the failed erase changed nothing.
    EXPECT_EQ(0, flash.at(sector));
    // Error bits outlast the operation until this command clears them.
    flash.write(0, 4, both(0x50));
    EXPECT_EQ(0x00800080u, flash.read(0, 4));

    flash.setFault(IntelFlash::Fault::None);
    // An address inside the sector selects all of it, as the read at its start shows below.
    flash.write(sector + 100, 4, both(0x20));
    flash.write(sector + 100, 4, both(0xD0));
    sim::kernel::advanceMicros(IntelFlash::ERASE_MICROS);
    flash.write(0, 4, both(0xFF));
    EXPECT_EQ(0xFFFFFFFFu, flash.read(sector, 4));
    // The failed erase is counted along with the good one.
    EXPECT_EQ(2u, flash.erases(1));
    EXPECT_EQ(0u, flash.erases(0));
}

TEST(IntelFlashTest, OneByteWideChipOnAnEightBitBus) {
    IntelFlash flash(FlashGeometry{1, 1, 12, {{32, 0}}});
    EXPECT_EQ(4096u, flash.size());
    EXPECT_EQ(32u, flash.sectorCount());
    // On a one-byte bus the chip address is the byte offset, so nothing is shifted.
    flash.write(0x55, 1, 0x98);
    EXPECT_EQ('Q', flash.read(0x10, 1));
    flash.write(0, 1, 0xFF);
    flash.write(5, 1, 0x40);
    flash.write(5, 1, 0x0F);
    sim::kernel::advanceMicros(IntelFlash::WORD_PROGRAM_MICROS);
    flash.write(0, 1, 0xFF);
    EXPECT_EQ(0x0F, flash.at(5));
}

// The bus word at a bank offset, big-endian.
std::uint32_t wordAt(const IntelFlash& flash, std::uint32_t offset) {
    // Goes through at() instead of bus reads, so it gives array bytes even while the chip answers
    // with status.
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 4; ++i) word = word << 8 | flash.at(offset + i);
    return word;
}

TEST(IntelFlashTest, APowerCutKeepsExactlyTheOperationsBeforeIt) {
    constexpr std::uint32_t SECTOR = 256 * 1024;
    // A word program, a buffered write, a sector erase and a program into the erased sector.
    const auto operate = [](IntelFlash& flash) {
        flash.write(8, 4, both(0x40));
        flash.write(8, 4, 0x12345678);
        sim::kernel::advanceMicros(IntelFlash::WORD_PROGRAM_MICROS);
        flash.write(SECTOR, 4, both(0xE8));
        flash.write(SECTOR, 4, both(1));
        flash.write(SECTOR, 4, 0x11111111);
        flash.write(SECTOR + 4, 4, 0x22222222);
        flash.write(SECTOR, 4, both(0xD0));
        sim::kernel::advanceMicros(IntelFlash::BUFFER_PROGRAM_MICROS);
        flash.write(2 * SECTOR, 4, both(0x20));
        flash.write(2 * SECTOR, 4, both(0xD0));
        sim::kernel::advanceMicros(IntelFlash::ERASE_MICROS);
        flash.write(2 * SECTOR + 4, 4, both(0x40));
        flash.write(2 * SECTOR + 4, 4, 0xA5A5A5A5);
        sim::kernel::advanceMicros(IntelFlash::WORD_PROGRAM_MICROS);
    };
    struct Expected {
        std::uint32_t programmed, buffered, erased, reprogrammed;
        std::uint32_t status;  // at the end: the error bits stay until cleared
    };
    // Row n is the state once n operations have succeeded and the rest have failed. The status
    // collects the failures: 0x80 is ready, 0x20 an erase error, 0x10 a program error and 0x08 a
    // voltage error. With n = 3 only the last program fails, which gives 0x98; with n = 2 the
    // erase fails too, which gives 0xB8.
    const Expected afterOperations[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000, 0x00B800B8},
        {0x12345678, 0xFFFFFFFF, 0x00000000, 0x00000000, 0x00B800B8},
        {0x12345678, 0x11111111, 0x00000000, 0x00000000, 0x00B800B8},
        {0x12345678, 0x11111111, 0xFFFFFFFF, 0xFFFFFFFF, 0x00980098},
        {0x12345678, 0x11111111, 0xFFFFFFFF, 0xA5A5A5A5, 0x00800080},
    };
    for (unsigned n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        IntelFlash flash;
        std::vector<std::uint8_t> image(flash.size(), 0xFF);
        // Sector 2 starts as zeros, so that a completed erase is visible as a change to 0xFF.
        std::fill_n(image.begin() + 2 * SECTOR, SECTOR, 0);
        flash.setContents(image);
        flash.cutPowerAfter(n);
        operate(flash);
        const Expected& e = afterOperations[n];
        // Read before any other command, while the chips still answer with status.
        EXPECT_EQ(e.status, flash.read(0, 4));
        EXPECT_EQ(e.programmed, wordAt(flash, 8));
        EXPECT_EQ(e.buffered, wordAt(flash, SECTOR));
        EXPECT_EQ(e.erased, wordAt(flash, 2 * SECTOR));
        EXPECT_EQ(e.reprogrammed, wordAt(flash, 2 * SECTOR + 4));
        // Operations that failed for lack of power are not counted.
        EXPECT_EQ(n, flash.operations());
        // With n = 4 every operation succeeded, yet the power is off as soon as the fourth is
        // done.
        EXPECT_FALSE(flash.powered());
        EXPECT_EQ(n >= 3 ? 1u : 0u, flash.totalErases());
    }
}

TEST(IntelFlashTest, WithoutPowerAnEraseFailsAndReadsGoOn) {
    IntelFlash flash;
    EXPECT_TRUE(flash.powered());
    flash.cutPowerAfter(0);
    flash.write(0, 4, both(0x20));
    flash.write(0, 4, both(0xD0));
    EXPECT_EQ(0x00A800A8u, flash.read(0, 4));  // ready, with the erase and voltage errors
    // Clearing the status and returning to array reads still work without power.
    flash.write(0, 4, both(0x50));
    flash.write(0, 4, both(0xFF));
    EXPECT_EQ(0xFFFFFFFFu, flash.read(0, 4));
    EXPECT_EQ(0u, flash.operations());
}

}  // namespace
