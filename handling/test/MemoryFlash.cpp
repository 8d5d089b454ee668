/*
 * Serves flash sessions from the byte vector of their owner, so what one session writes the next
 * one reads. Each access is checked against the region before any byte is copied.
 */
#include "MemoryFlash.h"

#include <cerrno>
#include <cstring>

namespace keltest {

class MemoryFlash::Session : public FlashSession {
public:
    explicit Session(MemoryFlash& owner) : owner_(owner) {}

    Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) override {
        if (!inRegion(address, n)) return Step::Seek;
        std::memcpy(out, at(address), n);
        return Step::Done;
    }
    Step write(std::uint32_t address, const std::uint8_t* bytes, std::size_t n) override {
        // The range comes first: a write outside the region gives Seek and EINVAL even while
        // writes are told to fail.
        if (!inRegion(address, n)) return Step::Seek;
        if (owner_.failing_) {
            errno = EIO;
            return Step::Transfer;
        }
        std::memcpy(at(address), bytes, n);
        return Step::Done;
    }

private:
    bool inRegion(std::uint32_t address, std::size_t n) const {
        const std::uint32_t offset = address - flashdb::REGION_START;
        // An address below the start wraps in the subtraction and is refused by the first test.
        // The size is compared with the room left, since offset plus n could overflow; at offset
        // REGION_SIZE, n of 0 is inside and 1 is not.
        const bool inside = address >= flashdb::REGION_START && offset <= flashdb::REGION_SIZE &&
                            n <= flashdb::REGION_SIZE - offset;
        if (!inside) errno = EINVAL;
        return inside;
    }
    std::uint8_t* at(std::uint32_t address) {
        return owner_.region_.data() + (address - flashdb::REGION_START);
    }

    MemoryFlash& owner_;
};

std::unique_ptr<FlashSession> MemoryFlash::open() {
    return std::make_unique<Session>(*this);
}

}  // namespace keltest
