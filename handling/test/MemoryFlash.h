#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "store/DatabaseLayout.h"
#include "store/FlashDatabase.h"

namespace keltest {

// The store's database region in memory, blank at first. It outlives the
// stores built over it, so a second store loads what the first wrote, as at a
// restart. While told to, every write fails with nothing written.
class MemoryFlash : public FlashDatabase {
public:
    std::unique_ptr<FlashSession> open() override;

    void failWrites(bool fail) { failing_ = fail; }

private:
    class Session;

    std::vector<std::uint8_t> region_ = std::vector<std::uint8_t>(flashdb::REGION_SIZE, 0xFF);
    bool failing_ = false;
};

}  // namespace keltest
