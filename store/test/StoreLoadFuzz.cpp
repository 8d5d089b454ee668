// Loads the store from arbitrary bytes in the database region, held in memory
// behind the store's flash interface: the load must not crash or overrun,
// must never write, and must leave tables whose records lie in their areas.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "store/DatabaseLayout.h"
#include "store/PersistDB.h"

namespace {

// The region in memory; any transfer outside it, and any write, ends the run.
class RegionInMemory : public FlashDatabase {
public:
    explicit RegionInMemory(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    std::unique_ptr<FlashSession> open() override { return std::make_unique<Session>(*this); }

private:
    class Session : public FlashSession {
    public:
        explicit Session(RegionInMemory& owner) : owner_(owner) {}
        Step read(std::uint32_t address, std::uint8_t* out, std::size_t n) override {
            if (address < flashdb::REGION_START ||
                address + n > flashdb::REGION_START + flashdb::REGION_SIZE) {
                std::abort();
            }
            std::memcpy(out, owner_.bytes_.data() + (address - flashdb::REGION_START), n);
            return Step::Done;
        }
        Step write(std::uint32_t, const std::uint8_t*, std::size_t) override { std::abort(); }

    private:
        RegionInMemory& owner_;
    };

    const std::vector<std::uint8_t>& bytes_;
};

void checkSlot(std::uint32_t address, const flashdb::Area& area) {
    if (address < area.start || !area.fits(address) ||
        (address - area.start) % area.slotSize != 0) {
        std::abort();
    }
}

void checkTable(const AbstractTable& table, const flashdb::Area& area) {
    const std::uint32_t end = table.getEndAddress();
    if (end < area.start || end > area.start + area.slots() * area.slotSize) std::abort();
    for (std::uint32_t slot : table.getFreeSlots()) {
        checkSlot(slot, area);
        if (slot >= end) std::abort();
    }
}

}  // namespace

// The input fills the user area from its start and then the permissions area
// from its start; every other byte of the region is blank. The region is kept
// between runs and made blank again where the input went.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> region(flashdb::REGION_SIZE, 0xFF);
    const std::size_t userBytes = flashdb::USER_AREA.slots() * flashdb::USER_AREA.slotSize;
    const std::size_t toUsers = size < userBytes ? size : userBytes;
    std::memcpy(region.data(), data, toUsers);
    const std::size_t permissionsOffset = flashdb::PERMISSIONS_AREA.start - flashdb::REGION_START;
    const std::size_t rest = size - toUsers;
    const std::size_t room = flashdb::REGION_SIZE - permissionsOffset;
    const std::size_t toPermissions = rest < room ? rest : room;
    std::memcpy(region.data() + permissionsOffset, data + toUsers, toPermissions);

    RegionInMemory flash(region);
    PersistDB db(flash);
    db.load();

    checkTable(db.users(), flashdb::USER_AREA);
    checkTable(db.permissions(), flashdb::PERMISSIONS_AREA);
    std::vector<UnicodeString> names, passwords;
    std::vector<int> priorities;
    db.getUserList(names, priorities, passwords);
    for (const UnicodeString& name : names) {
        const UserRecord* record = db.users().fetch(name);
        if (!record) std::abort();
        checkSlot(record->getFlashAddress(), flashdb::USER_AREA);
        if (record->getFlashAddress() >= db.users().getEndAddress()) std::abort();
    }
    if (names.size() > flashdb::USER_AREA.slots()) std::abort();
    std::memset(region.data(), 0xFF, toUsers);
    std::memset(region.data() + permissionsOffset, 0xFF, toPermissions);
    return 0;
}
