/*
 * Manages the fill level of one flash area of equal slots. A scan walks the area once and sets the
 * end address, the free list and the loaded flag; takeSlot then hands out slots from that state,
 * and a caller whose save did not succeed returns its slot through giveBack or withdraw before
 * taking another. Each flash access opens its own session. freeId stands apart and picks record
 * ids by a caller's test.
 */
#include "store/AbstractTable.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The most a scan reads at once: few calls of the node for a full area, and a
// buffer that is small beside the board's memory.
constexpr std::uint32_t READ_BLOCK = 0x10000;

}  // namespace

AbstractTable::AbstractTable(FlashDatabase& flash, const flashdb::Area& area)
    : flash_(flash), area_(area), startAddress_(area.start), endAddress_(area.start) {}

std::optional<AbstractTable::Slot> AbstractTable::takeSlot() {
    while (area_.fits(endAddress_)) {
        Slot slot{endAddress_, true};
        // The end moves past the slot before it is checked, so a retired slot is already behind
        // the end when the loop tries the next one.
        endAddress_ += area_.slotSize;
        if (!blankOrUnread(slot.address) && retire(slot.address)) {
            freeSlots_.push_back(slot.address);
            continue;
        }
        return slot;
    }
    if (freeSlots_.empty()) return std::nullopt;
    // Reuse starts only once the end has reached the limit, and takes from the back of the list,
    // so the slot freed last goes first.
    Slot slot{freeSlots_.back(), false};
    freeSlots_.pop_back();
    return slot;
}

void AbstractTable::withdraw(const Slot& slot) {
    writeDeletedFlag(flash_, slot.address + area_.deletedOffset);
    giveBack(slot);
}

// Stepping the end back by one slot is right only while this slot is still the last one taken.
// After withdraw, the next takeSlot meets the same address again and retires it if it no longer
// reads blank.
void AbstractTable::giveBack(const Slot& slot) {
    if (slot.atEnd) {
        endAddress_ -= area_.slotSize;
    } else {
        freeSlots_.push_back(slot.address);
    }
}

bool AbstractTable::blankOrUnread(std::uint32_t address) {
    auto session = flash_.open();
    std::vector<std::uint8_t> slot(area_.slotSize);
    if (!session || session->read(address, slot.data(), slot.size()) != FlashSession::Step::Done) {
        return true;
    }
    return std::all_of(slot.begin(), slot.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The flag goes first: a slot with only its first byte cleared would no longer read blank, yet
// still carry the live flag.
bool AbstractTable::retire(std::uint32_t address) {
    static constexpr std::uint8_t NOT_BLANK = 0x00;
    auto session = flash_.open();
    return session &&
           session->write(address + area_.deletedOffset, &flashdb::DELETED, 1) ==
               FlashSession::Step::Done &&
           session->write(address, &NOT_BLANK, 1) == FlashSession::Step::Done;
}

void AbstractTable::reset() {
    endAddress_ = startAddress_;
    freeSlots_.clear();
    loaded_ = true;
}

void AbstractTable::scan(const char* fetchOp, const SlotVisitor& onSlot) {
    reset();
    // Cleared after reset, which sets it, so that each early return below leaves the table not
    // loaded.
    loaded_ = false;
    auto session = flash_.open();
    if (!session) {
        std::perror((std::string(fetchOp) + " - open").c_str());
        return;
    }
    // Ends at the last whole slot, not at the limit: 364 user slots of 90 bytes end at 0x607FF8,
    // six bytes short of 0x607FFE.
    const std::uint32_t areaEnd = area_.start + area_.slots() * area_.slotSize;
    // Whole slots only, so no record straddles two reads: 65536 / 24 gives 2730 slots, or 65520
    // bytes.
    std::vector<std::uint8_t> block(std::max<std::uint32_t>(READ_BLOCK / area_.slotSize, 1) *
                                    area_.slotSize);
    for (std::uint32_t first = area_.start; first < areaEnd; first += block.size()) {
        const std::size_t n = std::min<std::size_t>(block.size(), areaEnd - first);
        FlashSession::Step step = session->read(first, block.data(), n);
        if (step != FlashSession::Step::Done) {
            std::perror(
                (std::string(fetchOp) + (step == FlashSession::Step::Seek ? " - lseek" : " - read"))
                    .c_str());
            return;
        }
        for (std::size_t offset = 0; offset < n; offset += area_.slotSize) {
            const std::uint8_t* slot = block.data() + offset;
            const std::uint32_t a = first + static_cast<std::uint32_t>(offset);
            SlotState state = slotState(slot, area_.deletedOffset);
            // The visitor also sees the blank slot that ends the scan. Its byte pointer lies in
            // the block buffer, which the next read overwrites.
            onSlot(state, slot, a);
            if (state == SlotState::Blank) {
                loaded_ = true;
                return;
            }
            if (state == SlotState::Deleted) freeSlots_.push_back(a);
            endAddress_ = a + area_.slotSize;
        }
    }
    loaded_ = true;
}

std::optional<unsigned> freeId(unsigned next, const std::function<bool(unsigned)>& taken) {
    const unsigned count = flashdb::LAST_ID - flashdb::FIRST_ID + 1;
    // A start outside the valid ids falls back to the first one, so callers may pass the last id
    // plus one: 0xFFFF starts at 1.
    unsigned id = next < flashdb::FIRST_ID || next > flashdb::LAST_ID ? flashdb::FIRST_ID : next;
    for (unsigned tried = 0; tried < count; ++tried) {
        if (!taken(id)) return id;
        id = id == flashdb::LAST_ID ? flashdb::FIRST_ID : id + 1;
    }
    return std::nullopt;
}
