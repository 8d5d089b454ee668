/*
 * Runs the flash driver against simulated chips and a simulated kernel, and checks both what the
 * caller gets back and what the chips had to do. A board object attaches the chips and loads the
 * query module; the driver is loaded on top, and the tests reach it through a character device
 * file. Chip counters show which erases and programs a write caused, while injected failures and
 * chip faults drive the error paths. Load tests build their own board, since they examine loading
 * itself; the others share a fixture with the driver loaded and open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DriverIoctls.h"
#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/IoMemory.h"
#include "sim/kernel/Kernel.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(cfidrv)
KS_DECLARE_MODULE(flashdrv)

namespace {

using sim::kernel::CharDeviceFile;
using sim::kernel::FlashGeometry;
using sim::kernel::IntelFlash;
using sim::kernel::LoadedModule;
using sim::kernel::Service;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned MAJOR = 125;
// 32 sectors of this size make up SIZE, so the last one is number 31.
constexpr std::uint32_t SECTOR = 256 * 1024;
constexpr std::uint32_t SIZE = 8 * 1024 * 1024;
const char INSTALLED[] =
    "<6>fl: character device driver for Intel 28F320J3A flash memory V3.3 successfully "
    "installed.\n";

// The drivers loaded over a flash bank at the board's address.
class FlashBoard {
public:
    // The chips are attached and the query module loaded before the driver, whose load needs both.
    // The driver is left unloaded so a test can check the result of its load, and the log is
    // cleared so that only later messages remain.
    explicit FlashBoard(FlashGeometry geometry = FlashGeometry::board())
        : flash(std::make_shared<IntelFlash>(std::move(geometry))) {
        sim::kernel::attachIoDevice(IntelFlash::BOARD_ADDRESS, flash->size(), flash);
        EXPECT_EQ(0, cfi.load());
        sim::kernel::clearPrintkLog();
    }
    ~FlashBoard() { sim::kernel::detachIoDevice(IntelFlash::BOARD_ADDRESS); }

    std::shared_ptr<IntelFlash> flash;
    LoadedModule cfi{KS_MODULE_ENTRY(cfidrv)};
    // Declared after cfi and so destroyed before it, as the driver depends on the query module.
    LoadedModule fl{KS_MODULE_ENTRY(flashdrv)};
};

class FlashDriverTest : public ::testing::Test {
protected:
    // Loading and opening happen in the member initialisers, where ASSERT cannot be used, so their
    // results are checked here.
    void SetUp() override {
        ASSERT_EQ(0, loaded);
        ASSERT_TRUE(file.isOpen());
        sim::kernel::clearPrintkLog();
    }

    IntelFlash& flash() { return *board.flash; }
    // Fills the flash with a pattern, outside the driver, and forgets the work.
    void fill(std::uint8_t value) {
        flash().setContents(Bytes(SIZE, value));
        flash().resetCounters();
    }
    // Seeks through the driver and passes on the result of its write, which may be short or a
    // negative error.
    ssize_t writeAt(std::uint32_t offset, const Bytes& data) {
        EXPECT_EQ(offset, file.llseek(offset, 0));
        return file.write(data.data(), data.size());
    }

    // Declaration order matters: the board must exist before the driver loads, and the driver must
    // be loaded before the file opens. Destruction runs the other way, so the file goes first.
    FlashBoard board;
    int loaded = board.fl.load();
    CharDeviceFile file{MAJOR};
};

// Neighbouring bytes differ, so data shifted by a byte shows up. With seed 3 it begins 3, 34, 65.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return b;
}

TEST(FlashDriverLoadTest, LoadsWithTheGeometryAndUnloadsLeavingNothing) {
    {
        FlashBoard board;
        ASSERT_EQ(0, board.fl.load());
        EXPECT_EQ(INSTALLED, sim::kernel::printkLog());
        {
            // Lives in its own scope so that it is closed before the unload below, which must then
            // succeed.
            CharDeviceFile file(MAJOR);
            std::uint32_t info[2] = {};
            EXPECT_EQ(0, file.ioctl(FL_IOCTL_GET_INFO, reinterpret_cast<unsigned long>(info)));
            EXPECT_EQ(0x40000000u, info[0]);
            EXPECT_EQ(SIZE, info[1]);
            // The first file still holds the module's claim, so a second open is refused, and so
            // is the unload on the next line.
            EXPECT_EQ(-EBUSY, CharDeviceFile(MAJOR).openResult());
            EXPECT_EQ(-EBUSY, board.fl.unload());
        }
        EXPECT_EQ(0, board.fl.unload());
        EXPECT_NE(std::string::npos,
                  sim::kernel::printkLog().find(
                      "<6>fl: driver already in use!\n<6>fl: character device driver for Intel "
                      "28F320J3A flash memory successfully removed.\n"));
    }
    // Checked after the board is gone, when blocks or mappings still alive would be leaks.
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
    EXPECT_EQ(0u, sim::kernel::liveMappings());
}

// Fails each resource the load asks for in turn. Whatever was obtained before must be given back,
// and the device must not stay registered.
TEST(FlashDriverLoadTest, EveryLoadFailureReleasesWhatWasObtained) {
    struct Case {
        const char* name;
        Service service;
        // Calls of the service that succeed before the failing one. With Ioremap, 0 hits the query
        // window and 1 the mapping of the full device.
        unsigned skip;
        int result;
        const char* message;
    } cases[] = {
        {"query map", Service::Ioremap, 0, -1, "<6>fl: cfi query failed!\n"},
        {"device map", Service::Ioremap, 1, -ENOMEM, ""},
        {"query record", Service::Kmalloc, 0, -1,
         "<6>cfi: cfi_createInfo: out of memory!\n<6>fl: cfi query failed!\n"},
        {"first buffer", Service::Vmalloc, 0, -ENOMEM, ""},
        {"second buffer", Service::Vmalloc, 1, -ENOMEM, ""},
        {"registration", Service::RegisterChrdev, 0, -EBUSY,
         "<6>fl: failed to install character device driver for Intel 28F320J3A flash memory!\n"},
    };
    for (const Case& c : cases) {
        {
            FlashBoard board;
            sim::kernel::reset();
            sim::kernel::injectFailure(c.service, c.skip);
            EXPECT_EQ(c.result, board.fl.load()) << c.name;
            EXPECT_EQ(c.message, sim::kernel::printkLog()) << c.name;
            EXPECT_EQ(nullptr, sim::kernel::chrdev(MAJOR)) << c.name;
        }
        EXPECT_EQ(0u, sim::kernel::liveBlocks()) << c.name;
        EXPECT_EQ(0u, sim::kernel::liveMappings()) << c.name;
    }
}

TEST(FlashDriverLoadTest, NoFlashOrAnotherCommandSetIsRefused) {
    {
        // No board is built here, so nothing answers at the flash address and the query itself
        // fails.
        LoadedModule cfi{KS_MODULE_ENTRY(cfidrv)};
        LoadedModule fl{KS_MODULE_ENTRY(flashdrv)};
        ASSERT_EQ(0, cfi.load());
        sim::kernel::clearPrintkLog();
        EXPECT_EQ(-1, fl.load());
        EXPECT_EQ("<6>cfi: cfi_createInfo: query failed!\n<6>fl: cfi query failed!\n",
                  sim::kernel::printkLog());
    }
    FlashGeometry amd = FlashGeometry::board();
    // The query succeeds with this geometry; the driver then turns it down for its command set.
    amd.commandSet = 2;
    {
        FlashBoard board(amd);
        EXPECT_EQ(-1, board.fl.load());
        EXPECT_EQ("<6>fl: unsupported flash type!\n", sim::kernel::printkLog());
    }
    EXPECT_EQ(0u, sim::kernel::liveBlocks());
    EXPECT_EQ(0u, sim::kernel::liveMappings());
}

TEST_F(FlashDriverTest, SeekReadAndWriteStopAtTheEnd) {
    // The end is a legal position, but reads and writes from there transfer nothing.
    EXPECT_EQ(SIZE, file.llseek(0, 2));
    std::uint8_t byte = 0;
    EXPECT_EQ(0, file.read(&byte, 1));
    EXPECT_EQ(0, file.write(&byte, 1));
    EXPECT_EQ(-EINVAL, file.llseek(SIZE + 1, 0));
    EXPECT_EQ(-EINVAL, file.llseek(-1, 0));
    EXPECT_EQ(-EINVAL, file.llseek(0, 3));
    // Relative to the end, because the three refused seeks before it left the position alone.
    EXPECT_EQ(SIZE - 2, file.llseek(-2, 1));
    Bytes back(8);
    // Eight bytes are asked for and only two are left.
    EXPECT_EQ(2, file.read(back.data(), back.size()));
    EXPECT_EQ(SIZE, file.position());
}

TEST_F(FlashDriverTest, ReadsCopyTheFlashAndAdvance) {
    Bytes content = pattern(SIZE, 3);
    flash().setContents(content);
    ASSERT_EQ(SECTOR - 5, file.llseek(SECTOR - 5, 0));
    // Ten bytes more than the driver's buffer of one sector, so the read takes two rounds, and it
    // starts just before a sector boundary.
    Bytes back(SECTOR + 10);
    ASSERT_EQ(static_cast<ssize_t>(back.size()), file.read(back.data(), back.size()));
    EXPECT_EQ(Bytes(content.begin() + SECTOR - 5, content.begin() + 2 * SECTOR + 5), back);
    EXPECT_EQ(2 * SECTOR + 5, file.position());
    EXPECT_EQ(-EFAULT, file.read(sim::kernel::badUserPointer(), 4));
}

// The work a write costs, counted by the chips.
TEST_F(FlashDriverTest, AWriteDoesOnlyTheWorkTheDataNeeds) {
    // Counts follow from blocks of 32 bytes. In "setting bits mid-sector", the 1000 bytes before
    // the piece take 32 buffered writes, the 261128 after it take 8161 and the 16 new bytes one
    // more: 8194. In "three bytes at 4k+2", the bytes touch two bus words, so the buffer is used
    // instead of a word program.
    struct Case {
        const char* name;
        std::uint8_t before;
        std::uint32_t offset;
        Bytes data;
        std::vector<std::size_t> erasedSectors;
        unsigned wordPrograms;
        unsigned bufferedWrites;
    } cases[] = {
        {"identical data", 0x5A, 100, Bytes(64, 0x5A), {}, 0, 0},
        {"clearing bits", 0xFF, 1000, Bytes(64, 0x00), {}, 0, 2},
        {"one byte clearing bits", 0xFF, 7, Bytes{0x12}, {}, 1, 0},
        {"three bytes at 4k+2", 0xFF, 4 * 100 + 2, Bytes{1, 2, 3}, {}, 0, 1},
        {"setting bits mid-sector", 0x00, SECTOR + 1000, Bytes(16, 0xFF), {1}, 0, 8194},
        {"a whole sector", 0x00, 2 * SECTOR, Bytes(SECTOR, 0x11), {2}, 0, 8192},
        {"across a boundary", 0x00, 3 * SECTOR - 10, Bytes(20, 0xF0), {2, 3}, 2, 16386},
    };
    // In "across a boundary", each of the two sectors is erased and restored. Each restore has one
    // partial word, hence 2 word programs, and 8192 buffered writes; each 10-byte piece adds one
    // buffered write, which makes 2 * 8193 = 16386.
    for (const Case& c : cases) {
        fill(c.before);
        ASSERT_EQ(static_cast<ssize_t>(c.data.size()), writeAt(c.offset, c.data)) << c.name;
        EXPECT_EQ(c.offset, file.position() - static_cast<loff_t>(c.data.size())) << c.name;
        Bytes expected(SIZE, c.before);
        std::copy(c.data.begin(), c.data.end(), expected.begin() + c.offset);
        // Compares the whole device, so damage outside the written range is caught too.
        EXPECT_TRUE(expected == flash().contents()) << c.name;
        EXPECT_EQ(c.erasedSectors.size(), flash().totalErases()) << c.name;
        for (std::size_t s : c.erasedSectors) EXPECT_EQ(1u, flash().erases(s)) << c.name;
        EXPECT_EQ(c.wordPrograms, flash().wordPrograms()) << c.name;
        EXPECT_EQ(c.bufferedWrites, flash().bufferedWrites()) << c.name;
        // Left in status mode, the chips would answer the next read with status instead of data.
        EXPECT_TRUE(flash().inReadArrayMode()) << c.name;
    }
}

TEST_F(FlashDriverTest, EraseIoctlErasesOnlySectorsThatAreNotBlank) {
    fill(0xFF);
    EXPECT_EQ(0, file.ioctl(FL_IOCTL_ERASE, 0));
    EXPECT_EQ(0u, flash().totalErases());
    // One byte in sector 5 and, with the next line, the last byte of the device in sector 31; only
    // these two may be erased.
    ASSERT_EQ(1, writeAt(5 * SECTOR + 9, Bytes{0}));
    ASSERT_EQ(1, writeAt(SIZE - 1, Bytes{0}));
    EXPECT_EQ(0, file.ioctl(FL_IOCTL_ERASE, 0));
    EXPECT_EQ(2u, flash().totalErases());
    EXPECT_EQ(1u, flash().erases(5));
    EXPECT_EQ(1u, flash().erases(31));
    EXPECT_TRUE(Bytes(SIZE, 0xFF) == flash().contents());
    // The first has number 3, above the highest allowed, and the last has another type byte. The
    // middle one passes both checks but matches no command.
    for (unsigned cmd : {0x20006303u, 0x20006300u, 0x20006d01u}) {
        EXPECT_EQ(-EINVAL, file.ioctl(cmd, 0)) << std::hex << cmd;
    }
}

TEST_F(FlashDriverTest, GetInfoChecksTheWholeUserRange) {
    auto* bad = static_cast<std::uint8_t*>(sim::kernel::badUserPointer());
    // The result is 8 bytes long, so from here its first word lies before the bad address and only
    // the second runs into it.
    EXPECT_EQ(-EFAULT, file.ioctl(FL_IOCTL_GET_INFO, reinterpret_cast<unsigned long>(bad - 4)));
    EXPECT_EQ(-EFAULT, file.ioctl(FL_IOCTL_GET_INFO, 0));
}

TEST_F(FlashDriverTest, ChipFaultsEndInEio) {
    // Data and prior contents choose the path: one byte at offset 64 fits one bus word and goes to
    // the word program, eight bytes go through the buffer, and 0xFF over 0x00 needs an erase.
    struct Case {
        const char* name;
        IntelFlash::Fault fault;
        std::uint8_t before;
        Bytes data;
        const char* message;
    } cases[] = {
        {"word program error", IntelFlash::Fault::ProgramError, 0xFF, Bytes{0}, ""},
        {"buffer program error", IntelFlash::Fault::ProgramError, 0xFF, Bytes(8, 0),
         "<6>fl: bufferWrite: error in status register!\n"},
        {"erase error", IntelFlash::Fault::EraseError, 0x00, Bytes{0xFF}, ""},
        {"buffer never available", IntelFlash::Fault::BufferNeverAvailable, 0xFF, Bytes(8, 0), ""},
        // Last: the chips stay busy for good.
        {"never ready", IntelFlash::Fault::NeverReady, 0xFF, Bytes(8, 0),
         "<6>fl: bufferWrite: timeout expired!\n"},
    };
    for (const Case& c : cases) {
        fill(c.before);
        flash().setFault(c.fault);
        sim::kernel::clearPrintkLog();
        EXPECT_EQ(-EIO, writeAt(64, c.data)) << c.name;
        EXPECT_EQ(c.message, sim::kernel::printkLog()) << c.name;
        // A failed write must not move the position.
        EXPECT_EQ(64, file.position()) << c.name;
        // Chips that stay busy cannot take the command back to read array mode, so that case is
        // left out.
        if (c.fault != IntelFlash::Fault::NeverReady) {
            EXPECT_TRUE(flash().inReadArrayMode()) << c.name;
        }
        flash().setFault(IntelFlash::Fault::None);
    }
}

TEST_F(FlashDriverTest, TheEraseIoctlReportsTheChipsEraseError) {
    fill(0x00);
    flash().setFault(IntelFlash::Fault::EraseError);
    EXPECT_EQ(-EIO, file.ioctl(FL_IOCTL_ERASE, 0));
    // All 32 sectors need an erase, but the driver stops at the first that fails.
    EXPECT_EQ(1u, flash().totalErases());
    EXPECT_TRUE(flash().inReadArrayMode());
}

TEST_F(FlashDriverTest, AnEraseThatNeverEndsGivesUpAfterThirtySecondsEvenWithASignal) {
    fill(0x00);
    flash().setFault(IntelFlash::Fault::NeverReady);
    // A pending signal cuts each sleep short, so a wait that counted sleeps would end far too
    // early.
    sim::kernel::setSignalPending(true);
    std::uint64_t start = sim::kernel::nowMicros();
    EXPECT_EQ(-EIO, writeAt(0, Bytes{0xFF}));
    std::uint64_t waited = sim::kernel::nowMicros() - start;
    EXPECT_GE(waited, 30'000'000u);
    // The upper bound leaves one second for the steps around the wait itself.
    EXPECT_LE(waited, 31'000'000u);
}

TEST_F(FlashDriverTest, AMultiPieceWriteThatFailsLaterReportsWhatWasWritten) {
    fill(0xFF);
    // Lets the first copy through and fails the second, which belongs to the piece after the
    // sector boundary.
    sim::kernel::injectFailure(Service::CopyFromUser, 1);
    Bytes data(20, 0x00);
    EXPECT_EQ(10, writeAt(SECTOR - 10, data));
    EXPECT_EQ(SECTOR, file.position());
    // With the first copy failing nothing has been written, so the caller gets an error instead of
    // a count.
    sim::kernel::injectFailure(Service::CopyFromUser, 0);
    EXPECT_EQ(-EIO, writeAt(0, data));
    // This check comes before the first copy and gives its own error, EFAULT, not EIO.
    sim::kernel::injectFailure(Service::VerifyArea, 0);
    EXPECT_EQ(-EFAULT, writeAt(0, data));
}

}  // namespace
