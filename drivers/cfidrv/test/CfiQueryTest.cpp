/*
 * Runs cfi_createInfo against simulated flash banks at one fixed bus address and checks the
 * description it returns, the kernel log and the mode the chips are left in. A test attaches a
 * device at BANK, then a Query object maps it, asks for the description and, when it goes out of
 * scope, gives back both. The simulated kernel is global, so the fixture resets it before each
 * test and expects no live blocks afterwards. Queries therefore live in inner scopes that close
 * before the device is detached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cfi.h"
#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/IoMemory.h"
#include "sim/kernel/Kernel.h"
#include "sim/kernel/Module.h"

KS_DECLARE_MODULE(cfidrv)

namespace {

using sim::kernel::FlashGeometry;
using sim::kernel::IntelFlash;

constexpr unsigned long BANK = 0x40000000;
// The mapping is 4 MiB, while the board's bank describes itself as 8 MiB, so the end address
// expected below is the base plus the reported size and can lie past the mapping.
constexpr unsigned long MAP = 0x400000;

const char QUERY_FAILED[] = "<6>cfi: cfi_createInfo: query failed!\n";

// A bank of command set 1; built by a function, as brace-initialising the
// geometry inside a table of cases misleads GCC's optimiser into warnings.
FlashGeometry bank(unsigned chips, unsigned chipBytes, unsigned sizeExponent,
                   std::vector<FlashGeometry::Region> regions, unsigned reportedSizeExponent = 0) {
    // A region is a sector count and a sector size in units of 256 bytes for one chip, with 0
    // standing for 128 bytes. In the four-chip case 0x04 gives 1024 bytes per chip, and so 4096
    // across the bank.
    FlashGeometry geometry{chips, chipBytes, sizeExponent, std::move(regions)};
    // Zero leaves the real size in force: the case with exponent 16 and no reported exponent is
    // still described as 65536 bytes.
    geometry.reportedSizeExponent = reportedSizeExponent;
    return geometry;
}

// Maps the bank, runs the query and unmaps again.
struct Query {
    // Nothing is checked here: info is null after a failed query, and the tests look at it
    // themselves.
    explicit Query(unsigned width) {
        map = ioremap(BANK, MAP);
        info = cfi_createInfo(reinterpret_cast<uintptr_t>(map), width);
    }
    // Runs after failed queries too, so cfi_disposeInfo must accept null. The object owns both
    // pointers, and a copy would release them twice.
    ~Query() {
        cfi_disposeInfo(info);
        iounmap(map);
    }
    void* map;
    CfiInfo* info;
};

class CfiQueryTest : public ::testing::Test {
protected:
    void SetUp() override { sim::kernel::reset(); }
    // Takes the geometry by value so that the move leaves the caller's case table intact. The
    // returned pointer lets a test inspect the same chip the kernel reads and writes.
    std::shared_ptr<IntelFlash> attach(FlashGeometry geometry) {
        auto flash = std::make_shared<IntelFlash>(std::move(geometry));
        sim::kernel::attachIoDevice(BANK, flash->size(), flash);
        return flash;
    }
    // Also runs after tests that have already detached the bank or never attached one, so
    // detaching an empty address must be harmless.
    void TearDown() override {
        sim::kernel::detachIoDevice(BANK);
        EXPECT_EQ(0u, sim::kernel::liveBlocks());
    }
};

TEST_F(CfiQueryTest, LoadsAndUnloadsWithItsMessages) {
    sim::kernel::LoadedModule module(KS_MODULE_ENTRY(cfidrv));
    ASSERT_EQ(0, module.load());
    EXPECT_EQ(0, module.unload());
    EXPECT_EQ(
        "<6>cfi: common flash interface support module V3.0 successfully installed.\n"
        "<6>cfi: common flash interface support module successfully removed.\n",
        sim::kernel::printkLog());
}

TEST_F(CfiQueryTest, DescribesEachBankLayout) {
    struct Case {
        const char* name;
        FlashGeometry geometry;
        unsigned width;
        // In these cases queryShift is the base-2 logarithm of the bus width in bytes and
        // interleave that of the number of chips: four 8-bit chips on a 32-bit bus give 2 and 2,
        // one 16-bit chip gives 1 and 0.
        uint32_t chipWidth, queryShift, interleave, size, largest;
        std::vector<EraseRegion> regions;
    } cases[] = {
        {"board",
         FlashGeometry::board(),
         32,
         16,
         2,
         1,
         8u << 20,
         256u << 10,
         {{0, (8u << 20) - 1, 256u << 10, 32}}},
        {"one 8-bit chip",
         bank(1, 1, 16, {{2, 0x80}}),
         8,
         8,
         0,
         0,
         1u << 16,
         32u << 10,
         {{0, (1u << 16) - 1, 32u << 10, 2}}},
        {"tiny sectors", bank(1, 1, 12, {{32, 0}}), 8, 8, 0, 0, 4096, 128, {{0, 4095, 128, 32}}},
        {"one 16-bit chip",
         bank(1, 2, 13, {{1, 0x10}, {16, 0x01}}),
         16,
         16,
         1,
         0,
         8192,
         4096,
         {{0, 4095, 4096, 1}, {4096, 8191, 256, 16}}},
        {"four 8-bit chips",
         bank(4, 1, 12, {{4, 0x04}}),
         32,
         8,
         2,
         2,
         16384,
         4096,
         {{0, 16383, 4096, 4}}},
    };
    for (const Case& c : cases) {
        auto flash = attach(c.geometry);
        {
            Query q(c.width);
            ASSERT_NE(nullptr, q.info) << c.name;
            const CfiInfo& i = *q.info;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(q.map), i.base) << c.name;
            // The end is exclusive, whereas lastOffset in the regions is inclusive: a first region
            // of 4096 bytes ends at 4095.
            EXPECT_EQ(i.base + c.size, i.end) << c.name;
            EXPECT_EQ(c.size, i.size) << c.name;
            EXPECT_EQ(c.width, i.busWidth) << c.name;
            EXPECT_EQ(c.chipWidth, i.chipWidth) << c.name;
            EXPECT_EQ(c.queryShift, i.queryShift) << c.name;
            EXPECT_EQ(c.interleave, i.interleave) << c.name;
            EXPECT_EQ(1u, i.commandSet) << c.name;
            EXPECT_EQ(c.largest, i.largestSector) << c.name;
            // Has to be an assertion that stops the test, since the loop below indexes regionTable
            // by the expected count.
            ASSERT_EQ(c.regions.size(), i.regionCount) << c.name;
            for (std::size_t r = 0; r < c.regions.size(); ++r) {
                EXPECT_EQ(c.regions[r].firstOffset, i.regionTable[r].firstOffset) << c.name;
                EXPECT_EQ(c.regions[r].lastOffset, i.regionTable[r].lastOffset) << c.name;
                EXPECT_EQ(c.regions[r].sectorSize, i.regionTable[r].sectorSize) << c.name;
                EXPECT_EQ(c.regions[r].sectorCount, i.regionTable[r].sectorCount) << c.name;
            }
            EXPECT_TRUE(flash->inReadArrayMode()) << c.name;
        }
        sim::kernel::detachIoDevice(BANK);
    }
}

TEST_F(CfiQueryTest, BanksThatCannotBeDescribedFailTheQuery) {
    // Two chips of 2^31 bytes make 2^32, which 32 bits cannot hold. For exponent 22 a chip has 4
    // MiB, exactly 32 sectors of 128 KiB (0x0200 times 256), so 31 sectors fall short and 33
    // overrun.
    struct Case {
        const char* name;
        FlashGeometry geometry;
        const char* message;
    } cases[] = {
        {"size beyond 32 bits", bank(2, 2, 12, {{32, 0x0200}}, 31), QUERY_FAILED},
        {"regions short of the size", bank(2, 2, 22, {{31, 0x0200}}), QUERY_FAILED},
        {"regions beyond the size", bank(2, 2, 22, {{33, 0x0200}}), QUERY_FAILED},
        {"no regions", bank(2, 2, 22, {}), QUERY_FAILED},
    };
    for (const Case& c : cases) {
        // The whole log is compared below, so the message of the previous case has to go first.
        sim::kernel::clearPrintkLog();
        auto flash = attach(c.geometry);
        {
            Query q(32);
            EXPECT_EQ(nullptr, q.info) << c.name;
            EXPECT_EQ(c.message, sim::kernel::printkLog()) << c.name;
            EXPECT_TRUE(flash->inReadArrayMode()) << c.name;
        }
        sim::kernel::detachIoDevice(BANK);
    }
}

// Records the bus writes of a bank that reads all ones.
class OpenBus : public sim::kernel::IoDevice {
public:
    std::uint32_t read(std::uint32_t, unsigned) override { return 0xFFFFFFFF; }
    void write(std::uint32_t, unsigned, std::uint32_t) override { ++writes; }
    int writes = 0;
};

TEST_F(CfiQueryTest, NoFlashAndUnsupportedWidths) {
    auto bus = std::make_shared<OpenBus>();
    sim::kernel::attachIoDevice(BANK, MAP, bus);
    {
        Query q(64);
        EXPECT_EQ(nullptr, q.info);
        EXPECT_EQ("<6>cfi: cfi_createInfo: unsupported bus bit width!\n", sim::kernel::printkLog());
        // The width is refused before any command reaches the bus.
        EXPECT_EQ(0, bus->writes);
    }
    sim::kernel::clearPrintkLog();
    {
        Query q(32);
        EXPECT_EQ(nullptr, q.info);
        EXPECT_EQ(QUERY_FAILED, sim::kernel::printkLog());
        EXPECT_EQ(2, bus->writes);  // into query mode and back to read array
    }
}

TEST_F(CfiQueryTest, OutOfMemoryFreesWhatWasTaken) {
    // With 0 the first allocation fails; with 1 the first succeeds and the second fails, so the
    // block already taken must be freed.
    for (unsigned skip : {0u, 1u}) {
        sim::kernel::reset();
        auto flash = attach(FlashGeometry::board());
        sim::kernel::injectFailure(sim::kernel::Service::Kmalloc, skip);
        {
            Query q(32);
            EXPECT_EQ(nullptr, q.info);
            EXPECT_EQ("<6>cfi: cfi_createInfo: out of memory!\n", sim::kernel::printkLog());
        }
        EXPECT_EQ(0u, sim::kernel::liveBlocks());
        EXPECT_TRUE(flash->inReadArrayMode());
    }
    cfi_disposeInfo(nullptr);
}

}  // namespace
