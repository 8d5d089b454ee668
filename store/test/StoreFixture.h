#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "store/FlashDatabase.h"
#include "store/test/RecordBuilders.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace storetest {

// The board's flash node, counted, with failures that a test asks for: the
// next opens refused, writes failing after some succeed (optionally after
// writing half their bytes, as a driver that stops part way), or the next
// reads that take in a given address failing.
class TestFlash : public FlashDatabase {
public:
    std::unique_ptr<FlashSession> open() override;

    void failOpens(unsigned count) { failOpens_ = count; }
    void failWrites(unsigned skip, unsigned count = 1, bool halfWritten = false) {
        passWrites_ = skip;
        failWrites_ = count;
        halfWritten_ = halfWritten;
    }
    void failReadsAt(std::uint32_t address, unsigned count = 1) {
        failReadAddress_ = address;
        failReads_ = count;
    }
    void resetCounts() { opens = reads = writes = bytesWritten = 0; }

    unsigned opens = 0;
    unsigned reads = 0;
    unsigned writes = 0;
    std::size_t bytesWritten = 0;

private:
    friend class CountingSession;
    bool writeFails();
    bool readFails(std::uint32_t address, std::size_t n);

    FlashNode node_;
    unsigned failOpens_ = 0;
    unsigned passWrites_ = 0;
    unsigned failWrites_ = 0;
    bool halfWritten_ = false;
    std::uint32_t failReadAddress_ = 0;
    unsigned failReads_ = 0;
};

// A fresh board root with the flash node, and raw access to the region.
class StoreTest : public ::testing::Test {
protected:
    void writeRaw(std::uint32_t address, const Bytes& bytes);
    Bytes readRaw(std::uint32_t address, std::size_t n);
    void writeUsers(std::uint32_t firstSlot, const std::vector<UserRecord>& records);
    void writePermissions(std::uint32_t firstSlot, const std::vector<PermissionsRecord>& records);

    sim::TempBoardRoot root_;
    TestFlash flash_;
};

}  // namespace storetest
