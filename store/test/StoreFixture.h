#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/store/FakeFlash.h"
#include "store/test/RecordBuilders.h"

namespace storetest {

// A fresh board root with the flash node, counted and failing as the test
// asks, and raw access to the region.
class StoreTest : public ::testing::Test {
protected:
    void writeRaw(std::uint32_t address, const Bytes& bytes);
    Bytes readRaw(std::uint32_t address, std::size_t n);
    void writeUsers(std::uint32_t firstSlot, const std::vector<UserRecord>& records);
    void writePermissions(std::uint32_t firstSlot, const std::vector<PermissionsRecord>& records);

    sim::TempBoardRoot root_;
    sim::FakeFlash flash_{sim::FakeFlash::Over::BoardNode};
};

}  // namespace storetest
